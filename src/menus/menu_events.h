#pragma once
// What the menus tell the interface sound player: every press of a menu button asks for the click, a
// purchase for its chime, an opening popup for its swoosh. The menus never play sounds themselves; the
// menu sound player subscribes here (and to PopupController::soundRequested for the general popup).
#include "data/enums.h"
#include "platform/engine/event.h"

namespace ks {

class MenuEvents {
  public:
    static inline Event<AudioType> soundRequested;
    /// The screen the menu shows changed (menuState or a window over it); focus and music may follow.
    static inline Event<> screenChanged;
    /// A race is about to load from the menu: the menu music stops here.
    static inline Event<> raceLoading;

    static void click() { soundRequested.raise(AudioType::UI_CLICK); }
};

}  // namespace ks
