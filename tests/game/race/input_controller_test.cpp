// The keyboard mapping of the race: keys played through the scripted input backend, as a desktop player
// would press them, and what the race controller and the car make of them.
#include <gtest/gtest.h>

#include "platform/input/scripted_input_backend.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

struct KeyboardRace : RaceFixture {
    ScriptedInputBackend* keys = nullptr;
    KeyboardRace() {
        auto backend = std::make_unique<ScriptedInputBackend>();
        keys = backend.get();
        Input::setBackend(std::move(backend));
        game().engine().hooks().pollInput = [] { Input::poll(Time::unscaledDeltaTime()); };
    }
    ~KeyboardRace() { Input::setBackend(nullptr); }
    void begin(GameType type) {
        start(type);
        input()->readKeyboard = true;
    }
};

TEST(InputController, ArrowKeysSteerAndTheWheelSpringsBack) {
    KeyboardRace race;
    race.begin(GameType::ENDLESS);
    struct Step { Key key; bool down; double seconds; float steering; };
    const Step steps[] = {
        {Key::RightArrow, true, 0.4, 1},    // full lock within a third of a second
        {Key::RightArrow, false, 0.4, 0},   // and back to the centre as quickly
        {Key::LeftArrow, true, 0.4, -1},
        {Key::LeftArrow, false, 0.4, 0},
    };
    for (const Step& s : steps) {
        if (s.down) race.keys->keyDown(s.key);
        else race.keys->keyUp(s.key);
        race.game().stepSeconds(s.seconds);
        EXPECT_FLOAT_EQ(InputController::steeringAngle, s.steering);
    }
    const float x0 = race.car()->transform().position().x;
    race.keys->keyDown(Key::RightArrow);
    race.game().stepSeconds(1.0);
    EXPECT_GT(race.car()->transform().position().x, x0 + 0.5f) << "holding right did not move the car right";
}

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

    race.keys->tapKey(Key::Space);
    race.game().step();
    EXPECT_TRUE(GameController::isSlowMotionActive);
    race.keys->tapKey(Key::Space);
    race.game().step();
    EXPECT_FALSE(GameController::isSlowMotionActive);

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
    race.keys->tapKey(Key::Escape);
    race.game().step();
    EXPECT_FALSE(PauseController::isOpen);
    ASSERT_TRUE(race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
}

TEST(InputController, EscapeDuringTheCountdownDoesNotPause) {
    KeyboardRace race;
    race.load(GameType::ENDLESS);
    race.input()->readKeyboard = true;
    race.game().stepSeconds(0.5);
    race.keys->tapKey(Key::Escape);
    race.game().step();
    EXPECT_NE(GameController::gameStatus, GameStatus::PAUSED);
}

}  // namespace
}  // namespace ks::testing
