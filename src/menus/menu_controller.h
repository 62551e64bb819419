#pragma once
// The main menu's screen state. It lives in AppState, which the race reads too; the menu's name for it is
// kept, so `MenuController::menuState = ...` sets the same value.
#include "data/app_state.h"

namespace ks {

class MenuController {
  public:
    static inline MenuState& menuState = AppState::menuState;
};

}  // namespace ks
