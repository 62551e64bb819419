#pragma once
// Clips everything under it to its rectangle (on-screen bounds, so keep masks unrotated): nothing outside
// is drawn, and nothing outside takes a pointer.
#include "platform/ui/image.h"

namespace ks {

class Mask : public Image {
  public:
    explicit Mask(std::string name = "Mask") : Image(std::move(name)) {
        visible = false;  // a mask is usually just a window onto its children
        raycastTarget = false;
    }
    bool clipsChildren() const override { return true; }
};

}  // namespace ks
