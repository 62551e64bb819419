#pragma once
// The race HUD: score with the near-pass multiplier ring, speed, distance or the time-attack clock, the
// high-speed and opposite-lane streak notices, the "+points" labels of near passes, the cracked windscreen
// after a crash in the hood view and the time-attack clock's warning pulse. It also runs the 3-2-1-GO
// countdown that starts every race, every resume and every return from a tutorial. The countdown runs on
// real time, so it runs while the race is frozen, and announces its start and its "GO".
//
// Sections of in_game_controller.cpp: building the HUD, lifecycle, per-frame refresh, countdown, near-pass
// labels, broken glass, warning pulse.
#include <array>
#include <string>

#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"
#include "platform/ui/text.h"
#include "race/hud_score_ui.h"
#include "race/hud_screen_root.h"
#include "race/subscription_bag.h"

namespace ks {

class CarController;

class InGameController : public BehaviourOf<InGameController> {
  public:
    static InGameController* instance();

    // Countdown timing in real seconds: "2" comes 0.4 s after the start, "1" at 0.9, "GO" at 1.4, and the
    // label is gone at 1.9.
    static constexpr float firstNumberSeconds = 0.4f;
    static constexpr float numberSeconds = 0.5f;
    static constexpr float numberShownSeconds = 0.2f;  // each number stands still this long, then fades
    static constexpr float numberFadeSeconds = 0.1f;
    static constexpr float countdownEndSeconds = firstNumberSeconds + 3 * numberSeconds;
    static constexpr Color countdownColor{66 / 255.0f, 139 / 255.0f, 55 / 255.0f, 1};
    static constexpr float nearPassLabelSeconds = 0.6f;  // game time a "+points" label rises
    static constexpr float nearPassLabelRise = 60;       // container units
    static constexpr float limitedRefreshSeconds =
        0.2f;  // HUD refresh step (real time), lower quality levels
    static constexpr int nearPassPoolSize = 6;

    // ---- widgets (named so tests and tools find them) ----
    Widget* container = nullptr;
    Image* brokenGlassLeftGO = nullptr;
    Image* brokenGlassRightGO = nullptr;
    Image* distanceBGSprite = nullptr;
    Text* distanceAmountLabel = nullptr;
    Text* distanceUnitLabel = nullptr;
    Text* timeLeftAmountLabel = nullptr;
    Image* timeLeftBGSprite = nullptr;
    Mask* timeLeftBGMask = nullptr;
    Image* extraTimeAnimationSprite = nullptr;
    Text* speedAmountLabel = nullptr;
    Widget* speedPanel = nullptr;
    ScoreUI scoreLeft, scoreRight;
    Text* timerLabel = nullptr;
    Widget* notificationForHighSpeedGO = nullptr;
    Text* notificationForHighSpeedText = nullptr;
    Widget* notificationForWrongLaneGO = nullptr;
    Text* notificationForWrongLaneText = nullptr;
    Widget* nearPassContainer = nullptr;
    std::array<Text*, nearPassPoolSize> nearPassTexts{};
    Color nearPassColor{1.0f, 0.86f, 0.22f, 1};

    // ---- state ----
    CarController* carController = nullptr;
    ScoreUI* scoreUI = nullptr;  // the panel in use, or none
    bool scoreMultiplierIsActive = false;
    bool isTimeIncreasing = false;
    bool isUIUpdatesLimited = false;
    static inline float nextUIUpdate = 0;
    static inline bool isTimeAttackTimerAnimationRunning = false;
    static inline int currentNearPassIndex = 0;

    /// What the countdown label shows: "3", "2", "1", "GO"; empty while it is hidden.
    std::string timerText;

    // ---- operations ----
    void startTimer();
    bool isCountdownRunning() const { return countdown_.isRunning(); }
    void hideUI();
    void displayUI();
    bool isUIVisible() const;
    static void startTimeAttackTimerAnimation();
    static void stopTimeAttackTimerAnimation();
    void playNearMissAnimation(int direction, int score);
    /// The cracked windscreen at a crash: full from the hood, at chaseGlassAlpha from the chase views.
    void displayBrokenGlass(bool isLeft);
    static constexpr float chaseGlassAlpha = 0.6f;
    void extraTimeStarted();
    void extraTimeEnded();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void start() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    void refresh();
    Routine countdown();
    Routine nearPassLabel(Text* label, Vec2 from);
    Routine brokenGlass(Image* overlay, float peak);
    Routine timeAttackPulse();
    void setTimePanelColor(Color c);
    float carViewportX() const;
    void translateTerms();

    static inline Ref<InGameController> instance_;
    HudScreenRoot screen_;
    RoutineHandle countdown_, glass_, pulse_;
    std::array<RoutineHandle, nearPassPoolSize> nearPassRoutines_{};
    SubscriptionBag subscriptions_;
    Subscription languageSub_, countdownAnswer_;

    // What the labels show now, so a frame only rewrites the ones whose value changed.
    int shownSpeed_ = -1, shownScore_ = -1, shownMultiplier_ = -1, shownTime_ = -1;
    long long shownDistance_ = -1;
    int shownHighSpeedTenths_ = -1, shownWrongLaneTenths_ = -1;
    std::string termHighSpeed_, termWrongLane_, termSeconds_;
    float stripeY_ = 0;
};

}  // namespace ks
