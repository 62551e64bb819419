/*
 * Keeps the player's bindings in the profile and turns them into remap tables for the input layer.
 * Binding a key or button first frees it from the other actions, then stores the new value, then
 * rebuilds both tables through apply(). Stored numbers are read back through bound() and
 * boundPad(), which check them before they are cast to an enum. Keys and pad buttons alike are
 * mapped to the race's keyboard key for the action. No binding is cached here, so a value changed
 * in the profile reaches the input layer only with the next apply().
 */
#include "data/key_bindings.h"

#include "data/data_controller.h"
#include "platform/l10n/localization.h"

namespace ks {

// Binding, resetting and applying all walk this list, so an action left out of it would be neither
// reset, nor remapped, nor checked for a shared key.
const std::vector<RaceAction>& KeyBindings::actions() {
    static const std::vector<RaceAction> all = {
        RaceAction::STEER_LEFT, RaceAction::STEER_RIGHT, RaceAction::GAS,   RaceAction::BRAKE,
        RaceAction::NITRO,      RaceAction::SLOW_MOTION, RaceAction::CAMERA};
    return all;
}

// These texts are part of the profile's keys: renaming one would leave the player's stored binding
// behind under the old name.
const char* KeyBindings::name(RaceAction a) {
    switch (a) {
        case RaceAction::STEER_LEFT:
            return "steerleft";
        case RaceAction::STEER_RIGHT:
            return "steerright";
        case RaceAction::GAS:
            return "gas";
        case RaceAction::BRAKE:
            return "brake";
        case RaceAction::NITRO:
            return "nitro";
        case RaceAction::SLOW_MOTION:
            return "slowmotion";
        case RaceAction::CAMERA:
            return "camera";
    }
    return "";
}

// Serves twice: as the default binding and as the key that apply() makes every other binding
// press. It has to match what the race reads.
Key KeyBindings::raceKey(RaceAction a) {
    switch (a) {
        case RaceAction::STEER_LEFT:
            return Key::LeftArrow;
        case RaceAction::STEER_RIGHT:
            return Key::RightArrow;
        case RaceAction::GAS:
            return Key::UpArrow;
        case RaceAction::BRAKE:
            return Key::DownArrow;
        case RaceAction::NITRO:
            return Key::N;
        case RaceAction::SLOW_MOTION:
            return Key::Space;
        case RaceAction::CAMERA:
            return Key::C;
    }
    return Key::None;
}

Key KeyBindings::bound(RaceAction a) {
    const int stored = DataController::instance().keyBinding(name(a), static_cast<int>(raceKey(a)));
    // A stored value from another build that names no key falls back to the race's own.
    if (stored <= static_cast<int>(Key::None) || stored >= static_cast<int>(Key::Count)) return raceKey(a);
    return static_cast<Key>(stored);
}

// Returns false and changes nothing when the key is refused. Example: with nitro on B, binding the
// camera to B puts nitro back on N, stores B for the camera, and apply() then maps B to C.
bool KeyBindings::bind(RaceAction a, Key key) {
    if (key == Key::None || key >= Key::Count || key == backKey) return false;
    DataController& profile = DataController::instance();
    // Compares with bound() and not with the raw stored number, so an action running on its
    // fallback key is noticed too. The action itself is skipped, since its value is written
    // afterwards.
    for (RaceAction other : actions())
        if (other != a && bound(other) == key)
            profile.setKeyBinding(name(other), static_cast<int>(raceKey(other)));
    profile.setKeyBinding(name(a), static_cast<int>(key));
    apply();
    return true;
}

// Writes the defaults out as ordinary bindings. apply() runs once after the loop and then finds
// nothing that differs, so it hands over two empty lists.
void KeyBindings::resetToDefaults() {
    for (RaceAction a : actions()) {
        DataController::instance().setKeyBinding(name(a), static_cast<int>(raceKey(a)));
        DataController::instance().setPadBinding(name(a), static_cast<int>(racePadButton(a)));
    }
    apply();
}

// Each pair holds what the player presses, then the key the race should see: gas on W gives W and
// UpArrow. An action on its own key or button needs no pair. Both lists are handed over even when
// empty, so that going back to the defaults also reaches the input layer.
void KeyBindings::apply() {
    std::vector<std::pair<Key, Key>> pressesAs;
    std::vector<std::pair<PadButton, Key>> padPressesAs;
    for (RaceAction a : actions()) {
        if (Key k = bound(a); k != raceKey(a)) pressesAs.push_back({k, raceKey(a)});
        // The target is a keyboard key for the pad as well: nitro on the X button gives X and N.
        if (PadButton b = boundPad(a); b != racePadButton(a)) padPressesAs.push_back({b, raceKey(a)});
    }
    Input::setKeyRemap(pressesAs);
    Input::setPadRemap(padPressesAs);
}

// apply() adds no pair for an action that is on the button named here, so these defaults rely on
// the input layer already handling them.
PadButton KeyBindings::racePadButton(RaceAction a) {
    switch (a) {
        case RaceAction::STEER_LEFT:
            return PadButton::DPadLeft;
        case RaceAction::STEER_RIGHT:
            return PadButton::DPadRight;
        case RaceAction::GAS:
            return PadButton::RightTrigger;
        case RaceAction::BRAKE:
            return PadButton::LeftTrigger;
        case RaceAction::NITRO:
            return PadButton::LeftShoulder;
        case RaceAction::SLOW_MOTION:
            return PadButton::A;
        case RaceAction::CAMERA:
            return PadButton::Y;
    }
    return PadButton::None;
}

namespace {
// Used both when a button is chosen and when a stored one is read, so a back button is refused on
// either path.
bool isBackButton(PadButton b) { return b == PadButton::B || b == PadButton::Back || b == PadButton::Start; }
}  // namespace

// The range is tested before the cast to PadButton, so the back-button test sees only numbers
// inside the enum's range.
PadButton KeyBindings::boundPad(RaceAction a) {
    const int stored = DataController::instance().padBinding(name(a), static_cast<int>(racePadButton(a)));
    // A stored value from another build that names no button (or a back button) falls back to the race's own.
    if (stored <= static_cast<int>(PadButton::None) || stored >= static_cast<int>(PadButton::Count) ||
        isBackButton(static_cast<PadButton>(stored)))
        return racePadButton(a);
    return static_cast<PadButton>(stored);
}

// Follows the same steps as bind(), on the pad's own profile values; a keyboard binding is not
// affected by a button choice.
bool KeyBindings::bindPad(RaceAction a, PadButton button) {
    if (button == PadButton::None || button >= PadButton::Count || isBackButton(button)) return false;
    DataController& profile = DataController::instance();
    for (RaceAction other : actions())
        if (other != a && boundPad(other) == button)
            profile.setPadBinding(name(other), static_cast<int>(racePadButton(other)));
    profile.setPadBinding(name(a), static_cast<int>(button));
    apply();
    return true;
}

// Letters and short labels are the same in every language and skip the translation table.
std::string KeyBindings::padButtonName(PadButton b) {
    switch (b) {
        case PadButton::A:
            return "A";
        case PadButton::B:
            return "B";
        case PadButton::X:
            return "X";
        case PadButton::Y:
            return "Y";
        case PadButton::LeftShoulder:
            return "LB";
        case PadButton::RightShoulder:
            return "RB";
        case PadButton::LeftTrigger:
            return "LT";
        case PadButton::RightTrigger:
            return "RT";
        case PadButton::DPadLeft:
            return tr("pad_dpadleft");
        case PadButton::DPadRight:
            return tr("pad_dpadright");
        case PadButton::DPadUp:
            return tr("pad_dpadup");
        case PadButton::DPadDown:
            return tr("pad_dpaddown");
        case PadButton::Back:
            return "Back";
        case PadButton::Start:
            return "Start";
        default:
            return "?";
    }
}

std::string KeyBindings::keyName(Key k) {
    // Letters, digits and function keys are named by their distance from the first of their group,
    // which needs each group to be consecutive and in order in Key. F5 lies 4 after F1, and 4 + 1
    // gives "F5".
    const int v = static_cast<int>(k);
    if (k >= Key::A && k <= Key::Z)
        return std::string(1, static_cast<char>('A' + (v - static_cast<int>(Key::A))));
    if (k >= Key::Alpha0 && k <= Key::Alpha9)
        return std::string(1, static_cast<char>('0' + (v - static_cast<int>(Key::Alpha0))));
    if (k >= Key::F1 && k <= Key::F12) return "F" + std::to_string(v - static_cast<int>(Key::F1) + 1);
    // The keys with a word on them are named in the player's language.
    switch (k) {
        case Key::Space:
            return tr("key_space");
        case Key::Return:
            return tr("key_return");
        case Key::Backspace:
            return tr("key_backspace");
        case Key::Tab:
            return tr("key_tab");
        case Key::Delete:
            return tr("key_delete");
        case Key::LeftArrow:
            return tr("key_left");
        case Key::RightArrow:
            return tr("key_right");
        case Key::UpArrow:
            return tr("key_up");
        case Key::DownArrow:
            return tr("key_down");
        // Left and right variants share one label, though they remain separate keys for binding.
        case Key::LeftShift:
        case Key::RightShift:
            return tr("key_shift");
        case Key::LeftControl:
        case Key::RightControl:
            return tr("key_ctrl");
        case Key::LeftAlt:
        case Key::RightAlt:
            return "Alt";
        // Affects the label only: bind() does not ask whether a key has a name.
        default:
            return "?";
    }
}

}  // namespace ks
