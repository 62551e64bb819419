#pragma once
// The keyboard keys of the race's actions, as the player bound them in the settings. The race reads its
// own keys (the arrows, N for nitro, Space for slow motion, C for the camera); a key bound to an action is
// made to press that action's key, so the race needs to know nothing of the bindings. Stored in the profile
// ("keyBinding_" + the action's name, DataController), back to the defaults with the full reset.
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
    /// A short name of a key for the settings screen ("N", "Space", "Left").
    static std::string keyName(Key k);
};

}  // namespace ks
