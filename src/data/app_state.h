#pragma once
// State of the whole app that both the rules and the screens read. The menus set the active screen; the race
// sets it to INGAME when it starts, and the race cars drive only in that state.
#include "data/enums.h"

namespace ks {

struct AppState {
    static inline MenuState menuState = MenuState::PLAYNOWSCREEN;
};

}  // namespace ks
