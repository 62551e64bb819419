// The in-race tutorial as a new player meets it: each panel's pages and timings on real time while the race
// is frozen, the answers that close them, the stored flags, and no freeze without something on screen.
#include "race/tutorial_controller.h"

#include <gtest/gtest.h>

#include "data/data_controller.h"
#include "data/key_bindings.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

bool shown(const Widget* w) { return w && w->activeInHierarchy(); }

// A race on a fresh profile steered by tilting: the controls panel opens before the countdown.
struct TiltRace {
    RaceFixture race;
    TiltRace() {
        RaceData::setControlMode(ControlMode::GYRO);
        RaceData::setTutorialsPending(true);
        race.load(GameType::ENDLESS);
    }
    TutorialController& tutorial() { return *TutorialController::instance(); }
    /// Real time passes in frames of 1/60 s; the race stays frozen behind the panel.
    void wait(double seconds) { race.game().stepSeconds(seconds); }
};

TEST(TutorialController, ControlsPagesFollowRealTimeWhileTheRaceIsFrozen) {
    TiltRace r;
    TutorialController& t = r.tutorial();
    ASSERT_EQ(t.currentStep, TutorialStep::CONTROLS) << "a first tilt race opens with the controls panel";
    ASSERT_TRUE(shown(t.controlsGO));
    const float raceClock = Time::time();

    // Page 1: the gas highlight first, the brake's after 1.5 s, the next button only after 3 s.
    struct Moment {
        double at;  // real seconds after the page opened
        bool gasLit, buttonShown;
    };
    const Moment page1[] = {
        {0.5, true, false}, {1.6, false, false}, {2.9, false, false}, {3.1, true, true}, {4.6, false, true}};
    double now = 0;
    for (const Moment& m : page1) {
        r.wait(m.at - now);
        now = m.at;
        SCOPED_TRACE("page 1 at " + std::to_string(m.at) + " s");
        EXPECT_FLOAT_EQ(Time::timeScale(), 0);
        EXPECT_EQ(shown(t.gasBGGO), m.gasLit);
        EXPECT_EQ(shown(t.brakeBGGO), !m.gasLit);
        EXPECT_NEAR(t.gasLabel->alpha, m.gasLit ? 1.0f : 128 / 255.0f, 1e-4f);
        EXPECT_NEAR(t.brakeLabel->alpha, m.gasLit ? 128 / 255.0f : 1.0f, 1e-4f);
        EXPECT_EQ(shown(t.buttonGO), m.buttonShown);
    }
    EXPECT_EQ(Time::time(), raceClock) << "the race's clock ran behind the tutorial";

    // Escape turns the page like the next button; nothing of page 1 comes back on page 2.
    t.closeOpenTutorial();
    ASSERT_EQ(t.tutorialStep, 2);
    EXPECT_EQ(t.descriptionLabel->term(), "steerbyrotation");
    struct Tilt {
        double at;
        float phoneDegrees, carX;
        bool buttonShown;
    };
    const Tilt page2[] = {{1.0, -10, 100, false},
                          {2.0, 0, 0, false},
                          {3.0, 10, -100, false},
                          {3.9, 1.56f, -15.6f, false},
                          {4.05, -0.79f, 7.9f, true}};
    now = 0;
    for (const Tilt& m : page2) {
        r.wait(m.at - now);
        now = m.at;
        SCOPED_TRACE("page 2 at " + std::to_string(m.at) + " s");
        EXPECT_NEAR(t.phoneTransform->rotation, m.phoneDegrees, 0.3f);
        EXPECT_NEAR(t.carIconGO->anchoredPosition.x, m.carX, 3.0f);
        EXPECT_FLOAT_EQ(t.carIconGO->anchoredPosition.y, -40);
        EXPECT_EQ(shown(t.buttonGO), m.buttonShown);
        EXPECT_FALSE(shown(t.gasBGGO) || shown(t.brakeBGGO) || shown(t.gasLabelGO) || shown(t.brakeLabelGO))
            << "page 1's highlights showed on page 2";
    }

    // The next button ends the panel: the flag is stored, the race thaws and counts down.
    t.buttonGO->simulateClick();
    EXPECT_FALSE(t.isOpen());
    EXPECT_FALSE(shown(t.containerGO));
    EXPECT_FALSE(DataController::instance().shouldDisplayTutorialForControls());
    EXPECT_TRUE(GameController::instance()->isCountdownRunning());
    EXPECT_TRUE(
        r.race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 300));
}

