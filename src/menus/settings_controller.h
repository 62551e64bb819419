#pragma once
// The settings screen, opened over the pause screen during a race.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class SettingsController : public BehaviourOf<SettingsController> {
  public:
    static SettingsController* instance();
    bool isOpen = false;
    void display() { isOpen = true; }
    void hide() { isOpen = false; }
    void buttonCloseClicked() { hide(); }

  private:
    static inline Ref<SettingsController> instance_;
};

}  // namespace ks
