/*
 * Builds the switch and keeps its look in step with checked_. Clicks and outside calls both go
 * through setChecked().
 */
#include "menus/checkbox.h"

#include "menus/menu_events.h"
#include "race/hud_widgets.h"

namespace ks {

namespace {
using H = HudWidgets;
const Color trackOff{0.20f, 0.23f, 0.30f, 1};
}  // namespace

Checkbox::Checkbox(Widget& parent, const std::string& name, Vec2 anchor, Vec2 position) {
    Button& track = parent.add<Button>(name);
    track.setRect(anchor, position, {84, 44});
    track.sprite = H::roundedRect(84, 44, 22);
    // The handler keeps `this`, so the Checkbox must live as long as its button.
    track.subscriptions() += track.onClicked.subscribe([this] {
        MenuEvents::click();
        click();
    });
    Panel& knob = H::panel(track, "knob", H::textLight, {0.5f, 0.5f}, {knobOffX, 0}, {36, 36});
    knob.sprite = H::disc();
    track_ = &track;
    knob_ = &knob;
    show();
}

void Checkbox::setChecked(bool value) {
    if (value == checked_) return;
    // Stored and drawn before the listener runs, so isChecked() already gives the new value there.
    checked_ = value;
    show();
    if (eventListener) eventListener(value);
}

void Checkbox::show() {
    knob_->anchoredPosition = {checked_ ? knobOnX : knobOffX, 0};
    track_->color = checked_ ? H::accent : trackOff;
}

}  // namespace ks
