#pragma once
// A horizontal slider from minValue (left) to maxValue (right): a track, a fill up to the value and a
// handle. Pressing or dragging anywhere on it sets the value under the pointer.
#include "platform/ui/widget.h"

namespace ks {

class Slider : public Widget {
  public:
    explicit Slider(std::string name = "Slider");

    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Color trackColor{0.2f, 0.2f, 0.25f, 1}, fillColor{1, 0.75f, 0.1f, 1}, handleColor{1, 1, 1, 1};

    float value() const { return value_; }
    /// Clamped (and rounded with wholeNumbers); raises onValueChanged when the value changes and `notify`.
    void setValue(float v, bool notify = true);
    float normalizedValue() const;
    Event<float> onValueChanged;

    bool handlesPointer() const override { return true; }
    bool handlesDrag() const override { return true; }
    void pointerDown(const PointerEvent& e) override;
    void drag(const PointerEvent& e) override;

  protected:
    void draw(DrawContext& ctx) override;

  private:
    void setFromPointer(const PointerEvent& e);
    float value_ = 0;
};

}  // namespace ks
