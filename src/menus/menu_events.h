#pragma once
// What the menus tell the interface sound player: every press of a menu button asks for the click, a
// purchase for its chime, an opening popup for its swoosh. The menus never play sounds themselves; the
// menu sound player subscribes here (and to PopupController::soundRequested for the general popup).
#include "data/enums.h"
#include "platform/engine/event.h"

namespace ks {

/// The music the menus ask for: the menu's tune, the prize game's, or none (cut, or faded out).
enum class MenuMusic { MENU, MINIGAME, NONE, NONE_FADING };

class MenuEvents {
  public:
    /// The music asked for last; the menu sound player follows musicRequested.
    static inline MenuMusic music = MenuMusic::MENU;
    static inline Event<MenuMusic> musicRequested;
    static void requestMusic(MenuMusic m) {
        music = m;
        musicRequested.raise(m);
    }
    static inline Event<AudioType> soundRequested;
    /// The screen the menu shows changed (menuState or a window over it); focus and music may follow.
    static inline Event<> screenChanged;
    /// A race is about to load from the menu: the menu music stops here.
    static inline Event<> raceLoading;

    /// The menu shows the garage (true) or the play-now screen (false): the camera takes that view.
    static inline Event<bool> garageViewRequested;
    /// The menu is about to switch screens: pointers at a feature of the old one close.
    static inline Event<> screenSwitching;

    static void click() { soundRequested.raise(AudioType::UI_CLICK); }
};

}  // namespace ks
