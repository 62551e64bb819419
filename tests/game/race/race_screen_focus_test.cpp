// The race's windows answer the arrows, the d-pad and Return the way the menus do: a step shows the focus
// frame on a button, Return (or a pad's A) presses the framed button instead of the window's main one, and
// while no window is up the arrows only steer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "content/cars/traffic_vehicles.h"
#include "menus/menu_focus.h"
#include "menus/settings_controller.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input_backend.h"
#include "race/tutorial_controller.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

// Drives a race with scripted keys and pad presses, then checks which button the focus frame sits
// on and what a confirm press does. A tap goes into the scripted backend, Input::poll reads it,
// and the game step after that acts on it; the tests then look at MenuFocus, the canvas, the
// controllers' static state and event subscriptions. The backend and that static state are shared
// by the whole process, so two of these races must not live at once, and the destructor takes the
// backend out again.
struct KeyRace {
    ScreensFixture f;
    ScriptedInputBackend* keys = nullptr;
    KeyRace() {
        TrafficVehicles::registerPrefabs();
        auto backend = std::make_unique<ScriptedInputBackend>();
        keys = backend.get();
        Input::setBackend(std::move(backend));
        f.race().start(GameType::ENDLESS);
        f.race().drive(1.0);
    }
    ~KeyRace() {
        Input::setBackend(nullptr);
        Input::reset();
    }
    // Polls before stepping, so a key scripted just before this call is seen by the step in the
    // same frame. The poll gets the game's own frame length, which keeps input time and game time
    // together.
    void frame() {
        Input::poll(static_cast<float>(f.game().frameSeconds()));
        f.game().step();
    }
    // Runs two frames for one tap: the first delivers the press, the second gives whatever it set
    // off a frame to show before the caller looks.
    void tap(Key k) {
        keys->tapKey(k);
        frame();
        frame();
    }
    void tapPad(PadButton b) {
        keys->tapPad(b);
        frame();
        frame();
    }
    bool ranksAsked = false;
    // The handler captures this, so a KeyRace has to stay where it was constructed; a copy or a
    // move would leave it writing to the old object.
    Subscription ranks = InputController::highScoresPressed.subscribe([this] { ranksAsked = true; });
    std::string focused() const {
        Button* b = MenuFocus::instance() ? MenuFocus::instance()->focused() : nullptr;
        return b ? b->name : "";
    }
    /// Steps the focus until it frames `name`, trying each direction in turn; false if it never gets there.
    bool focusOn(const std::string& name) {
        // Checks the name before each tap, so a button that is already framed costs no key press.
        // The order is Down, Right, Up, Left, and twelve taps make three full rounds; i = 5, for
        // example, gives 5 % 4 = 1, a Right. The bound ends the search when the name can't be
        // reached.
        for (int i = 0; i < 12 && focused() != name; ++i)
            tap(i % 4 == 0   ? Key::DownArrow
                : i % 4 == 1 ? Key::RightArrow
                : i % 4 == 2 ? Key::UpArrow
                             : Key::LeftArrow);
        return focused() == name;
    }
};

