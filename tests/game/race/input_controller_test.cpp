// The keyboard mapping of the race: keys played through the scripted input backend, as a desktop player
// would press them, and what the race controller and the car make of them.
#include <gtest/gtest.h>

#include <cmath>

#include "data/data_controller.h"
#include "platform/input/scripted_input_backend.h"
#include "platform/ui/image.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

// Plays keys into a running race through a scripted input backend and checks the steering angle,
// the gas and brake flags, the button events and the car's movement. In the full path, each engine
// frame polls Input, the input controller reads the keys, and the race controller and the car act
// on them, so a key change shows only after the game is stepped. Tests of a single rule skip that
// path: they set the controller's fields by hand and call its methods directly. Much of this state
// is static, and each test builds its own race.
struct KeyboardRace : RaceFixture {
    ScriptedInputBackend* keys = nullptr;
    // Input takes ownership of the backend, and the plain pointer kept here is good only until the
    // backend is replaced. The poll is given unscaled time, which goes on while the time scale is
    // 0 behind the pause screen.
    KeyboardRace() {
        auto backend = std::make_unique<ScriptedInputBackend>();
        keys = backend.get();
        Input::setBackend(std::move(backend));
        game().engine().hooks().pollInput = [] { Input::poll(Time::unscaledDeltaTime()); };
    }
    // Runs before the base fixture is torn down and takes the backend out of Input, so that no
    // later test reads this one's keys. The key pointer must not be used after this.
    ~KeyboardRace() { Input::setBackend(nullptr); }
    // The keyboard is switched on only after the start. Tests that need the countdown call load()
    // instead and set readKeyboard themselves.
    void begin(GameType type) {
        start(type);
        input()->readKeyboard = true;
    }
};

TEST(InputController, ArrowKeysSteerAndTheWheelSpringsBack) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    struct Step {
        Key key;
        bool down;
        double seconds;
        float steering;
    };
    // The rows run in order, each from the angle the last one left. 0.4 s is longer than the way
    // from centre to lock takes, so the exact 1, 0 and -1 also show that the angle stops there and
    // does not run on.
    const Step steps[] = {
        {Key::RightArrow, true, 0.4, 1},   // full lock within a third of a second
        {Key::RightArrow, false, 0.4, 0},  // and back to the centre as quickly
        {Key::LeftArrow, true, 0.4, -1},
        {Key::LeftArrow, false, 0.4, 0},
    };
    for (const Step& s : steps) {
        if (s.down)
            race.keys->keyDown(s.key);
        else
            race.keys->keyUp(s.key);
        race.game().stepSeconds(s.seconds);
        EXPECT_FLOAT_EQ(InputController::steeringAngle, s.steering);
    }
    // A steering angle alone does not prove that the car turns, so its own x is compared after a
    // second of holding right.
    const float x0 = race.car()->transform().position().x;
    race.keys->keyDown(Key::RightArrow);
    race.game().stepSeconds(1.0);
    EXPECT_GT(race.car()->transform().position().x, x0 + 0.5f) << "holding right did not move the car right";
}

// All keys are tried in one race, so the order matters: gas, brake and nitro are each let go
// before the next key is tried, and Escape comes last because it stops the race.
TEST(InputController, KeysDriveBrakeSlowMotionNitroAndPause) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    // A fresh profile accelerates by hand: up (or the pad's stick or right trigger) is the gas.
    race.keys->keyDown(Key::UpArrow);
    race.game().stepSeconds(2.0);
    EXPECT_TRUE(InputController::isGasPressed);
    EXPECT_GT(race.car()->currentSpeed, 40);
    race.keys->keyUp(Key::UpArrow);

    race.keys->keyDown(Key::DownArrow);
    race.game().stepSeconds(0.2);
    EXPECT_TRUE(InputController::isBrakePressed);
    EXPECT_TRUE(race.car()->brakeLightsOn);
    race.keys->keyUp(Key::DownArrow);
    race.game().stepSeconds(0.4);
    EXPECT_FALSE(InputController::isBrakePressed);

    // Space is a toggle: the first tap switches slow motion on, the second off. Each tap needs a
    // frame of its own to be read.
    race.keys->tapKey(Key::Space);
    race.game().step();
    EXPECT_TRUE(GameController::isSlowMotionActive);
    race.keys->tapKey(Key::Space);
    race.game().step();
    EXPECT_FALSE(GameController::isSlowMotionActive);

    // Gives the car a reserve, so that the key has something to burn. Unlike slow motion, nitro
    // runs only while its key is held.
    GameController::nitroTimeLeft = 3;
    race.keys->keyDown(Key::LeftShift);
    race.game().step();
    EXPECT_TRUE(GameController::isNitroActive);
    race.keys->keyUp(Key::LeftShift);
    race.game().step(2);
    EXPECT_FALSE(GameController::isNitroActive);
    EXPECT_FALSE(GameController::isNitroDown);

    race.keys->tapKey(Key::Escape);
    race.game().step();
    EXPECT_EQ(GameController::gameStatus, GameStatus::PAUSED);
    race.keys->tapKey(Key::Space);  // slow motion cannot be switched on behind the pause screen
    race.game().step();
    EXPECT_FALSE(GameController::isSlowMotionActive);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    // The second Escape closes the pause screen at once, but the race runs again only after the
    // resume countdown, hence the wait below.
    race.keys->tapKey(Key::Escape);
    race.game().step();
    EXPECT_FALSE(PauseController::isOpen);
    ASSERT_TRUE(race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
}

