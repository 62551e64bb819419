#pragma once
// The machine most tests pretend to run on, so quality and device rules do not follow the test host.
#include "platform/device/device_facts.h"

namespace ks::testing_support {

/// A desktop with a physical keyboard that scores quality 1 (4 cores, shader 30, 256 MB, 1080 px, 2 GB).
inline DeviceFacts midRangeDesktop() {
    DeviceFacts f;
    f.processorCount = 4;
    f.shaderLevel = 30;
    f.graphicsMemoryMB = 256;
    f.screenWidth = 1080;
    f.systemMemoryMB = 2048;
    f.keyboard = KeyboardType::Physical;
    return f;
}

}  // namespace ks::testing_support
