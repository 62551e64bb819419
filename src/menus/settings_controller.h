#pragma once
// The settings screen, opened over the pause screen during a race.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "race/race_requests.h"

namespace ks {

class SettingsController : public BehaviourOf<SettingsController> {
  public:
    static SettingsController* instance();
    bool isOpen = false;
    void display() { isOpen = true; }
    void hide() { isOpen = false; }
    void buttonCloseClicked() { hide(); }

    /// While it exists, the screen answers the race's request to open it.
    void awake() override;
    void onDestroy() override;

  private:
    static inline Ref<SettingsController> instance_;
    Subscription raceAnswer_;
};

}  // namespace ks
