#pragma once
// The full-screen loading overlay of a scene: shown while a scene change is on its way, hidden by the scene
// that arrives once it is ready (the race hides it when the player's car is ready).
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"

namespace ks {

class LoadingController : public BehaviourOf<LoadingController> {
  public:
    static LoadingController* instance();
    /// The overlay of the current scene shows.
    static inline bool isOpen = false;

    Widget* container = nullptr;

    /// Show / hide the overlay of the current scene.
    static void display();
    static void hide();

    void awake() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    void show(bool on);
    static inline Ref<LoadingController> instance_;
    Subscription showAnswer_, hideAnswer_;
    HudScreenRoot screen_;
    Widget* spinner_ = nullptr;
};

}  // namespace ks
