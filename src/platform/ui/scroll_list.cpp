/*
 * Scrolls a strip of items behind a clipped viewport by keeping one number, offset_, which layout
 * turns into the position of the content widget. Drags, the wheel, the glide after a flick and
 * calls from code go through setScrollOffset(), which clamps and notifies. The clamp uses the
 * content length that beforeChildrenLayout() last stored, so items added since then count only
 * after the next layout. During a drag tick() measures the speed; afterwards it spends that speed
 * as a glide.
 */
#include "platform/ui/scroll_list.h"

#include <algorithm>
#include <cmath>

namespace ks {

ScrollList::ScrollList(std::string n, bool isVertical) : Mask(std::move(n)), vertical(isVertical) {
    raycastTarget = true;  // the gaps between items still scroll
    content_ = &add<Widget>("content");
}

float ScrollList::viewportLength() const { return vertical ? rect().height : rect().width; }

float ScrollList::contentLength() const { return vertical ? content_->sizeDelta.y : content_->sizeDelta.x; }

float ScrollList::maxScrollOffset() const { return std::max(0.0f, contentLength() - viewportLength()); }

void ScrollList::setScrollOffset(float offset) {
    float o = clamp(offset, 0.0f, maxScrollOffset());
    if (o == offset_) return;
    offset_ = o;
    onValueChanged.raise(offset_);
}

float ScrollList::normalizedPosition() const {
    float m = maxScrollOffset();
    return m > 0 ? offset_ / m : 0;
}

void ScrollList::setNormalizedPosition(float t) { setScrollOffset(clamp01(t) * maxScrollOffset()); }

// Inactive items do not count toward `index`. With 50-unit items and spacing and padding of 10,
// index 2 gives 130 - 10 = 120, which leaves the padding showing before the item. An index past
// the last item is left to the clamp.
void ScrollList::scrollToItem(size_t index) {
    float at = padding;
    size_t i = 0;
    for (auto& c : content_->children()) {
        if (!c->activeSelf()) continue;
        if (i++ == index) break;
        at += (vertical ? c->sizeDelta.y : c->sizeDelta.x) + spacing;
    }
    setScrollOffset(at - padding);
}

void ScrollList::drag(const PointerEvent& e) {
    Mask::drag(e);
    if (!interactable) return;
    // Canvas y grows upward, so a vertical list advances when pulled up and a horizontal one when
    // pulled left.
    setScrollOffset(offset_ + (vertical ? e.canvasDelta.y : -e.canvasDelta.x));
}

void ScrollList::beginDrag(const PointerEvent& e) {
    Mask::beginDrag(e);
    dragging_ = true;
    velocity_ = 0;
    offsetAtLastTick_ = offset_;
}

void ScrollList::endDrag(const PointerEvent& e) {
    Mask::endDrag(e);
    dragging_ = false;
    if (!inertia) velocity_ = 0;
}

void ScrollList::tick(float, float unscaledDt) {
    // Menus scroll on real time: a paused game's lists still glide.
    if (unscaledDt <= 0) return;
    if (dragging_) {
        // Smoothed over a few frames so one jittery frame does not decide the flick.
        float v = (offset_ - offsetAtLastTick_) / unscaledDt;
        // At 60 frames a second the weight is about 0.17; from a tenth of a second upward it is
        // capped at 1, so the blend cannot overshoot.
        velocity_ = lerp(velocity_, v, std::min(1.0f, unscaledDt * 10));
        offsetAtLastTick_ = offset_;
        return;
    }
    if (std::fabs(velocity_) < 1) {
        velocity_ = 0;
        return;
    }
    float before = offset_;
    setScrollOffset(offset_ + velocity_ * unscaledDt);
    if (offset_ == before) velocity_ = 0;  // ran into an end
    // The power of the frame time makes the decay independent of the frame rate: by default 0.135
    // of the speed is left after one second.
    velocity_ *= std::pow(decelerationRate, unscaledDt);
    offsetAtLastTick_ = offset_;
}

void ScrollList::scroll(const PointerEvent& e) {
    Mask::scroll(e);
    if (!interactable) return;
    float notches = vertical || e.scrollDelta.x == 0 ? e.scrollDelta.y : -e.scrollDelta.x;
    setScrollOffset(offset_ - notches * wheelStep);
}

// Runs in layoutTree() once the viewport's own rectangle is known and before the content is laid
// out, so what is set here takes effect in the same pass. Without autoLayout the items keep their
// places, but their sizes still make up the length.
void ScrollList::beforeChildrenLayout() {
    Widget& c = *content_;
    float length = padding;
    size_t n = 0;
    for (auto& item : c.children()) {
        if (!item->activeSelf()) continue;
        if (autoLayout) {
            if (vertical) {
                item->anchorMin = {0, 1};
                item->anchorMax = {1, 1};
                item->pivot = {0.5f, 1};
                item->anchoredPosition = {0, -length};
            } else {
                item->anchorMin = {0, 0};
                item->anchorMax = {0, 1};
                item->pivot = {0, 0.5f};
                item->anchoredPosition = {length, 0};
            }
        }
        length += (vertical ? item->sizeDelta.y : item->sizeDelta.x) + spacing;
        ++n;
    }
    // Takes back the spacing added after the last item: three 50-unit items with spacing and
    // padding of 10 give 190, an empty list 20.
    length += padding - (n > 0 ? spacing : 0);
    if (vertical) {
        c.anchorMin = {0, 1};
        c.anchorMax = {1, 1};
        c.pivot = {0.5f, 1};
        c.sizeDelta = {0, length};
    } else {
        c.anchorMin = {0, 0};
        c.anchorMax = {0, 1};
        c.pivot = {0, 0.5f};
        c.sizeDelta = {length, 0};
    }
    // The list may have shrunk since the last scroll.
    offset_ = clamp(offset_, 0.0f, maxScrollOffset());
    c.anchoredPosition = vertical ? Vec2{0, offset_} : Vec2{-offset_, 0};
}

}  // namespace ks
