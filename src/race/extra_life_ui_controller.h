#pragma once
// The continue offer after a crash: four seconds of game time to spend a ticket and drive on. The race keeps
// running behind it (a time-attack clock keeps counting), and a continue only ever revives a crashed car in
// a race that is still running.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"
#include "race/subscription_bag.h"

namespace ks {

class ExtraLifeUIController : public BehaviourOf<ExtraLifeUIController> {
  public:
    static ExtraLifeUIController* instance();

    static inline float timerDuration = 4;  // seconds of game time
    float timerLeft = 0;
    float timerProgress = 1;  // the ring's fill

    // ---- widgets ----
    Widget* container = nullptr;
    Widget* card = nullptr;  // carries the "extraLifeAppear" / "extraLifeDisappear" animations
    Image* timerProgressFG = nullptr;
    Text* ticketsLabel = nullptr;
    Button* continueButton = nullptr;
    Button* cancelButton = nullptr;

    /// The offer is on screen.
    bool isOpen() const { return enabled(); }
    void display();
    void hide();
    void buttonContinueClicked();
    void buttonCancelClicked();

    void awake() override;
    void update() override;
    void onDestroy() override;

  private:
    Subscription showAnswer_, hideAnswer_, openAnswer_;
    void build();
    static inline Ref<ExtraLifeUIController> instance_;
    HudScreenRoot screen_;
    Routine closeAfterAnimation();
    RoutineHandle closing_;
};

}  // namespace ks
