/*
 * Declares a card that opens and closes in answer to two race requests, with a static flag telling
 * whether it is open. The widget pointers are null until awake() has built the card.
 */
#pragma once
// The pause screen: the race's values so far (fixed when the race paused) and resume, settings, restart and
// home.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"

namespace ks {

class PauseController : public BehaviourOf<PauseController> {
  public:
    static PauseController* instance();

    // Shared by the class: display() sets it, hide() and onDisable() clear it, and update() checks
    // it before acting on Return.
    static inline bool isOpen = false;

    // ---- widgets ----
    Widget* container = nullptr;
    Widget* wrongLaneRowGO = nullptr;
    Text *scorePointsLabel = nullptr, *distancePointsLabel = nullptr, *nearpassPointsLabel = nullptr,
         *highspeedPointsLabel = nullptr, *wronglanePointsLabel = nullptr;
    Button *resumeButton = nullptr, *settingsButton = nullptr, *restartButton = nullptr,
           *homeButton = nullptr;

    void display();
    void hide();

    void awake() override;
    void start() override;
    void update() override;
    void onDisable() override { isOpen = false; }
    void onDestroy() override;

  private:
    // Holding these keeps the show and hide answers registered; onDestroy() resets them.
    Subscription showAnswer_, hideAnswer_;
    void build();
    static inline Ref<PauseController> instance_;
    HudScreenRoot screen_;
};

}  // namespace ks
