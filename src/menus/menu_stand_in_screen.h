#pragma once
// The screens of the menu that are not built yet, each reached through its real button and screen state
// and each finishing what it starts: a panel that says what will be there, with a Back (or Close) button
// that returns the player to where they came from. Rooms and matching are menu screens of their own
// (ROOMSELECT, MATCHING).
#include <string>

#include "data/enums.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/widget.h"
#include "race/hud_screen_root.h"

namespace ks {

class MenuStandInScreen : public BehaviourOf<MenuStandInScreen> {
  public:
    enum class Kind { Rooms, Matching };

    /// The stand-in of one kind in the menu scene, or nullptr.
    static MenuStandInScreen* of(Kind kind);
    static const char* nameOf(Kind kind);

    Kind kind = Kind::Rooms;
    Widget* containerGO = nullptr;

    bool isMenuScreen() const { return true; }
    bool isOpen() const { return containerGO && containerGO->activeSelf(); }

    void display();
    void hide();
    /// Back or close: hides and returns one step (rooms to the garage, matching to rooms).
    void buttonBackClicked();

    void start() override;
    void onDestroy() override;

  private:
    /// Built on first use: the kind is set after the component is added.
    void build();
    HudScreenRoot screen_;
};

}  // namespace ks
