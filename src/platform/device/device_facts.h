#pragma once
// Facts about the machine the game runs on. Read from the real machine by default; tests inject fixed values.
#include <cstdint>
#include <string>

namespace ks {

enum class KeyboardType { None, Physical, OnScreen };

struct DeviceFacts {
    int processorCount = 1;
    int shaderLevel = 0;       // 'shader model × 10': GL 3.3 = 40, GL 4.5 = 50; 0 when unknown
    int graphicsMemoryMB = 0;  // 0 when the driver does not tell
    int systemMemoryMB = 0;
    int screenWidth = 1280, screenHeight = 720;
    KeyboardType keyboard = KeyboardType::Physical;
    std::string advertisingId;   // empty on desktop
    std::string deviceUniqueId;  // generated once and stored
    std::string operatingSystem;
    std::string deviceModel;
};

/// Current facts (probed once, then cached); setDeviceFacts replaces them (tests, or the renderer once it
/// knows the GL version and screen size).
const DeviceFacts& deviceFacts();
void setDeviceFacts(const DeviceFacts& facts);

}  // namespace ks
