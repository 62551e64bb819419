/*
 * Turns widget rectangles and convex polygons into window-pixel triangles appended to a UiDrawList
 * it does not own. A quad becomes a four-point polygon, which picks its draw command through
 * beginBatch() before adding vertices and indices. The clip on top of the stack is stored with
 * that command, so a mask has to be pushed before the geometry it covers and popped after it.
 */
#include "platform/ui/draw_context.h"

#include <algorithm>

namespace ks {

Rect intersectRects(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

DrawContext::DrawContext(UiDrawList& list, float scale, float screenHeight)
    : list_(list), scale_(scale), screenHeight_(screenHeight) {
    // The default clip stays at the bottom and popClip() keeps it, so clips_.back() is valid even
    // after one pop too many.
    clips_.push_back(UiDrawCommand{}.clip);
}

void DrawContext::pushClip(const Rect& b) {
    // The box's top edge becomes the window rectangle's y: at scale 1 on a 720 high window, y 100
    // and height 50 give 720 - 150 = 570.
    Rect window{b.x * scale_, screenHeight_ - (b.y + b.height) * scale_, b.width * scale_, b.height * scale_};
    clips_.push_back(intersectRects(clips_.back(), window));
}

void DrawContext::popClip() {
    if (clips_.size() > 1) clips_.pop_back();
}

void DrawContext::beginBatch(const TexturePtr& tex, bool alphaTexture) {
    const Rect& c = clips_.back();
    if (!list_.commands.empty()) {
        auto& last = list_.commands.back();
        if (last.texture == tex && last.alphaTexture == alphaTexture && last.clip.x == c.x &&
            last.clip.y == c.y && last.clip.width == c.width && last.clip.height == c.height &&
            last.firstIndex + last.indexCount == list_.indices.size())
            return;
    }
    UiDrawCommand cmd;
    cmd.texture = tex;
    cmd.alphaTexture = alphaTexture;
    cmd.clip = c;
    cmd.firstIndex = static_cast<uint32_t>(list_.indices.size());
    list_.commands.push_back(cmd);
}

void DrawContext::quad(const Widget& w, Vec2 mn, Vec2 mx, const Rect& uv, Color c, const TexturePtr& tex,
                       bool alphaTexture) {
    Vec2 pts[4] = {{mn.x, mn.y}, {mx.x, mn.y}, {mx.x, mx.y}, {mn.x, mx.y}};
    float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
    Vec2 uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    polygon(w, pts, uvs, 4, c, tex, alphaTexture);
}

void DrawContext::polygon(const Widget& w, const Vec2* points, const Vec2* uvs, size_t count, Color c,
                          const TexturePtr& tex, bool alphaTexture) {
    // Fewer than three points would also make the unsigned count - 2 below wrap round.
    if (count < 3 || c.a <= 0) return;
    if (clips_.back().width <= 0 || clips_.back().height <= 0) return;
    beginBatch(tex, alphaTexture);
    auto base = static_cast<uint32_t>(list_.vertices.size());
    for (size_t i = 0; i < count; ++i)
        list_.vertices.push_back(UiVertex{toWindow(w.canvasPoint(points[i])), uvs[i], c});
    // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4: nine indices, or (5 - 2) * 3.
    for (uint32_t i = 1; i + 1 < count; ++i) {
        list_.indices.push_back(base);
        list_.indices.push_back(base + i);
        list_.indices.push_back(base + i + 1);
    }
    list_.commands.back().indexCount += static_cast<uint32_t>((count - 2) * 3);
}

}  // namespace ks
