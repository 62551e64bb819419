// The race HUD: the countdown's real-time steps while the race is frozen, what the labels show, the near-pass
// labels, the cracked windscreen and the time-attack clock's warning pulse.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/l10n/localization.h"
#include "race/race_events.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

// Runs whole races in the screens fixture and compares what the HUD shows with the state the test
// puts in. The tests write values such as the car's speed, the streak durations and the
// time-attack clock straight into the controllers, step the game, and read labels, images and
// sounds back. Much of that state is static and shared, and each test, or each row that needs its
// own race, builds a fixture of its own. The HUD instance is used only after a race has started.
InGameController* hud() { return InGameController::instance(); }

// Resuming from a pause plays the countdown with the time scale at 0, so its steps can advance
// only on real time. The test checks both halves: the label changes at the marks, while
// Time::time() keeps the value it had at the resume click until "GO" shows.
TEST(HudCountdown, StepsOnRealTimeWhileTheRaceStaysFrozen) {
    ScreensFixture f;
    f.race().start(GameType::ENDLESS);
    f.race().gc()->pauseButtonClicked();
    int began = 0, ended = 0;
    auto b = RaceEvents::countdownStarted.subscribe([&] { ++began; });
    auto e = RaceEvents::countdownFinished.subscribe([&] { ++ended; });
    const float gameTimeAtResume = Time::time();
    f.race().gc()->resumeButtonClicked();
    EXPECT_EQ(began, 1);
    // The time in a mark counts from the resume click, not from the row before. The last field is
    // how often countdownFinished has been raised by then.
    struct Mark {
        double at;
        const char* text;  // "" once the label is hidden
        float alpha, scale;
        int ended;
    };
    // The marks sit inside a phase, not on its edge, so a frame more or less does not change the
    // result: 0.10 s is within the 0.2 s hold of "3", and 0.36 s is after its fade, which ends at
    // 0.3 s.
    const Mark marks[] = {
        {0.10, "3", 1, 1, 0},  {0.36, "3", 0, 0.7f, 0},  // shown 0.2 s, faded over 0.1 s, then left faded
        {0.50, "2", 1, 1, 0},  {0.85, "2", 0, 0.7f, 0},  {1.00, "1", 1, 1, 0},
        {1.45, "GO", 1, 1, 1}, {1.80, "GO", 0, 0.7f, 1}, {1.95, "", 0, 0.7f, 1},
    };
    double t = 0;
    for (const Mark& m : marks) {
        // The marks are absolute, so each step covers the difference only: from 0.10 to 0.36 it is
        // 0.26 s.
        f.game().stepSeconds(m.at - t);
        t = m.at;
        SCOPED_TRACE(::testing::Message() << "at " << m.at << " s of real time");
        EXPECT_EQ(hud()->timerText, m.text);
        EXPECT_EQ(f.showing("timerLabel"), *m.text != '\0');
        // Alpha and scale are not compared on a hidden label, so the last row's 0 and 0.7 play no
        // part.
        if (*m.text) {
            EXPECT_NEAR(hud()->timerLabel->alpha, m.alpha, 1e-3f);
            EXPECT_NEAR(hud()->timerLabel->scale.x, m.scale, 1e-3f);
        }
        EXPECT_EQ(ended, m.ended) << "\"GO\" must be announced once, when it shows";
        // Game time may run again once "GO" shows, so the freeze is checked only up to the 1.00 s
        // mark.
        if (m.ended == 0) {
            EXPECT_FLOAT_EQ(Time::timeScale(), 0);
            EXPECT_FLOAT_EQ(Time::time(), gameTimeAtResume) << "game time moved during the countdown";
        }
    }
    EXPECT_EQ(GameController::gameStatus, GameStatus::INGAME);
}

