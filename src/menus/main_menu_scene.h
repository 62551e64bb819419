#pragma once
// The "mainmenu" scene: the 3D backdrop, the play-now screen and every screen and window of the menu, the
// top bar, the popup and the loading overlay, in the order they lie over each other.
namespace ks {

class MainMenuScene {
  public:
    static constexpr const char* sceneName = "mainmenu";
    /// Registers "mainmenu" and every race scene the menu can start.
    static void registerScene();
    /// The menu's screens and windows without the backdrop (tests of the screens alone).
    static void buildScreens();
};

}  // namespace ks
