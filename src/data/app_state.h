#pragma once
// State of the whole app that both the rules and the screens read. The menus set the active screen; the race
// sets it to INGAME when it starts, and the race cars drive only in that state. The start of a race (the
// command line) leaves the free-ride settings here for the free-ride window.
#include "data/enums.h"

namespace ks {

/// Free-ride settings given before the race (the command line, tests): with answerAtOnce the free-ride
/// settings window is skipped and the ride starts at once with these (each 0..1).
struct FreeRideChoice {
    float speed = 0.5f;
    float density = 0.5f;
    bool answerAtOnce = false;
};

struct AppState {
    static inline MenuState menuState = MenuState::PLAYNOWSCREEN;
    static inline FreeRideChoice freeRideChoice;
};

}  // namespace ks
