#pragma once
// A masked viewport onto a list of items that the player drags to scroll. Items go under content(); with
// autoLayout they are stacked from the top (vertical) or the left (horizontal) by their own sizeDelta.
#include "platform/ui/mask.h"

namespace ks {

class ScrollList : public Mask {
  public:
    explicit ScrollList(std::string name = "ScrollList", bool vertical = true);

    bool vertical = true;
    bool autoLayout = true;
    float spacing = 10, padding = 10;

    Widget& content() { return *content_; }
    /// Scrolled distance from the start, in canvas units (0 shows the first item).
    float scrollOffset() const { return offset_; }
    void setScrollOffset(float offset);
    float maxScrollOffset() const;
    /// 0 at the start, 1 at the end.
    float normalizedPosition() const;
    void setNormalizedPosition(float t);
    /// Scrolls so that content child `index` starts at the top (left) edge, as far as the list allows.
    void scrollToItem(size_t index);
    Event<float> onValueChanged;  // the new offset

    bool handlesPointer() const override { return true; }
    bool handlesDrag() const override { return true; }
    bool handlesScroll() const override { return true; }
    void drag(const PointerEvent& e) override;
    /// A wheel notch moves the list this far (canvas units); turning the wheel away moves toward the start.
    float wheelStep = 60;
    void scroll(const PointerEvent& e) override;
    void beginDrag(const PointerEvent& e) override;
    void endDrag(const PointerEvent& e) override;

    /// A flicked list keeps gliding, losing this fraction of its speed each second (real time).
    float decelerationRate = 0.135f;
    bool inertia = true;
    float velocity() const { return velocity_; }

  protected:
    void beforeChildrenLayout() override;
    void tick(float dt, float unscaledDt) override;

  private:
    float contentLength() const;
    float viewportLength() const;
    Widget* content_;
    float offset_ = 0;
    float velocity_ = 0;  // canvas units per second
    float offsetAtLastTick_ = 0;
    bool dragging_ = false;
};

}  // namespace ks
