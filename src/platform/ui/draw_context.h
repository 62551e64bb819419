#pragma once
// Turns widget geometry (canvas units, y up) into UiDrawList triangles (window pixels, y down), merging
// neighbouring quads that share a texture and clip into one draw command.
#include <vector>

#include "platform/ui/draw_list.h"
#include "platform/ui/widget.h"

namespace ks {

class DrawContext {
  public:
    DrawContext(UiDrawList& list, float scale, float screenHeight);

    Vec2 toWindow(Vec2 canvasPoint) const {
        return {canvasPoint.x * scale_, screenHeight_ - canvasPoint.y * scale_};
    }

    /// A rectangle of `w`'s local space; `uv` is in texture space (v = 0 at the top row).
    void quad(const Widget& w, Vec2 localMin, Vec2 localMax, const Rect& uv, Color c,
              const TexturePtr& tex = nullptr, bool alphaTexture = false);
    /// A convex polygon of `w`'s local space, drawn as a fan from its first point.
    void polygon(const Widget& w, const Vec2* points, const Vec2* uvs, size_t count, Color c,
                 const TexturePtr& tex = nullptr, bool alphaTexture = false);

    float groupAlpha = 1;
    void pushClip(const Rect& canvasBounds);
    void popClip();
    const Rect& clip() const { return clips_.back(); }
    float scale() const { return scale_; }

  private:
    void beginBatch(const TexturePtr& tex, bool alphaTexture);

    UiDrawList& list_;
    float scale_, screenHeight_;
    std::vector<Rect> clips_;
};

/// Window-pixel intersection of two rectangles (empty when they do not meet).
Rect intersectRects(const Rect& a, const Rect& b);

}  // namespace ks
