/*
 * Flips a box on a click and settles radio groups. click() leads to setIsOn(), which refuses to
 * switch off the last toggle that is on unless the group allows it. When one turns on, it switches
 * the other members off first and raises its own event last.
 */
#include "platform/ui/toggle.h"

#include <algorithm>

#include "platform/ui/draw_context.h"

namespace ks {

Toggle::Toggle(std::string n) : Widget(std::move(n)) {
    raycastTarget = true;
    sizeDelta = {48, 48};
}

// Assigning `group` directly would leave this toggle out of `members`, where the others look for
// it.
void Toggle::setGroup(std::shared_ptr<ToggleGroup> g) {
    group = std::move(g);
    if (group) group->members.emplace_back(this);
}

void Toggle::setIsOn(bool on, bool notify) {
    if (on == on_) return;
    if (!on && group && !group->allowSwitchOff) {
        // The last toggle of a radio group stays on unless another one takes over.
        bool otherOn = false;
        for (auto& m : group->members)
            if (auto* t = dynamic_cast<Toggle*>(m.get()); t && t != this && t->on_) otherOn = true;
        if (!otherOn) return;
    }
    on_ = on;
    // Handlers of the other members run before this toggle's own event and may destroy it; the
    // event is then skipped.
    Ref<Widget> self(this);
    if (on && group) {
        for (auto& m : group->members)
            if (auto* t = dynamic_cast<Toggle*>(m.get()); t && t != this && t->on_) {
                t->on_ = false;
                if (notify) t->onValueChanged.raise(false);
            }
    }
    if (notify && self) onValueChanged.raise(on_);
}

void Toggle::click(const PointerEvent& e) {
    Ref<Widget> self(this);
    Widget::click(e);
    if (self && interactable) setIsOn(!on_);
}

void Toggle::draw(DrawContext& ctx) {
    Rect r = rect();
    float a = ctx.groupAlpha * (interactable ? 1 : 0.5f);
    Rect full{0, 0, 1, 1};
    ctx.quad(*this, {r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}, full, finalColor(boxColor, a));
    if (on_) {
        float inset = std::min(r.width, r.height) * 0.2f;
        ctx.quad(*this, {r.xMin() + inset, r.yMin() + inset}, {r.xMax() - inset, r.yMax() - inset}, full,
                 finalColor(checkColor, a));
    }
}

}  // namespace ks