TEST(InputController, EscapeDuringTheCountdownDoesNotPause) {
    KeyboardRace race;
    // Loaded rather than begun, so that the race is still counting down when Escape is tapped.
    race.load(GameType::ENDLESS);
    race.input()->readKeyboard = true;
    race.game().stepSeconds(0.5);
    race.keys->tapKey(Key::Escape);
    race.game().step();
    EXPECT_NE(GameController::gameStatus, GameStatus::PAUSED);
}

}  // namespace
}  // namespace ks::testing

// ---- the schemes' steering, one frame at a time ----------------------------------------------------------

namespace ks::testing {
namespace {

// Calls updateSteering() with a chosen frame time instead of stepping the game, so each row checks
// the arithmetic of one scheme over exactly one frame.
TEST(InputController, EachSchemeSteersOneFrameAsItShould) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    InputController* in = race.input();
    using CM = ControlMode;
    using AM = AccelerationMode;
    // The start angle holds before the frame and the expected angle after it, both from -1 (full
    // left) to 1 (full right). The frame time is in seconds.
    struct Case {
        const char* what;
        CM mode;
        AM acceleration;
        float sensitivity, startAngle;
        Vec3 tilt;
        Vec2 stick;
        bool wheelHeld, leftHeld, rightHeld;
        float dt;
        float angle;
        bool gas, brake;
    };
    // Tilt times sensitivity is cut to the range: 0.1 x 6 = 0.6, 0.2 x 6 = 1.2 gives 1. A released
    // wheel goes 0.5 - 5 x 0.05 = 0.25, but from 0.1 it stops at 0 instead of crossing the centre.
    // Buttons go in at 12 a second and back at 20: 12 / 24 = 0.5, 0.9 + 0.5 is cut to 1, 1 - 20 /
    // 40 = 0.5. Every AUTO row ends with the gas on, even while the stick brakes; a MANUEL row has
    // it only with the stick forward.
    const Case cases[] = {
        {"tilt 0.1 g at sensitivity 6",
         CM::GYRO,
         AM::AUTO,
         6,
         0,
         {0.1f, -1, 0},
         {},
         false,
         false,
         false,
         1 / 60.f,
         0.6f,
         true,
         false},
        {"tilt 0.2 g is full lock",
         CM::GYRO,
         AM::AUTO,
         6,
         0,
         {0.2f, -1, 0},
         {},
         false,
         false,
         false,
         1 / 60.f,
         1,
         true,
         false},
        {"tilt left past the lock",
         CM::GYRO,
         AM::MANUEL,
         6,
         0,
         {-0.5f, -1, 0},
         {},
         false,
         false,
         false,
         1 / 60.f,
         -1,
         false,
         false},
        {"released wheel returns 5 a second",
         CM::STEERING_WHEEL,
         AM::AUTO,
         6,
         0.5f,
         {},
         {},
         false,
         false,
         false,
         0.05f,
         0.25f,
         true,
         false},
        {"released wheel stops at the centre",
         CM::STEERING_WHEEL,
         AM::MANUEL,
         6,
         0.1f,
         {},
         {},
         false,
         false,
         false,
         0.05f,
         0,
         false,
         false},
        {"held wheel stays",
         CM::STEERING_WHEEL,
         AM::AUTO,
         6,
         0.5f,
         {},
         {},
         true,
         false,
         false,
         0.05f,
         0.5f,
         true,
         false},
        {"left button half way in 1/24 s",
         CM::BUTTONS,
         AM::AUTO,
         6,
         0,
         {},
         {},
         false,
         true,
         false,
         1 / 24.f,
         -0.5f,
         true,
         false},
        {"left button full lock in 1/12 s",
         CM::BUTTONS,
         AM::AUTO,
         6,
         0,
         {},
         {},
         false,
         true,
         false,
         1 / 12.f,
         -1,
         true,
         false},
        {"both buttons steer left",
         CM::BUTTONS,
         AM::AUTO,
         6,
         0,
         {},
         {},
         false,
         true,
         true,
         1 / 24.f,
         -0.5f,
         true,
         false},
        {"right button stops at full lock",
         CM::BUTTONS,
         AM::MANUEL,
         6,
         0.9f,
         {},
         {},
         false,
         false,
         true,
         1 / 24.f,
         1,
         false,
         false},
        {"released buttons return 20 a second",
         CM::BUTTONS,
         AM::AUTO,
         6,
         1,
         {},
         {},
         false,
         false,
         false,
         1 / 40.f,
         0.5f,
         true,
         false},
        {"released buttons centre in 1/20 s",
         CM::BUTTONS,
         AM::AUTO,
         6,
         1,
         {},
         {},
         false,
         false,
         false,
         1 / 20.f,
         0,
         true,
         false},
        {"stick right",
         CM::JOYSTICK,
         AM::AUTO,
         6,
         0,
         {},
         {1, 0},
         false,
         false,
         false,
         1 / 60.f,
         1,
         true,
         false},
        {"stick back brakes and the auto gas stays",
         CM::JOYSTICK,
         AM::AUTO,
         6,
         0,
         {},
         {0, -1},
         false,
         false,
         false,
         1 / 60.f,
         0,
         true,
         true},
        {"stick forward is the manual gas",
         CM::JOYSTICK,
         AM::MANUEL,
         6,
         0,
         {},
         {0, 1},
         false,
         false,
         false,
         1 / 60.f,
         0,
         true,
         false},
        {"stick at rest: no manual gas",
         CM::JOYSTICK,
         AM::MANUEL,
         6,
         0,
         {},
         {0, 0},
         false,
         false,
         false,
         1 / 60.f,
         0,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from empty input; otherwise the tilt or stick of the row before could
        // carry over.
        Input::reset();
        if (c.mode == CM::GYRO) race.keys->setTilt(c.tilt);
        race.keys->setStick(c.stick);
        // Takes in the new tilt and stick without letting any time pass.
        Input::poll(0);
        in->controlMode = c.mode;
        in->accelerationMode = c.acceleration;
        in->sensitivity = c.sensitivity;
        InputController::steeringAngle = c.startAngle;
        // Both flags start off, so one that is on afterwards was set by this very frame.
        InputController::isGasPressed = InputController::isBrakePressed = false;
        // The held flags are set directly, in place of fingers on the on-screen wheel and buttons.
        InputController::isSteerPressed = c.wheelHeld;
        InputController::isSteerLeftPressed = c.leftHeld;
        InputController::isSteerRightPressed = c.rightHeld;
        in->updateSteering(c.dt);
        EXPECT_NEAR(InputController::steeringAngle, c.angle, 1e-5f);
        EXPECT_EQ(InputController::isGasPressed, c.gas);
        EXPECT_EQ(InputController::isBrakePressed, c.brake);
    }
}

// A drag adds to the angle by the share of the screen width it covers: a fortieth adds 0.5, a
// twentieth 1.
TEST(InputController, WheelDragAcrossATwentiethOfTheScreenIsFullLock) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    InputController::steeringAngle = 0;
    PointerEvent drag;
    // The cast comes before the division, so the result keeps its fraction whatever the screen
    // width.
    drag.delta = {static_cast<float>(Input::screenWidth()) / 40, 0};
    race.input()->steerDragged(drag);
    EXPECT_NEAR(InputController::steeringAngle, 0.5f, 1e-5f);
    // Three drags would add up to 1.5; the angle is held at 1.
    race.input()->steerDragged(drag);
    race.input()->steerDragged(drag);
    EXPECT_FLOAT_EQ(InputController::steeringAngle, 1);
    // The wheel graphic turns against the steering, 60 degrees at full lock.
    race.input()->controlMode = ControlMode::STEERING_WHEEL;
    // The wheel must count as held. A released one springs back at 5 a second, so this one frame
    // would leave 1 - 5 / 60 = 0.917 and a rotation of about -55.
    InputController::isSteerPressed = true;
    race.input()->updateSteering(1 / 60.f);
    EXPECT_FLOAT_EQ(race.input()->steeringWheelTransform->rotation, -60);
}

TEST(InputController, SlowMotionCountsOnlyWhileRacingWithTimeRunning) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    TutorialController* tutorial = TutorialController::instance();
    ASSERT_NE(tutorial, nullptr);
    struct Case {
        const char* what;
        GameType type;
        GameStatus status;
        float timeScale;
        TutorialStep tutorialStep;
        bool allowed;
    };
    // The rule behind the rows: not in multiplayer, and otherwise only while INGAME, with time
    // either running or stopped by one of the three tutorial pages that the press answers. A time
    // scale of 0.25 counts as running, or slow motion could not be switched off again.
    const Case cases[] = {
        {"racing", GameType::ENDLESS, GameStatus::INGAME, 1, TutorialStep::NONE, true},
        {"already in slow motion (to switch it off)", GameType::TIME_ATTACK, GameStatus::INGAME, 0.25f,
         TutorialStep::NONE, true},
        {"paused", GameType::ENDLESS, GameStatus::PAUSED, 0, TutorialStep::NONE, false},
        {"countdown", GameType::ENDLESS, GameStatus::STARTING, 1, TutorialStep::NONE, false},
        {"results", GameType::ENDLESS, GameStatus::GAMEOVER, 1, TutorialStep::NONE, false},
        {"time stopped behind the high-speed card, which the press answers", GameType::ENDLESS,
         GameStatus::INGAME, 0, TutorialStep::HIGHSPEED, true},
        {"time stopped behind the nitro card, which the press answers", GameType::ENDLESS, GameStatus::INGAME,
         0, TutorialStep::NITRO, true},
        {"time stopped behind the controls panel", GameType::ENDLESS, GameStatus::STARTING, 0,
         TutorialStep::CONTROLS, false},
        {"the slow-motion page asks for it", GameType::ENDLESS, GameStatus::INGAME, 0,
         TutorialStep::SLOWMOTION, true},
        {"multiplayer race", GameType::MULTIPLAYER, GameStatus::INGAME, 1, TutorialStep::NONE, false},
        {"multiplayer, even with the page open", GameType::MULTIPLAYER, GameStatus::INGAME, 0,
         TutorialStep::SLOWMOTION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The inputs of the rule are written directly and no frame runs between the rows, so the
        // game has no chance to change them before the check.
        RaceData::setGameType(c.type);
        GameController::gameStatus = c.status;
        Time::setTimeScale(c.timeScale);
        tutorial->currentStep = c.tutorialStep;
        EXPECT_EQ(InputController::slowMotionAllowed(), c.allowed);
        int raised = 0;
        // Declared after the counter its callback writes to, so it is destroyed first. Each row
        // counts from 0 with its own subscription.
        Subscription count = InputController::slowmotionPressed.subscribe([&] { ++raised; });
        race.input()->slowmotionClicked();  // the on-screen gauge obeys the same rule as Space
        EXPECT_EQ(raised, c.allowed ? 1 : 0);
    }
}

TEST(InputController, SpaceDuringTheCountdownLeavesTimeAlone) {
    KeyboardRace race;
    race.load(GameType::ENDLESS);
    race.input()->readKeyboard = true;
    race.game().step(10);
    // Makes sure the countdown is still on. In a running race Space would be allowed, and the
    // checks below would fail for another reason.
    ASSERT_EQ(GameController::gameStatus, GameStatus::STARTING);
    race.keys->tapKey(Key::Space);
    race.game().step();
    EXPECT_FALSE(GameController::isSlowMotionActive);
    // The first countdown runs at normal speed, unlike the resume countdown, which holds the time
    // scale at 0.
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

TEST(InputController, GaugesFillFromTheReserves) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    InputController* in = race.input();
    ASSERT_NE(in->currentMapping, nullptr);
    Image* slow = in->currentMapping->slowMotionFGImage;
    Image* nitro = in->currentMapping->nitroFGImage;
    ASSERT_TRUE(slow && nitro);
    // Adds up the differences in red, green and blue; alpha is left out.
    auto same = [](Color a, Color b) {
        return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 1e-4f;
    };
    struct Case {
        float slowLeft, nitroLeft;
        float slowFill, nitroFill;
        Color slowColor, nitroColor;
    };
    // One set of three colours serves both gauges, nitro included.
    const Color E = in->slowMotionEmptyColor, H = in->slowMotionHalfColor, F = in->slowMotionFullColor;
    // A full reserve fills 0.778 of the image, and less fills its share of that: 0.75 of 1.5 s
    // gives 0.5 x 0.778 = 0.389. Nitro is measured against 8 s, so 2 s gives 0.25 x 0.778 =
    // 0.1945, while 40 s would give 3.89 and is cut to 1. The colour is the half colour at a share
    // of 0.5 and is mixed below it: a share of 0.25 lies half way between empty and half.
    const Case cases[] = {
        {1.5f, 4, 0.778f, 0.389f, F, H},  // 4 s of nitro: 38.9 % in the half colour
        {0.75f, 8, 0.389f, 0.778f, H, F},
        {0, 0, 0, 0, E, E},
        {1.5f, 40, 0.778f, 1, F, F},  // a reserve past 8 s fills the whole gauge
        {0.375f, 2, 0.1945f, 0.1945f, lerp(E, H, 0.5f), lerp(E, H, 0.5f)},
    };
    for (const Case& c : cases) {
        // The slow-motion fill is a share of this total, so it is fixed before each update.
        GameController::slowmotionTotalTime = 1.5f;
        GameController::slowmotionTimeLeft = c.slowLeft;
        GameController::nitroTimeLeft = c.nitroLeft;
        in->updateGauges();
        EXPECT_NEAR(slow->fillAmount, c.slowFill, 1e-4f);
        EXPECT_NEAR(nitro->fillAmount, c.nitroFill, 1e-4f);
        EXPECT_TRUE(same(slow->color, c.slowColor)) << "slow motion " << c.slowLeft;
        EXPECT_TRUE(same(nitro->color, c.nitroColor)) << "nitro " << c.nitroLeft;
    }
}

// pauseClicked() raises its event only if the car is not wrecked and the pause button shows. The
// three calls try a wrecked car, a normal one, and then the button that the accepted press has
// hidden.
TEST(InputController, PauseIsIgnoredWhileTheCarIsWrecked) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    int pauses = 0;
    Subscription count = InputController::pausePressed.subscribe([&] { ++pauses; });
    race.car()->carStatus = CarStatus::CRASHED;
    race.input()->pauseClicked();
    EXPECT_EQ(pauses, 0);
    race.car()->carStatus = CarStatus::NORMAL;
    race.input()->pauseClicked();
    EXPECT_EQ(pauses, 1);
    // The pause button and the slow-motion control go with the pause; the resume countdown brings them back.
    EXPECT_FALSE(race.input()->pauseButtonGO->activeSelf());
    EXPECT_FALSE(race.input()->currentMapping->slowMotionClickArea->activeSelf());
    race.input()->pauseClicked();
    EXPECT_EQ(pauses, 1) << "a hidden pause button does nothing";
}