TEST(HudLabels, SpeedScoreAndMultiplierRing) {
    ScreensFixture f;
    RaceData::setQualityLevel(2);  // the HUD refreshes every frame
    f.race().start(GameType::ENDLESS);
    CarController* car = f.race().car();
    car->setEnabled(false);  // the car holds the speed the test gives it
    struct Case {
        const char* name;
        float speed;
        CarStatus status;
        float score;
        const char *speedText, *scoreText;
    };
    // The speed is rounded up, but the score is cut to whole points and grouped by thousands: 99.2
    // shows as "100", 1234.9 as "1,234".
    const Case cases[] = {
        {"speed rounds up", 99.2f, CarStatus::NORMAL, 1234.9f, "100", "1,234"},
        {"a whole speed stays", 120, CarStatus::BLINKING, 0.4f, "120", "0"},
        {"a crashed car shows no speed", 150, CarStatus::CRASHED, 99999.99f, "0", "99,999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        car->currentSpeed = c.speed;
        car->carStatus = c.status;
        GameController::selfScore = c.score;
        f.game().step();
        EXPECT_EQ(f.text("speedAmountLabel")->text, c.speedText);
        EXPECT_EQ(f.text("scoreLeftText")->text, c.scoreText);
    }
    EXPECT_FALSE(f.showing("scoreLeftMultiplierFG")) << "no ring before the first near pass";
    // The last row left the car crashed, so it is put back to normal before the near passes.
    car->carStatus = CarStatus::NORMAL;
    // The multiplier starts at 1 and each pass adds one, so two passes give "x3".
    GameController::playerMadeNearPass(1);
    GameController::playerMadeNearPass(1);
    f.game().stepSeconds(0.5);
    EXPECT_TRUE(f.showing("scoreLeftMultiplierFG"));
    EXPECT_EQ(f.text("scoreLeftMultiplierText")->text, "x3");
    // The ring shows the share of the window that is left: 1 - 0.5 / 4 = 0.875.
    EXPECT_NEAR(f.canvas().findAs<Image>("scoreLeftMultiplierFG")->fillAmount, 0.875f, 0.01f)
        << "half a second of the four-second window is gone";
    // This brings the time since the last pass to 4.5 s, beyond the four-second window.
    f.game().stepSeconds(4.0);
    EXPECT_EQ(GameController::selfScoreMultiplier, 1);
    EXPECT_FALSE(f.showing("scoreLeftMultiplierFG")) << "a multiplier back at 1 hides its ring";
    EXPECT_FALSE(f.showing("scoreRightBG")) << "the right panel is for distance duels only";
}

TEST(HudLabels, PanelsAndNoticesByGameTypeAndRoad) {
    struct Case {
        GameType type;
        LaneType lanes;
        bool time, distance, score, wrongLaneNotice;
    };
    // Time attack shows the clock in place of the distance. Free ride keeps the distance but has
    // neither the score nor the notices, although the streak values are set for it too. The
    // wrong-lane notice also needs a two-lane road.
    const Case cases[] = {
        {GameType::ENDLESS, LaneType::TWOLANES, false, true, true, true},
        {GameType::ENDLESS, LaneType::FOURLANES, false, true, true, false},
        {GameType::TIME_ATTACK, LaneType::TWOLANES, true, false, true, true},
        {GameType::FREE_RIDE, LaneType::TWOLANES, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "game type " << static_cast<int>(c.type) << ", lanes " << static_cast<int>(c.lanes));
        ScreensFixture f;
        RaceData::setQualityLevel(2);
        f.race().start(c.type, "golf_r4", c.lanes);
        f.race().car()->setEnabled(false);
        f.race().car()->currentSpeed = 150;  // the high-speed streak goes on
        GameController::currentHighSpeedDuration = 2.3f;
        GameController::currentOppositeLaneDuration = 1.25f;
        f.game().step();
        EXPECT_EQ(f.showing("timeLeftBGSprite"), c.time);
        EXPECT_EQ(f.showing("distanceBGSprite"), c.distance);
        EXPECT_EQ(f.showing("scoreLeftBG"), c.score);
        EXPECT_EQ(f.showing("notificationForHighSpeedGO"), c.type != GameType::FREE_RIDE);
        EXPECT_EQ(f.showing("notificationForWrongLaneGO"), c.wrongLaneNotice);
        if (c.type != GameType::FREE_RIDE) {
            // Durations show one decimal place: 2.3 stays "2.3", and the 1.25 of the other notice
            // reads "1.3".
            EXPECT_EQ(f.text("notificationForHighSpeedGOText")->text,
                      tr("highspeed") + "  2.3 " + tr("seconds"));
        }
        if (c.wrongLaneNotice) {
            EXPECT_EQ(f.text("notificationForWrongLaneGOText")->text,
                      tr("wronglane") + "  1.3 " + tr("seconds"));
        }
    }
}

TEST(HudLabels, TimeAttackClockShowsTheFullTimeBeforeTheStartAndTheTimeLeftWhilePaused) {
    ScreensFixture f;
    // Loaded rather than started, because the first countdown must still be running when the label
    // is read.
    f.race().load(GameType::TIME_ATTACK);
    GameController::timeAttackLeftTime = 12;  // left from an earlier race
    f.game().step();
    EXPECT_EQ(f.text("timeLeftAmountLabel")->text, "60") << "during the first countdown";
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
    f.race().drive(7.6);
    f.race().gc()->pauseButtonClicked();
    f.race().gc()->resumeButtonClicked();
    // Half a second into the resume countdown the race is still frozen. The label must show the
    // time left here, not the full 60 that the first countdown shows.
    f.game().stepSeconds(0.5);
    EXPECT_EQ(f.text("timeLeftAmountLabel")->text, GameController::getTimeLeft());
    // Without this, the check above would also pass if the clock had never moved.
    EXPECT_NE(GameController::getTimeLeft(), "60");
}

TEST(HudNearPassLabels, StartBesideTheCarAndRiseForSixTenthsOfASecond) {
    ScreensFixture f;
    f.race().start(GameType::ENDLESS);
    // The layout comes first because the expected x positions are worked out from the canvas
    // width.
    f.canvas().layout();
    CameraController* cam = CameraController::instance();
    const float width = f.canvas().size().x;
    struct Case {
        CameraMode mode;
        int direction;
        float x;  // share of the container's width; < 0: relative to the car's screen position
    };
    // Left and right mirror about the middle of the screen. On a canvas 1000 wide, a pass on the
    // right seen from the hood starts at x = 800, one on the left at 200.
    const Case cases[] = {{CameraMode::HOOD, 1, 0.8f},
                          {CameraMode::HOOD, -1, 0.2f},
                          {CameraMode::BACK, 1, 0.6f},
                          {CameraMode::BACK, -1, 0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "view " << static_cast<int>(c.mode) << ", side " << c.direction);
        cam->currentCameraSettings.mode = c.mode;
        // Read before the call, because it names the label the call is about to use.
        const int index = InGameController::currentNearPassIndex;
        hud()->playNearMissAnimation(c.direction, 300);
        Text* label = hud()->nearPassTexts[static_cast<size_t>(index)];
        EXPECT_EQ(label->text, "+300");
        EXPECT_NEAR(label->anchoredPosition.x, c.x * width, 0.5f);
        EXPECT_NEAR(label->anchoredPosition.y, 220, 0.5f);
    }
    // The top view follows the car: a pass on the right starts 10 % of the width right of it.
    cam->currentCameraSettings.mode = CameraMode::TOP;
    // Taken before the game is stepped again, since the car moves on with the next frame.
    const Vec3 carOnScreen = f.canvas().worldToCanvasPoint(*cam->cam, f.race().car()->transform().position());
    const int index = InGameController::currentNearPassIndex;
    hud()->playNearMissAnimation(1, 100);
    Text* label = hud()->nearPassTexts[static_cast<size_t>(index)];
    EXPECT_NEAR(label->anchoredPosition.x, carOnScreen.x + 0.1f * width, 1.0f);
    // From 220 to about 250 in 0.3 s is 100 units a second, or about 60 over the label's whole
    // life.
    f.game().stepSeconds(0.3);
    EXPECT_NEAR(label->anchoredPosition.y, 250, 3) << "half way up after half the time";
    f.game().stepSeconds(0.35);
    EXPECT_FALSE(label->activeSelf()) << "the label is gone after 0.6 s";
}

TEST(HudBrokenGlass, FullFromTheHoodFainterFromTheChaseViewsNoneAtTheLowestQuality) {
    struct Case {
        CameraMode mode;
        int quality;
        float peak;  // 0: not shown
    };
    const float chase = InGameController::chaseGlassAlpha;
    // The quality decides whether the glass shows at all, the view how strong it starts: level 0
    // shows none from the hood or from behind, and levels 1 and 2 give the same peak from the
    // hood.
    const Case cases[] = {{CameraMode::HOOD, 2, 1},     {CameraMode::HOOD, 1, 1},
                          {CameraMode::HOOD, 0, 0},     {CameraMode::TOP, 2, chase},
                          {CameraMode::BACK, 1, chase}, {CameraMode::BACK, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "view " << static_cast<int>(c.mode) << ", quality " << c.quality);
        ScreensFixture f;
        RaceData::setQualityLevel(c.quality);
        f.race().start(GameType::ENDLESS);
        CameraController::instance()->currentCameraSettings.mode = c.mode;
        RaceEvents::windscreenCracked.raise(true);
        EXPECT_EQ(f.showing("brokenGlassLeftGO"), c.peak > 0);
        EXPECT_FALSE(f.showing("brokenGlassRightGO"));
        if (c.peak == 0) continue;
        Image* glass = hud()->brokenGlassLeftGO;
        EXPECT_NEAR(glass->material->alpha, c.peak, 1e-6f);
        f.game().stepSeconds(1.5);
        // After 1.5 s the fade has run for 0.5 s, so 1 - 0.5 x 0.5 = 0.75 of the peak is left. The
        // rate follows the peak, so a fainter crack takes as long to go as a full one.
        EXPECT_NEAR(glass->material->alpha, 0.75f * c.peak, 0.03f)
            << "holds for a second, then fades by half of its peak a second";
        // The alpha field and the value the material holds under "_Alpha" must stay equal during
        // the fade.
        EXPECT_NEAR(glass->material->getFloat("_Alpha"), glass->material->alpha, 1e-6f);
        // 1.5 + 1.6 = 3.1 s, past the one-second hold and the two seconds the fade takes to reach
        // 0.
        f.game().stepSeconds(1.6);
        EXPECT_FALSE(f.showing("brokenGlassLeftGO"));
    }
}

TEST(HudWarningPulse, TicksOnceASecondBelowElevenAndTwiceBelowFour) {
    struct Case {
        float clock;
        int ticks;  // clock sounds in 1.9 s
    };
    // The 1.9 s stop short of a tick due at 2 s: one a second gives ticks at 0 and 1 s, two a
    // second at 0, 0.5, 1 and 1.5 s. Each clock stays in its own band meanwhile: 10.5 falls to 8.6
    // and 3.9 to 2.0.
    const Case cases[] = {{10.5f, 2}, {3.9f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        ScreensFixture f;
        f.race().start(GameType::TIME_ATTACK);
        auto& played = f.race().sound()->played;
        // Drops the sounds of the race's start, so only ticks from here on are counted.
        played.clear();
        GameController::timeAttackLeftTime = c.clock;
        f.game().stepSeconds(0.5);
        EXPECT_TRUE(InGameController::isTimeAttackTimerAnimationRunning);
        const Color mid = hud()->timeLeftAmountLabel->color;
        EXPECT_GT(mid.r, 0.95f);
        EXPECT_LT(mid.g, 0.1f) << "the clock turns red half way through a beat";
        f.game().stepSeconds(1.4);
        EXPECT_EQ(std::count(played.begin(), played.end(), AudioType::UI_CLOCK), c.ticks);
        // Time gained back above eleven seconds stops the pulse and the clock is white again.
        GameController::timeAttackLeftTime = 20;
        // One frame is enough for the change, and the colour must be reset along with the flag, or
        // the clock would stay part red.
        f.game().step();
        EXPECT_FALSE(InGameController::isTimeAttackTimerAnimationRunning);
        EXPECT_EQ(hud()->timeLeftAmountLabel->color, (Color{1, 1, 1, 1}));
    }
}

}  // namespace
}  // namespace ks::testing
