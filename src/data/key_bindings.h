#pragma once
// The keyboard keys and gamepad buttons of the race's actions, as the player bound them in the settings.
// The race reads its own keys (the arrows, N for nitro, Space for slow motion, C for the camera) and the
// pad's triggers; a key or button bound to an action is made to press that action's key, so the race needs
// to know nothing of the bindings. Stored in the profile ("keyBinding_" and "padBinding_" + the action's
// name, DataController), back to the defaults with the full reset.
#include <string>
#include <vector>

#include "platform/input/input.h"

namespace ks {

enum class RaceAction { STEER_LEFT, STEER_RIGHT, GAS, BRAKE, NITRO, SLOW_MOTION, CAMERA };

class KeyBindings {
  public:
    static const std::vector<RaceAction>& actions();
    /// "steerleft", "nitro", ...: the stored key's suffix and the action's term ("action_" + name).
    static const char* name(RaceAction a);
    /// The key the race itself reads for the action.
    static Key raceKey(RaceAction a);
    /// The key bound now (the race's own key unless the player chose another).
    static Key bound(RaceAction a);
    /// Binds `key` to the action; an action that had that key goes back to its own. Escape stays the back
    /// key and cannot be bound. Applies at once.
    static bool bind(RaceAction a, Key key);
    /// Every action back to the race's own key.
    static void resetToDefaults();
    /// Hands the stored bindings to the input layer (start-up, after a reset).
    static void apply();
    /// A short name of a key for the settings screen ("N", "Space", "Left"), in the player's language.
    static std::string keyName(Key k);

    /// The pad button that drives the action before any binding: the d-pad steers (as the stick always
    /// does), the right trigger is gas and the left one brake, LB nitro, A slow motion, Y the camera.
    static PadButton racePadButton(RaceAction a);
    /// The pad button bound now.
    static PadButton boundPad(RaceAction a);
    /// Binds `button` to the action; an action that had that button goes back to its own. B, Back and Start
    /// stay the back key and cannot be bound. Applies at once.
    static bool bindPad(RaceAction a, PadButton button);
    /// The name printed on the button ("A", "LB", "RT"); the d-pad's in the player's language.
    static std::string padButtonName(PadButton b);
};

}  // namespace ks
