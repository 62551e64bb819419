#pragma once
// The settings window, opened from the main menu and from the race's pause screen.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/widget.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"

namespace ks {

class SettingsController : public BehaviourOf<SettingsController> {
  public:
    static SettingsController* instance();
    /// The window shows.
    bool isOpen = false;
    Widget* container = nullptr;

    /// Opens the window of the current scene one frame from now.
    static void display();
    void hide();
    void buttonCloseClicked();

    void awake() override;
    void onDestroy() override;

  private:
    void build();
    Routine showNextFrame();
    static inline Ref<SettingsController> instance_;
    HudScreenRoot screen_;
    RoutineHandle pendingShow_;
    Subscription raceAnswer_;  // while it exists, the window answers the race's request to open it
};

}  // namespace ks
