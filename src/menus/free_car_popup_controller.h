#pragma once
// The window that tells the player a car is lent to them for some hours (a push message granted it). A
// grant that arrives while no menu is up (during a race) waits and shows when the menu opens, so it is
// never lost behind the race's screens.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class FreeCarPopupController : public BehaviourOf<FreeCarPopupController> {
  public:
    static FreeCarPopupController* instance();

    struct Grant {
        std::string carModel;
        int hours = 0;
    };
    /// Grants waiting for the menu.
    static inline std::vector<Grant> pending;

    Widget* container = nullptr;
    Text* messageLabel = nullptr;
    Text* carLabel = nullptr;
    /// The model shown now.
    std::string shownModel;

    bool isOpen() const { return container && container->activeSelf(); }
    /// Shows the window one frame from now, or keeps the grant for the menu when no window is up.
    static void display(const std::string& carModel, int duration);
    static void hide();
    void buttonCloseClicked();

    void awake() override;
    void start() override;
    void onDestroy() override;

  private:
    void build();
    Routine showNextFrame(Grant grant);
    static inline Ref<FreeCarPopupController> instance_;
    HudScreenRoot screen_;
};

}  // namespace ks
