/*
 * Converts between a pointer position and a value, and draws the value as a track, a fill and a
 * square handle as wide as the slider is high. Presses and drags share setFromPointer(), which
 * ends in setValue(), so player input and calls from code meet the same limits. draw() places the
 * handle along the same travel that setFromPointer() measures.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/draw_context.h"

namespace ks {

Slider::Slider(std::string n) : Widget(std::move(n)) {
    raycastTarget = true;
    sizeDelta = {300, 40};
}

void Slider::setValue(float v, bool notify) {
    // minValue may be the larger one, for a slider that runs backwards, but clamp needs the bounds
    // in order.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (!(v == v)) v = lo;  // NaN from a bad stored setting reads as the minimum
    v = clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    if (v == value_) return;
    value_ = v;
    if (notify) onValueChanged.raise(value_);
}

float Slider::normalizedValue() const {
    return maxValue == minValue ? 0 : inverseLerp(minValue, maxValue, value_);
}

void Slider::setFromPointer(const PointerEvent& e) {
    if (!interactable) return;
    Rect r = rect();
    Vec2 local = localPoint(e.canvasPosition);
    // The handle's centre travels between half a handle from each end.
    float handle = r.height;
    // At least 1, so a slider no wider than its handle does not divide by zero.
    float span = std::max(1.0f, r.width - handle);
    // At 300 by 40 the centre travels 260 units, so a press 150 from the left gives (150 - 20) /
    // 260 = 0.5.
    float t = clamp01((local.x - (r.xMin() + handle / 2)) / span);
    setValue(lerpUnclamped(minValue, maxValue, t));
}

void Slider::pointerDown(const PointerEvent& e) {
    Widget::pointerDown(e);
    setFromPointer(e);
}

void Slider::drag(const PointerEvent& e) {
    Widget::drag(e);
    setFromPointer(e);
}

void Slider::draw(DrawContext& ctx) {
    Rect r = rect();
    float a = ctx.groupAlpha * (interactable ? 1 : 0.5f);
    float handle = r.height;
    float trackH = r.height * 0.3f;
    float cy = r.y + r.height / 2;
    Rect full{0, 0, 1, 1};
    ctx.quad(*this, {r.xMin(), cy - trackH / 2}, {r.xMax(), cy + trackH / 2}, full,
             finalColor(trackColor, a));
    float hx = r.xMin() + handle / 2 + normalizedValue() * std::max(0.0f, r.width - handle);
    ctx.quad(*this, {r.xMin(), cy - trackH / 2}, {hx, cy + trackH / 2}, full, finalColor(fillColor, a));
    ctx.quad(*this, {hx - handle / 2, r.yMin()}, {hx + handle / 2, r.yMax()}, full,
             finalColor(handleColor, a));
}

}  // namespace ks
