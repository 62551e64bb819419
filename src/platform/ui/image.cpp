#include "platform/ui/image.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ui/draw_context.h"

namespace ks {

namespace {

Vec2 uvAt(const Rect& r, const Rect& uv, Vec2 p) {
    float fx = r.width != 0 ? (p.x - r.x) / r.width : 0;
    float fy = r.height != 0 ? (p.y - r.y) / r.height : 0;
    // Local y grows upward, texture v downward.
    return {uv.x + fx * uv.width, uv.y + (1 - fy) * uv.height};
}

/// The pie of `r` from `startDeg` sweeping `sweepDeg` (positive counter-clockwise) as a fan around the
/// centre: the centre, the start, the corners passed and the end. Returns the number of points written (at
/// most 7).
size_t radialPolygon(const Rect& r, float startDeg, float sweepDeg, std::array<Vec2, 7>& pts) {
    Vec2 c = r.center();
    float hw = r.width / 2, hh = r.height / 2;
    auto edgePoint = [&](float deg) {
        float a = glm::radians(deg);
        float dx = std::cos(a), dy = std::sin(a);
        float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f;
        float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f;
        float t = std::min(tx, ty);
        return Vec2{c.x + dx * t, c.y + dy * t};
    };
    const float cornerDeg[4] = {glm::degrees(std::atan2(hh, hw)), glm::degrees(std::atan2(hh, -hw)),
                                glm::degrees(std::atan2(-hh, -hw)), glm::degrees(std::atan2(-hh, hw))};
    // Corners strictly inside the sweep, in sweep order.
    std::array<std::pair<float, float>, 4> inside{};
    size_t n = 0;
    for (float cd : cornerDeg) {
        float rel = sweepDeg >= 0 ? repeat(cd - startDeg, 360) : repeat(startDeg - cd, 360);
        if (rel > 0 && rel < std::fabs(sweepDeg)) inside[n++] = {rel, cd};
    }
    // At most four: an insertion sort (std::sort here trips a false array-bounds warning in GCC 12 at -O2).
    for (size_t i = 1; i < n; ++i)
        for (size_t j = i; j > 0 && inside[j].first < inside[j - 1].first; --j)
            std::swap(inside[j], inside[j - 1]);
    size_t count = 0;
    pts[count++] = c;
    pts[count++] = edgePoint(startDeg);
    for (size_t i = 0; i < n; ++i) pts[count++] = edgePoint(inside[i].second);
    pts[count++] = edgePoint(startDeg + sweepDeg);
    return count;
}

}  // namespace

void Image::draw(DrawContext& ctx) {
    Color c = finalColor(color, ctx.groupAlpha);
    Rect r = rect();
    float f = clamp01(fillAmount);
    if (fillMethod == FillMethod::None || f >= 1) {
        float radius = std::min({cornerRadius, r.width / 2, r.height / 2});
        if (radius <= 0) {
            ctx.quad(*this, {r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}, uvRect, c, sprite);
            return;
        }
        // Each corner a quarter circle of a few segments: smooth at interface sizes, cheap to draw.
        constexpr int segments = 8;
        const Vec2 centres[4] = {{r.xMax() - radius, r.yMin() + radius},
                                 {r.xMax() - radius, r.yMax() - radius},
                                 {r.xMin() + radius, r.yMax() - radius},
                                 {r.xMin() + radius, r.yMin() + radius}};
        std::array<Vec2, 4 * (segments + 1)> pts, uvs;
        size_t n = 0;
        for (int corner = 0; corner < 4; ++corner) {
            for (int i = 0; i <= segments; ++i, ++n) {
                float a = glm::radians(-90.0f + 90.0f * static_cast<float>(corner) +
                                       90.0f * static_cast<float>(i) / segments);
                pts[n] = centres[corner] + Vec2{std::cos(a), std::sin(a)} * radius;
                uvs[n] = uvAt(r, uvRect, pts[n]);
            }
        }
        ctx.polygon(*this, pts.data(), uvs.data(), n, c, sprite);
        return;
    }
    if (f <= 0) return;
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        Rect part = r;
        if (fillMethod == FillMethod::Horizontal) {
            part.width = r.width * f;
            if (fillOrigin == 1) part.x = r.xMax() - part.width;
        } else {
            part.height = r.height * f;
            if (fillOrigin == 1) part.y = r.yMax() - part.height;
        }
        Vec2 uvA = uvAt(r, uvRect, {part.xMin(), part.yMax()}),
             uvB = uvAt(r, uvRect, {part.xMax(), part.yMin()});
        ctx.quad(*this, {part.xMin(), part.yMin()}, {part.xMax(), part.yMax()},
                 {uvA.x, uvA.y, uvB.x - uvA.x, uvB.y - uvA.y}, c, sprite);
        return;
    }
    static const float originDeg[4] = {270, 0, 90, 180};  // bottom, right, top, left
    float start = originDeg[std::clamp(fillOrigin, 0, 3)];
    float sweep = 360 * f * (fillClockwise ? -1 : 1);
    std::array<Vec2, 7> pts, uvs;
    size_t n = radialPolygon(r, start, sweep, pts);
    for (size_t i = 0; i < n; ++i) uvs[i] = uvAt(r, uvRect, pts[i]);
    // The fan from the centre is convex only up to half a turn: draw it in slices from the centre.
    for (size_t i = 1; i + 1 < n; ++i) {
        Vec2 tri[3] = {pts[0], pts[i], pts[i + 1]};
        Vec2 triUv[3] = {uvs[0], uvs[i], uvs[i + 1]};
        ctx.polygon(*this, tri, triUv, 3, c, sprite);
    }
}

}  // namespace ks
