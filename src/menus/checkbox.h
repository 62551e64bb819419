#pragma once
// A sliding on/off switch of the settings screen: a rounded track with a knob that sits at x = 18 when on
// and -18 when off. Setting a different value moves the knob and tells the listener; the same value does
// nothing. A click sets the opposite value.
#include <functional>
#include <string>

#include "platform/ui/button.h"

namespace ks {

class Checkbox {
  public:
    static constexpr float knobOnX = 18, knobOffX = -18;

    /// Builds the switch under `parent` (the widget is named `name`; its knob "knob").
    Checkbox(Widget& parent, const std::string& name, Vec2 anchor, Vec2 position);
    Checkbox(const Checkbox&) = delete;
    Checkbox& operator=(const Checkbox&) = delete;

    std::function<void(bool)> eventListener;

    bool isChecked() const { return checked_; }
    void setChecked(bool value);
    void click() { setChecked(!checked_); }

    Button& widget() { return *track_; }
    Widget& knob() { return *knob_; }

  private:
    void show();
    Button* track_ = nullptr;
    Widget* knob_ = nullptr;
    bool checked_ = false;
};

}  // namespace ks