// A race on a profile that has seen the controls: cards open as the race controller asks for them.
struct CardRace {
    RaceFixture race;
    explicit CardRace(bool pending = true) {
        RaceData::setControlMode(ControlMode::BUTTONS);
        RaceData::setTutorialsPending(pending);
        race.start(GameType::ENDLESS);
    }
    TutorialController& tutorial() { return *TutorialController::instance(); }
    void speedTo(float kmh) {
        race.car()->currentSpeed = kmh;
        race.game().step();
    }
    bool countdownToGo() {
        return race.game().stepUntil(
            [] { return !GameController::instance()->isCountdownRunning() && Time::timeScale() > 0; }, 300);
    }
};

TEST(TutorialController, EachCardClosesOnItsAnswerStoresItsFlagAndCountsDown) {
    struct Case {
        const char* what;
        TutorialStep step;
        std::function<void(CardRace&)> open;
        std::function<void()> answer;
        std::function<bool()> flag;
        float timeScaleAfterGo;
    };
    DataController* profile = nullptr;
    const Case cases[] = {
        {"high speed, its OK button", TutorialStep::HIGHSPEED, [](CardRace& r) { r.speedTo(101); },
         [] { TutorialController::instance()->highSpeedGO->findAs<Button>("okButton")->simulateClick(); },
         [&] { return profile->shouldDisplayTutorialForHighSpeed(); }, 1},
        {"high speed, answered by the slow-motion control", TutorialStep::HIGHSPEED,
         [](CardRace& r) { r.speedTo(101); }, [] { InputController::instance()->slowmotionClicked(); },
         [&] { return profile->shouldDisplayTutorialForHighSpeed(); }, 0.25f},
        {"slow motion, its control switches it on", TutorialStep::SLOWMOTION,
         [](CardRace& r) {
             GameController::willDisplayTutorialForHighSpeed = false;
             r.speedTo(121);
         },
         [] { InputController::instance()->slowmotionClicked(); },
         [&] { return profile->shouldDisplayTutorialForSlowMotion(); }, 0.25f},
        {"slow motion, Escape", TutorialStep::SLOWMOTION,
         [](CardRace& r) {
             GameController::willDisplayTutorialForHighSpeed = false;
             r.speedTo(121);
         },
         [] { TutorialController::instance()->closeOpenTutorial(); },
         [&] { return profile->shouldDisplayTutorialForSlowMotion(); }, 1},
        {"nitro, its control turns nitro on", TutorialStep::NITRO,
         [](CardRace&) { GameController::playerMadeNearPass(1); },
         [] { InputController::nitroPressed.raise(); },
         [&] { return profile->shouldDisplayTutorialForNitro(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardRace r;
        profile = &DataController::instance();
        c.open(r);
        TutorialController& t = r.tutorial();
        ASSERT_EQ(t.currentStep, c.step);
        EXPECT_FLOAT_EQ(Time::timeScale(), 0);
        const float raceClock = Time::time();
        r.race.game().stepSeconds(2.0);
        EXPECT_EQ(Time::time(), raceClock) << "the race ran on behind the open card";
        EXPECT_TRUE(c.flag()) << "stored before the player answered";
        c.answer();
        EXPECT_FALSE(t.isOpen());
        EXPECT_FALSE(c.flag()) << "the card would show again on the next race";
        EXPECT_FALSE(shown(t.containerGO));
        ASSERT_TRUE(r.countdownToGo());
        EXPECT_FLOAT_EQ(Time::timeScale(), c.timeScaleAfterGo);
        if (c.step == TutorialStep::NITRO) {
            EXPECT_TRUE(GameController::isNitroActive);
        }
    }
}

TEST(TutorialController, ACardAnsweredOnceNeverShowsOnTheNextRaceOfTheProfile) {
    RaceFixture race;
    RaceData::setControlMode(ControlMode::BUTTONS);
    RaceData::setTutorialsPending(true);
    race.start(GameType::ENDLESS);
    race.car()->currentSpeed = 101;
    race.game().step();
    TutorialController* t = TutorialController::instance();
    ASSERT_EQ(t->currentStep, TutorialStep::HIGHSPEED);
    t->closeOpenTutorial();
    ASSERT_TRUE(race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 300));

    // The same profile races again: the high-speed card is not armed, passing 100 freezes nothing.
    race.load(GameType::ENDLESS);
    ASSERT_TRUE(race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 400));
    EXPECT_FALSE(GameController::willDisplayTutorialForHighSpeed);
    race.car()->currentSpeed = 101;
    race.game().step(5);
    EXPECT_FALSE(TutorialController::instance()->isOpen());
    EXPECT_GT(Time::timeScale(), 0);
}

TEST(TutorialController, TwoCardsDueInOneFrameShowOneAtATime) {
    CardRace r;
    // A near pass in the very frame the car passes 100.
    r.race.car()->currentSpeed = 101;
    GameController::playerMadeNearPass(1);
    r.race.game().step();
    TutorialController& t = r.tutorial();
    ASSERT_TRUE(t.isOpen());
    const TutorialStep first = t.currentStep;
    EXPECT_TRUE(t.hasQueuedPanel());
    int panelsShown = 0;
    for (Widget* w : {t.highSpeedGO, t.nitroGO, t.slowMotionGO, t.controlsGO}) panelsShown += shown(w);
    EXPECT_EQ(panelsShown, 1);

    t.closeOpenTutorial();
    // The countdown after the first card runs with nothing else on screen.
    ASSERT_TRUE(GameController::instance()->isCountdownRunning());
    while (GameController::instance()->isCountdownRunning()) {
        EXPECT_FALSE(t.isOpen()) << "the second card opened over the first one's countdown";
        r.race.game().step();
    }
    r.race.game().step(2);
    ASSERT_TRUE(t.isOpen()) << "the held card never showed";
    EXPECT_NE(t.currentStep, first);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    t.closeOpenTutorial();
    EXPECT_TRUE(r.countdownToGo());
    EXPECT_FALSE(t.hasQueuedPanel());
}

// Whatever the race freezes for, the player sees why: a tutorial panel, the countdown, the pause screen.
// Two races of a fresh profile steered by tilting: the first opens with the controls panel (and arms no
// other card), the second brings the slow-motion and nitro cards; the high-speed card shares the controls'
// stored flag, so neither comes back.
TEST(TutorialController, AFreshProfileNeverFreezesWithNothingOnScreen) {
    RaceFixture race;
    RaceData::setTutorialsPending(true);  // as on a fresh profile
    RaceData::setControlMode(ControlMode::GYRO);
    std::vector<TutorialStep> answered;
    int unexplained = 0;
    for (int raceNumber = 0; raceNumber < 2; ++raceNumber) {
        race.load(GameType::ENDLESS);
        double openFor = 0;
        for (int i = 0; i < 60 * 30; ++i) {
            InputController::isGasPressed = true;
            if (i % 150 == 0) GameController::playerMadeNearPass(1);
            race.game().step();
            TutorialController* t = TutorialController::instance();
            const bool panelShown = t->isOpen() && shown(t->containerGO);
            const bool countdown = GameController::instance()->isCountdownRunning();
            if (Time::timeScale() == 0 && !panelShown && !countdown && !PauseController::isOpen)
                ++unexplained;
            // The player reads each page for 2 s, then answers it.
            openFor = t->isOpen() ? openFor + 1.0 / 60 : 0;
            if (openFor >= 2) {
                answered.push_back(t->currentStep);
                t->closeOpenTutorial();
                openFor = 0;
            }
        }
    }
    EXPECT_EQ(unexplained, 0) << "frames frozen with no panel, countdown or pause screen";
    EXPECT_EQ(answered, (std::vector<TutorialStep>{TutorialStep::CONTROLS, TutorialStep::CONTROLS,
                                                   TutorialStep::NITRO, TutorialStep::SLOWMOTION}));
    DataController& profile = DataController::instance();
    EXPECT_FALSE(profile.shouldDisplayTutorialForControls() || profile.shouldDisplayTutorialForHighSpeed() ||
                 profile.shouldDisplayTutorialForSlowMotion() || profile.shouldDisplayTutorialForNitro());
}

// The panels name the keys and pad buttons the player bound, not the ones the game started with.
TEST(TutorialController, PanelsNameTheKeysAndButtonsBoundNow) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    KeyBindings::bind(RaceAction::SLOW_MOTION, Key::B);
    KeyBindings::bindPad(RaceAction::SLOW_MOTION, PadButton::X);
    TutorialController* t = TutorialController::instance();
    t->displaySlowMotion();
    const std::string keys = t->slowMotionGO->findAs<Text>("keysLabel")->text;
    EXPECT_NE(keys.find("B,"), std::string::npos) << keys;
    EXPECT_NE(keys.find(" X"), std::string::npos) << keys;
    EXPECT_EQ(keys.find("{"), std::string::npos) << "a placeholder left in: " << keys;
    t->slowMotionButtonClicked();
    KeyBindings::resetToDefaults();
}

}  // namespace
}  // namespace ks::testing

namespace ks::testing {
namespace {

// The race sound hears a card through the race's events: the engine falls quiet behind it and comes back
// when the card is answered.
TEST(TutorialController, ACardQuietsTheEngineUntilItIsAnswered) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(0.5);
    ASSERT_FALSE(race.sound()->engineFadedOut);
    TutorialController::instance()->displayHighSpeed();
    EXPECT_EQ(TutorialController::instance()->currentStep, TutorialStep::HIGHSPEED);
    EXPECT_TRUE(race.sound()->engineFadedOut);
    TutorialController::instance()->highSpeedButtonClicked();
    EXPECT_FALSE(race.sound()->engineFadedOut);
}

}  // namespace
}  // namespace ks::testing
