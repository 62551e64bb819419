/*
 * Counts the pointers holding an image to choose its tint, and turns a click into the shared event
 * followed by the button's own.
 */
#include "platform/ui/button.h"

#include "platform/ui/draw_context.h"

namespace ks {

void Button::pointerDown(const PointerEvent& e) {
    ++pressCount_;
    Image::pointerDown(e);
}

void Button::pointerUp(const PointerEvent& e) {
    if (pressCount_ > 0) --pressCount_;
    Image::pointerUp(e);
}

void Button::click(const PointerEvent& e) {
    // A handler may destroy this button, so the Ref is tested before members are touched again.
    Ref<Widget> self(this);
    Image::click(e);
    if (self) simulateClick();
}

void Button::simulateClick() {
    if (!interactable || !activeInHierarchy()) return;
    Ref<Widget> self(this);
    anyClicked.raise(*this);
    if (self) onClicked.raise();
}

void Button::draw(DrawContext& ctx) {
    Color tint = !interactable ? disabledTint : isPressed() ? pressedTint : normalTint;
    // The tint multiplies the colour only during the base draw; the stored colour is put back
    // afterwards.
    Color saved = color;
    color = {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
    Image::draw(ctx);
    color = saved;
}

}  // namespace ks