TEST(RaceScreenFocus, ArrowsFrameAButtonAndReturnPressesItInsteadOfTheMainOne) {
    struct Case {
        const char* name;
        std::function<void(KeyRace&)> open;
        const char* button;  // a button other than the window's main one
        std::function<bool(KeyRace&)> pressed;
        std::function<bool(KeyRace&)> mainPressed;
    };
    const Case cases[] = {
        {"pause: settings, not resume", [](KeyRace& r) { r.f.race().gc()->pauseButtonClicked(); },
         "pauseSettingsButton", [](KeyRace&) { return SettingsController::instance()->isOpen; },
         [](KeyRace& r) { return r.f.race().gc()->isCountdownRunning(); }},
        {"results: ranks, not one more race", [](KeyRace& r) { r.f.race().gc()->displayGameOver(); },
         "highScoresButton", [](KeyRace& r) { return r.ranksAsked; },
         [](KeyRace&) { return GameController::gameStatus == GameStatus::STARTING; }},
        {"continue offer: no thanks, not the ticket",
         [](KeyRace& r) {
             // With a single ticket a wrong press shows up clearly: spending it takes the count
             // from 1 to 0, which is what mainPressed looks for, while declining leaves it at 1.
             RaceData::setTickets(1);
             r.f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
         },
         "cancelButton",
         [](KeyRace&) { return RaceData::tickets() == 1 && GameController::ticketContinueCount == 0; },
         [](KeyRace&) { return RaceData::tickets() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new race for each case, so neither a window left open nor the ranksAsked flag carries
        // over into the next one.
        KeyRace r;
        c.open(r);
        r.frame();
        r.frame();
        EXPECT_FALSE(Canvas::mainKeyFocusShown()) << "a frame showed before any key was pressed";
        ASSERT_TRUE(r.focusOn(c.button))
            << "the arrows never reached " << c.button << ", last on " << r.focused();
        EXPECT_TRUE(Canvas::mainKeyFocusShown());
        r.tap(Key::Return);
        EXPECT_TRUE(c.pressed(r)) << "Return did not press the framed button";
        EXPECT_FALSE(c.mainPressed(r)) << "Return pressed the window's main button as well";
    }
}

TEST(RaceScreenFocus, AWindowOpenedOverTheFramedButtonHidesTheFrameAndReturnPressesNothingBehindIt) {
    KeyRace r;
    r.f.race().gc()->pauseButtonClicked();
    r.frame();
    r.frame();
    ASSERT_TRUE(r.focusOn("pauseSettingsButton"));
    r.tap(Key::Return);
    ASSERT_TRUE(SettingsController::instance()->isOpen);
    r.frame();
    EXPECT_FALSE(Canvas::mainKeyFocusShown()) << "the frame stayed on the pause button behind the settings";
    int pausePresses = 0;
    // Counting starts only after the Return that opened the settings, so that first press is not
    // included and the expected count is 0 rather than 1.
    auto sub = InputController::settingsPressed.subscribe([&] { ++pausePresses; });
    r.tap(Key::Return);
    EXPECT_EQ(pausePresses, 0) << "Return pressed the pause screen's button behind the settings";
}

TEST(RaceScreenFocus, WhileDrivingTheArrowsSteerAndFrameNothing) {
    KeyRace r;
    r.f.race().input()->readKeyboard = true;
    r.keys->keyDown(Key::LeftArrow);
    r.frame();
    r.frame();
    EXPECT_LT(InputController::steeringAngle, 0) << "Left did not steer";
    // Left is released before the pause screen opens, so the focus steps further down start with
    // no arrow held.
    r.keys->keyUp(Key::LeftArrow);
    r.frame();
    EXPECT_EQ(r.focused(), "") << "the HUD's buttons took the focus while driving";
    EXPECT_FALSE(Canvas::mainKeyFocusShown());
    // A frame left on a window that closed is gone when the next one opens.
    r.f.race().gc()->pauseButtonClicked();
    r.frame();
    r.frame();
    ASSERT_TRUE(r.focusOn("pauseHomeButton"));
    // Resumes through the controller instead of a key, so the window closes while the frame is
    // still on pauseHomeButton, which is never pressed.
    r.f.race().gc()->resumeButtonClicked();
    r.frame();
    r.f.race().gc()->pauseButtonClicked();
    r.frame();
    r.frame();
    EXPECT_FALSE(Canvas::mainKeyFocusShown()) << "the old frame came back with the pause screen";
}

TEST(RaceScreenFocus, ATutorialCardsFramedOkAnswersItOnceWithThePadsA) {
    KeyRace r;
    TutorialController* t = TutorialController::instance();
    ASSERT_NE(t, nullptr);
    t->displayHighSpeed();
    r.frame();
    r.frame();
    ASSERT_TRUE(t->isOpen());
    ASSERT_TRUE(r.focusOn("okButton"));
    int answers = 0;
    // Subscribed before the tap, which runs two frames: a second answer in the frame after the
    // press would make the count 2.
    auto sub = TutorialController::highSpeedTutorialEnded.subscribe([&] { ++answers; });
    r.tapPad(PadButton::A);
    EXPECT_FALSE(t->isOpen());
    EXPECT_EQ(answers, 1) << "one press answered the card more than once";
}

}  // namespace
}  // namespace ks::testing
