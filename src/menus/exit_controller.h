#pragma once
// The exit dialog of the main menu: the back key on the play-now screen opens it, Yes quits the game
// (requests still waiting on the server are abandoned, the profile is already on disk), No closes it.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/widget.h"
#include "race/hud_screen_root.h"

namespace ks {

class ExitController : public BehaviourOf<ExitController> {
  public:
    static ExitController* instance();

    Widget* container = nullptr;
    /// The promoted apps area; always hidden.
    Widget* exitAppsContainer = nullptr;

    bool isOpen() const { return container && container->activeSelf(); }
    static void display();
    void hide();
    void buttonExitClicked();
    void buttonCancelClicked();
    /// Hides the promoted apps area again (the server settings became ready or changed).
    void updateApps();

    void awake() override;
    void onDestroy() override;

  private:
    void build();
    static inline Ref<ExitController> instance_;
    HudScreenRoot screen_;
};

}  // namespace ks
