#pragma once
// What the menu asks of the multiplayer screens (rooms and matching), which live in the multiplayer folder
// and register themselves here: the menu shows and hides them by its screen state and hands them the back
// key, without knowing them.
namespace ks {

class MenuScreen {
  public:
    virtual ~MenuScreen() = default;
    virtual void displayScreen() = 0;
    virtual void hideScreen() = 0;
    virtual bool isScreenShown() const = 0;
    /// The back key or button: one step back, or nothing where the screen holds the player (a game found).
    virtual void screenBackPressed() = 0;

    /// The rooms screen and the matching screen of the open menu, if any.
    static inline MenuScreen* rooms = nullptr;
    static inline MenuScreen* matching = nullptr;
};

}  // namespace ks
