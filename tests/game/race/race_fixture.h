#pragma once
// A headless race: the whole game with a race scene loaded, scripted controls and chosen frame times.
//
//   RaceFixture race;                       // fresh game, class-wide race state reset
//   race.start(GameType::ENDLESS);          // loads the level and runs the countdown to "GO"
//   race.drive(2.0);                        // two seconds on the throttle
#include <gtest/gtest.h>

#include <string>

#include "content/cars/player_cars.h"
#include "data/app_state.h"
#include "menus/free_mode_settings_controller.h"
#include "menus/loading_controller.h"
#include "menus/popup_controller.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/prefs/in_memory_preference_store.h"
#include "race/camera_controller.h"
#include "race/extra_life_ui_controller.h"
#include "race/game_controller.h"
#include "race/game_over_controller.h"
#include "race/in_game_controller.h"
#include "race/input_controller.h"
#include "race/pause_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/race_scene.h"
#include "race/race_state.h"
#include "race/tutorial_controller.h"
#include "sound/sound_controller.h"
#include "tests/support/headless_game.h"
#include "vehicles/car_controller.h"

namespace ks::testing {

/// Puts every class-wide piece of race state back where a fresh app run has it.
inline void resetRaceState() {
    // Every case plays on a fresh profile of its own.
    setPreferences(std::make_unique<InMemoryPreferenceStore>());
    resetRaceClassWideState();
    RaceData::resetForTests();
    RaceScene::resetForTests();
    AppState::menuState = MenuState::PLAYNOWSCREEN;
    LoadingController::isOpen = false;
    FreeModeSettingsController::answerAtOnce = true;
    FreeModeSettingsController::chosenSpeed = FreeModeSettingsController::chosenDensity = 0.5f;
    ExtraLifeUIController::timerDuration = 4;
    Input::reset();
}

inline void registerRaceHooks() {
    HeadlessGame::addResetHook("race.state", resetRaceState);
    HeadlessGame::addSetupHook("race.content", [](HeadlessGame&) {
        PlayerCars::registerPrefabs();
        RaceScene::registerAllLevels();
    });
}

class RaceFixture {
  public:
    explicit RaceFixture(double frameSeconds = 1.0 / 60.0) : game_((registerRaceHooks(), frameSeconds)) {
        // Tutorials and their pages are tested on their own; races here start straight away.
        RaceData::setControlMode(ControlMode::JOYSTICK);
        RaceData::setTutorialsPending(false);
    }

    HeadlessGame& game() { return game_; }

    /// Loads the race scene; the first frame of the scene runs the race controller's start.
    void load(GameType type, const std::string& car = "golf_r4", LaneType lanes = LaneType::TWOLANES,
              const std::string& level = "desert") {
        RaceData::setGameType(type);
        RaceData::setLaneType(lanes);
        RaceData::setSelectedCar(car);
        RaceData::setSelectedLevel(level);
        ASSERT_TRUE(game_.loadScene(level)) << "the race scene " << level << " did not load";
        game_.step();  // start() of the race objects
        input()->readKeyboard = false;
    }

    /// Loads the race and runs the countdown until "GO".
    void start(GameType type, const std::string& car = "golf_r4", LaneType lanes = LaneType::TWOLANES) {
        load(type, car, lanes);
        ASSERT_TRUE(game_.stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 400))
            << "the countdown never reached GO";
    }

    /// Frames on the throttle (or coasting) for `seconds` of real time.
    void drive(double seconds, bool gas = true) {
        InputController::isGasPressed = gas;
        game_.stepSeconds(seconds);
    }

    GameController* gc() const { return GameController::instance(); }
    CarController* car() const { return GameController::carController.get(); }
    InputController* input() const { return InputController::instance(); }
    SoundController* sound() const { return SoundController::instance(); }
    ExtraLifeUIController* offer() const { return ExtraLifeUIController::instance(); }
    GameOverController* results() const { return GameOverController::instance(); }

  private:
    HeadlessGame game_;
};

}  // namespace ks::testing
