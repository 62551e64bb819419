#pragma once
// An on/off box; a click flips it. Toggles that share a ToggleGroup act as radio buttons.
#include <memory>
#include <vector>

#include "platform/ui/widget.h"

namespace ks {

class Toggle;

/// At most one toggle of a group is on; turning one on turns the others off.
struct ToggleGroup {
    bool allowSwitchOff = false;
    std::vector<Ref<Widget>> members;
};

class Toggle : public Widget {
  public:
    explicit Toggle(std::string name = "Toggle");

    Color boxColor{0.2f, 0.2f, 0.25f, 1}, checkColor{1, 0.75f, 0.1f, 1};
    std::shared_ptr<ToggleGroup> group;

    bool isOn() const { return on_; }
    /// Raises onValueChanged when the state changes and `notify`.
    void setIsOn(bool on, bool notify = true);
    void setGroup(std::shared_ptr<ToggleGroup> g);
    Event<bool> onValueChanged;

    bool handlesPointer() const override { return true; }
    void click(const PointerEvent& e) override;

  protected:
    void draw(DrawContext& ctx) override;

  private:
    bool on_ = false;
};

}  // namespace ks
