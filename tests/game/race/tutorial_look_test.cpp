// The tutorial panels as a player sees them, rendered off-screen over the frozen race: each panel covers
// the middle of the screen with its card, title and button, and the race behind it is dimmed.
#include <gtest/gtest.h>

#include "race/tutorial_controller.h"
#include "tests/game/race/screen_shots.h"

namespace ks::testing {
namespace {

TEST(TutorialLook, EveryPanelStandsOverTheDimmedRace) {
    ScreensFixture f;
    ScreenShots shots(f);
    if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
    RaceData::setQualityLevel(2);
    RaceData::setControlMode(ControlMode::GYRO);
    RaceData::setTutorialsPending(true);
    f.race().load(GameType::ENDLESS, "golf_r4", LaneType::TWOLANES);
    TutorialController* t = TutorialController::instance();
    ASSERT_EQ(t->currentStep, TutorialStep::CONTROLS);
    f.game().stepSeconds(3.2);
    Frame gas = shots.take("tutorial_controls_gas");
    // The card in the middle, its orange title and the lit gas plate; the road's edges dimmed around it.
    EXPECT_LT(gas.brightness(0.0f, 0.0f, 0.12f, 1.0f), 90) << "the race behind the panel is not dimmed";
    EXPECT_GT(gas.accentShare(0.3f, 0.12f, 0.7f, 0.25f), 0.03f) << "no orange title at the top of the card";
    // The gas plate (right) wears the orange frame, the brake plate (left) none.
    EXPECT_GT(gas.accentShare(0.52f, 0.38f, 0.7f, 0.58f), gas.accentShare(0.3f, 0.38f, 0.48f, 0.58f) + 0.05f)
        << "the gas highlight is not lit";
    EXPECT_GT(gas.accentShare(0.42f, 0.68f, 0.58f, 0.76f), 0.2f) << "no next button after 3 s";

    t->buttonGO->simulateClick();
    f.game().stepSeconds(1.0);
    Frame tilt = shots.take("tutorial_controls_tilt");
    EXPECT_LT(tilt.accentShare(0.42f, 0.68f, 0.58f, 0.76f), 0.05f) << "the next button shows before 4 s";
    t->buttonGO->simulateClick();  // hidden: no answer yet
    ASSERT_TRUE(t->isOpen());
    t->closeOpenTutorial();
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 300));

    for (auto [name, open] : {std::pair<const char*, void (TutorialController::*)()>{
                                  "tutorial_highspeed", &TutorialController::displayHighSpeed},
                              {"tutorial_slowmotion", &TutorialController::displaySlowMotion},
                              {"tutorial_nitro", &TutorialController::displayNitro}}) {
        SCOPED_TRACE(name);
        (t->*open)();
        f.game().stepSeconds(0.5);
        Frame card = shots.take(name);
        EXPECT_LT(card.brightness(0.0f, 0.0f, 0.12f, 1.0f), 90) << "the race behind the card is not dimmed";
        EXPECT_GT(card.accentShare(0.3f, 0.15f, 0.7f, 0.3f), 0.03f) << "no orange title on the card";
        t->closeOpenTutorial();
        ASSERT_TRUE(
            f.game().stepUntil([] { return !GameController::instance()->isCountdownRunning(); }, 300));
    }
}

// The race's feedback as a player sees it: the slow-motion tint cools the screen's edges and a near pass
// calls out its chain in the game's orange.
TEST(FeedbackLook, SlowMotionTintsTheEdgesAndANearPassCallsOut) {
    ScreensFixture f;
    ScreenShots shots(f);
    if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
    RaceData::setQualityLevel(2);
    f.race().start(GameType::ENDLESS, "golf_r4", LaneType::TWOLANES);
    f.race().drive(1.0);
    auto blueness = [](const Frame& fr) {
        return fr.average(0.0f, 0.3f, 0.06f, 0.7f,
                          [](const uint8_t* p) { return p[2] - (p[0] + p[1]) / 2.0; });
    };
    const Frame before = shots.take("feedback_before");
    GameController::slowmotionTimeLeft = 1.5f;
    f.race().gc()->slowmotionPressed();
    f.game().stepSeconds(0.4);
    GameController::playerMadeNearPass(1);
    GameController::playerMadeNearPass(1);
    f.game().step();
    const Frame slow = shots.take("feedback_slowmotion_nearpass");
    EXPECT_GT(blueness(slow), blueness(before) + 20) << "the slow-motion tint does not show at the edges";
    EXPECT_GT(slow.accentShare(0.35f, 0.24f, 0.65f, 0.34f), 0.02f)
        << "no near-pass callout under the notices";
}

}  // namespace
}  // namespace ks::testing
