#pragma once
// The race HUD and its 3-2-1-GO countdown. The countdown runs on real time, so it runs while the race is
// frozen (after a pause or a tutorial), and announces its start and its "GO". The HUD widgets come with the
// full HUD; this keeps what it would show.
#include <string>

#include "platform/engine/event.h"
#include "race/subscription_bag.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

namespace ks {

class InGameController : public BehaviourOf<InGameController> {
public:
    static InGameController* instance();

    static inline Event<> screenTimerBegan, screenTimerEnded;

    // Countdown timing in real seconds: each number shows for `numberSeconds`, the first one a little less.
    static constexpr float firstNumberSeconds = 0.4f;
    static constexpr float numberSeconds = 0.5f;

    std::string timerText;   // "3", "2", "1", "GO"; empty when the label is hidden
    bool uiVisible = true;
    static inline bool isTimeAttackTimerAnimationRunning = false;
    int nearMissAnimations = 0;
    int brokenGlassShown = 0;

    void startTimer();
    bool isCountdownRunning() const { return countdown_.isRunning(); }
    void hideUI() { uiVisible = false; }
    void displayUI() { uiVisible = true; }
    static void startTimeAttackTimerAnimation() { isTimeAttackTimerAnimationRunning = true; }
    static void stopTimeAttackTimerAnimation() { isTimeAttackTimerAnimationRunning = false; }
    void playNearMissAnimation(int direction, int score);
    void displayBrokenGlass(bool isLeft);

    void onEnable() override;
    void onDisable() override;

private:
    Routine countdown();
    static inline Ref<InGameController> instance_;
    RoutineHandle countdown_;
    SubscriptionBag subscriptions_;
};

}  // namespace ks