// In multiplayer the pause button leaves the race instead of pausing it: the first press shows the
// confirmation, and a second one while it still shows raises homePressed.
TEST(InputController, MultiplayerExitNeedsASecondPressWithinThreeSeconds) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    // The game type is looked at when the button is pressed, so changing it after an endless start
    // is enough.
    RaceData::setGameType(GameType::MULTIPLAYER);
    int homes = 0, pauses = 0;
    Subscription h = InputController::homePressed.subscribe([&] { ++homes; });
    Subscription p = InputController::pausePressed.subscribe([&] { ++pauses; });
    InputController* in = race.input();
    in->pauseClicked();
    EXPECT_TRUE(in->exitButtonConfirmationGO->activeSelf());
    EXPECT_EQ(homes, 0);
    race.game().stepSeconds(3.2);
    EXPECT_FALSE(in->exitButtonConfirmationGO->activeSelf()) << "the confirmation goes after 3 s";
    // The earlier press has run out, so this one opens the confirmation afresh. The next follows 1
    // s later, inside the three seconds, and counts as the answer.
    in->pauseClicked();
    race.game().stepSeconds(1.0);
    in->pauseClicked();
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(pauses, 0);
}

TEST(InputController, NitroKeyWorksOnlyWhileTheNitroControlShows) {
    KeyboardRace race;
    race.load(GameType::ENDLESS);
    race.input()->readKeyboard = true;
    int presses = 0, releases = 0;
    Subscription p = InputController::nitroPressed.subscribe([&] { ++presses; });
    Subscription r = InputController::nitroReleased.subscribe([&] { ++releases; });
    race.keys->keyDown(Key::LeftShift);
    race.game().step(10);  // countdown: the nitro control is hidden
    EXPECT_EQ(presses, 0);
    // Let go before the race starts, so the one press counted later can come only from N.
    race.keys->keyUp(Key::LeftShift);
    ASSERT_TRUE(race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 400));
    race.game().step();
    // N works as a second nitro key beside the left Shift.
    race.keys->keyDown(Key::N);
    race.game().step(3);
    EXPECT_EQ(presses, 1) << "held is one press";
    race.keys->keyUp(Key::N);
    race.game().step(2);
    // One in total, so letting Shift go during the countdown raised no release either.
    EXPECT_EQ(releases, 1);
}

