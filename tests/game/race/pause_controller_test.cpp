// The pause screen: the race's values at the moment it paused, the opposite-lane row only on the two-way
// road, and its buttons.
#include <gtest/gtest.h>

#include "menus/settings_controller.h"
#include "platform/engine/format.h"
#include "platform/l10n/localization.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

TEST(PauseScreen, ShowsTheValuesFixedWhenTheRacePaused) {
    struct Case {
        LaneType lanes;
        float score, highSpeed, wrongLane;
        int nearPasses;
        const char *scoreText, *highSpeedText, *wrongLaneText;
        bool wrongLaneRow;
        int quality;  // below 2 the HUD refreshes only five times a second while racing
    };
    const Case cases[] = {
        {LaneType::TWOLANES, 1234567.4f, 12.25f, 3.5f, 17, "1,234,567", "12.3", "3.5", true, 0},
        {LaneType::FOURLANES, 999.9f, 0, 0, 0, "999", "0.0", "0.0", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scoreText);
        ScreensFixture f;
        RaceData::setQualityLevel(c.quality);
        f.race().start(GameType::ENDLESS, "golf_r4", c.lanes);
        f.race().drive(2.0);
        f.race().car()->setEnabled(false);
        GameController::selfScore = c.score;
        GameController::finalNearPassCount = c.nearPasses;
        GameController::finalHighspeedDuration = c.highSpeed;
        GameController::finalWrongLaneDuration = c.wrongLane;
        const float km = f.race().car()->getDistance();
        f.race().gc()->pauseButtonClicked();
        ASSERT_TRUE(PauseController::isOpen);
        EXPECT_TRUE(f.showing("resumeButton"));
        EXPECT_FLOAT_EQ(Time::timeScale(), 0);
        EXPECT_EQ(f.text("pauseScorePointsLabel")->text, c.scoreText);
        EXPECT_EQ(f.text("pauseDistancePointsLabel")->text, format0_00(km) + " KM");
        // The HUD behind the pause screen reads the same score and distance, at every quality level.
        f.game().step();
        EXPECT_EQ(f.text("scoreLeftText")->text, c.scoreText) << "the HUD and the pause screen disagree";
        EXPECT_EQ(f.text("distanceAmountLabel")->text, format0_00(km));
        EXPECT_EQ(f.text("pauseNearpassPointsLabel")->text, std::to_string(c.nearPasses));
        EXPECT_EQ(f.text("pauseHighspeedPointsLabel")->text,
                  std::string(c.highSpeedText) + " " + tr("seconds"));
        EXPECT_EQ(f.text("pauseWronglanePointsLabel")->text,
                  std::string(c.wrongLaneText) + " " + tr("seconds"));
        EXPECT_EQ(f.showing("pauseWronglaneRow"), c.wrongLaneRow);
        // The values stay those of the pause, whatever the race state does behind the screen.
        GameController::selfScore += 5000;
        f.game().stepSeconds(0.5);
        EXPECT_EQ(f.text("pauseScorePointsLabel")->text, c.scoreText);
    }
}

TEST(PauseScreen, ResumeCountsDownAndRestartAsksFirst) {
    ScreensFixture f;
    f.race().start(GameType::ENDLESS);
    f.race().drive(1.0);
    f.race().gc()->pauseButtonClicked();
    f.press("resumeButton");
    EXPECT_FALSE(f.showing("pause"));
    EXPECT_FALSE(PauseController::isOpen);
    EXPECT_EQ(GameController::gameStatus, GameStatus::PAUSED) << "paused until the countdown says GO";
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));

    f.race().gc()->pauseButtonClicked();
    f.press("pauseRestartButton");
    f.game().step();
    EXPECT_TRUE(PopupController::instance()->isOpen()) << "a restart from the pause screen asks first";
    EXPECT_TRUE(PauseController::isOpen);
    f.press("pauseSettingsButton");
    f.game().step();  // the window opens one frame after it is asked to
    EXPECT_TRUE(SettingsController::instance()->isOpen);
}

}  // namespace
}  // namespace ks::testing
