#pragma once
// The results screen of an endless or time-attack race: the race's final values with the coins each earns,
// counted up line after line, the new-high-score flash, and restart, home and high scores. Opening it pays
// the race's coins into the profile, keeps the high scores, reports the leaderboards and unlocks the
// achievements the race earned.
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"
#include "race/subscription_bag.h"

namespace ks {

class GameOverController : public BehaviourOf<GameOverController> {
  public:
    static GameOverController* instance();

    static constexpr float coinAnimationSeconds = 1.3f;
    static constexpr float coinLineSeconds =
        0.5f;  // each line counts up in half a second, 0.2 s after the last
    static constexpr float coinLineDelay = 0.2f;
    static constexpr float highScoreDelay = 0.5f;
    static constexpr float highScoreFlashSeconds = 0.15f;

    // ---- widgets ----
    Widget* container = nullptr;
    Widget* wrongLaneRowGO = nullptr;
    Widget* totalRowGO = nullptr;  // moves up into the wrong-lane row's place on the one-way road
    Text *scorePointsLabel = nullptr, *distancePointsLabel = nullptr, *nearpassPointsLabel = nullptr,
         *highspeedPointsLabel = nullptr, *wronglanePointsLabel = nullptr;
    Text *scoreCoinsLabel = nullptr, *distanceCoinsLabel = nullptr, *nearpassCoinsLabel = nullptr,
         *highspeedCoinsLabel = nullptr, *wronglaneCoinsLabel = nullptr, *totalCoinsLabel = nullptr;
    Text* newHighScore = nullptr;
    Button *restartButton = nullptr, *homeButton = nullptr, *highScoresButton = nullptr;

    // ---- the race's coins ----
    int scoreCoins = 0, distanceCoins = 0, nearpassCoins = 0, highspeedCoins = 0, wronglaneCoins = 0,
        totalCoins = 0;
    float coinAnimationStartTime = 0, coinAnimationEndTime = 0;  // game time

    /// The screen is on (its container shows).
    bool isOpen = false;
    /// Times the screen opened in this scene, and the coins it paid in all (a race pays once).
    int timesShown = 0;
    int coinsPaid = 0;
    bool newHighScoreMarked = false;

    void displayGameOverScreen();
    void hideGameOverScreen();
    /// Queues what the race earned and reports the queue (not in a free ride).
    static void unlockAchievements();

    // The screen's buttons.
    void restartButtonClicked();
    void homeButtonClicked();
    void highScoresButtonClicked();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onDestroy() override;

  private:
    Subscription showAnswer_, hideAnswer_;
    void build();
    void prepareValues();
    void showCoins(float now);
    Routine highScoreAnimation();
    static inline Ref<GameOverController> instance_;
    HudScreenRoot screen_;
    RoutineHandle highScoreRoutine_;
    SubscriptionBag subscriptions_;
    bool paidThisRace_ = false;
    bool countingFinished_ = true;
};

}  // namespace ks