TEST(InputController, OnlyTheChosenLayoutShows) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    InputController* in = race.input();
    // One layout for each pair of control and acceleration mode: 4 x 2 = 8.
    ASSERT_EQ(in->controlModeMappings.size(), 8u);
    struct Case {
        ControlMode mode;
        AccelerationMode acc;
        bool gas, brake, wheel;
    };
    // Automatic acceleration needs no gas button, and the joystick row has no pedals at all, since
    // the stick itself brakes when pulled back. The wheel's camera is on for the steering wheel
    // only.
    const Case cases[] = {
        {ControlMode::GYRO, AccelerationMode::MANUEL, true, true, false},
        {ControlMode::STEERING_WHEEL, AccelerationMode::AUTO, false, true, true},
        {ControlMode::BUTTONS, AccelerationMode::MANUEL, true, true, false},
        {ControlMode::JOYSTICK, AccelerationMode::AUTO, false, false, false},
    };
    for (const Case& c : cases) {
        // The change goes through the data controller, not the input controller's own fields, so
        // the input controller has to pick it up by itself.
        DataController::instance().setControlMode(c.mode);
        DataController::instance().setAccelerationMode(c.acc);  // the change rebuilds the layout
        // Looked up again for each row, because the rebuilt layout is a different one.
        ASSERT_NE(in->currentMapping, nullptr);
        EXPECT_EQ(in->currentMapping->controlMode, c.mode);
        EXPECT_EQ(in->currentMapping->accelerationMode, c.acc);
        int shown = 0;
        // Counts the visible roots of all eight, so a layout left on from the row before is caught
        // too.
        for (const ControlModeMapping& m : in->controlModeMappings) shown += m.rootGO->activeSelf() ? 1 : 0;
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(in->currentMapping->gasSprite != nullptr, c.gas);
        EXPECT_EQ(in->currentMapping->brakeSprite != nullptr, c.brake);
        EXPECT_EQ(in->steeringWheelCameraGO->activeSelf(), c.wheel);
    }
}

