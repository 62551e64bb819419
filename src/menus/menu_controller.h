#pragma once
// The main menu's screen state. A race sets it to INGAME; the race cars drive only in that state.
#include "data/enums.h"

namespace ks {

class MenuController {
  public:
    static inline MenuState menuState = MenuState::PLAYNOWSCREEN;
};

}  // namespace ks
