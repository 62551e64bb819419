#pragma once
// A sprite (texture + uv rectangle) or a flat colour, optionally filled only in part: horizontal and vertical
// fills trim the rectangle, a radial fill sweeps a pie from its origin (timer rings, gauges).
#include "platform/render/texture.h"
#include "platform/ui/widget.h"

namespace ks {

class Image : public Widget {
  public:
    enum class FillMethod { None, Horizontal, Vertical, Radial360 };
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top, 3 left.
    explicit Image(std::string name = "Image") : Widget(std::move(name)) { raycastTarget = true; }

    TexturePtr sprite;        // null: flat colour
    Rect uvRect{0, 0, 1, 1};  // texture space, v = 0 at the top row
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;  // 0..1
    int fillOrigin = 0;
    bool fillClockwise = true;
    float cornerRadius = 0;  // rounded corners in canvas units (whole images; fills stay square)

  protected:
    void draw(DrawContext& ctx) override;
};

/// A plain coloured rectangle: backgrounds, dimmers, bars.
class Panel : public Image {
  public:
    explicit Panel(std::string name = "Panel", Color c = {1, 1, 1, 1}) : Image(std::move(name)) { color = c; }
};

}  // namespace ks