TEST(InputController, EveryControlSchemeDrivesFromTheKeyboard) {
    for (ControlMode mode :
         {ControlMode::GYRO, ControlMode::STEERING_WHEEL, ControlMode::BUTTONS, ControlMode::JOYSTICK}) {
        SCOPED_TRACE(static_cast<int>(mode));
        KeyboardRace race;
        // Set before the start, so that the race begins with this scheme. The assertion on the
        // controller's mode then keeps a row from quietly testing another scheme.
        RaceData::setControlMode(mode);  // a fresh profile: manual gas, the stored sensitivity
        race.begin(GameType::ENDLESS);
        ASSERT_EQ(race.input()->controlMode, mode);
        // Up stays down until the brake is tried, so the car is still driven while it steers.
        race.keys->keyDown(Key::UpArrow);
        race.game().stepSeconds(2.0);
        EXPECT_GT(race.car()->currentSpeed, 40) << "up is the gas";
        const float x0 = race.car()->transform().position().x;
        race.keys->keyDown(Key::RightArrow);
        race.game().stepSeconds(0.6);
        // The same loose bounds serve all four schemes: past half lock after 0.6 s of holding, and
        // within 0.05 of the centre 0.6 s after letting go.
        EXPECT_GT(InputController::steeringAngle, 0.5f);
        EXPECT_GT(race.car()->transform().position().x, x0 + 0.5f) << "right did not take the car right";
        race.keys->keyUp(Key::RightArrow);
        race.game().stepSeconds(0.6);
        EXPECT_NEAR(InputController::steeringAngle, 0, 0.05f) << "letting go centres the steering";
        // The gas is let go first, so the brake key is tried on its own.
        race.keys->keyUp(Key::UpArrow);
        race.keys->keyDown(Key::DownArrow);
        race.game().step(2);
        EXPECT_TRUE(InputController::isBrakePressed);
    }
}

}  // namespace
}  // namespace ks::testing
