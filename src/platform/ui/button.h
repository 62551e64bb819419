#pragma once
// A pressable image. While a pointer holds it the button shows its pressed tint; a non-interactable button
// shows its disabled tint and lets pointers pass through.
#include "platform/ui/image.h"

namespace ks {

class Button : public Image {
  public:
    explicit Button(std::string name = "Button") : Image(std::move(name)) {}

    Color normalTint{1, 1, 1, 1};
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    Event<> onClicked;
    /// Every click of every button, before its own handlers (interface click sounds hang here).
    static inline Event<Button&> anyClicked;

    bool isPressed() const { return pressCount_ > 0; }
    /// What a click does, for code that presses a button directly (tests, keyboard shortcuts).
    void simulateClick();

    bool handlesPointer() const override { return true; }
    void pointerDown(const PointerEvent& e) override;
    void pointerUp(const PointerEvent& e) override;
    void click(const PointerEvent& e) override;

  protected:
    void draw(DrawContext& ctx) override;

  private:
    int pressCount_ = 0;  // several fingers may hold one button
};

}  // namespace ks
