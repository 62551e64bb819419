// Return (a pad's confirm) takes the main button of whichever race screen is up, so a keyboard or gamepad
// player never needs the mouse between races.
#include <gtest/gtest.h>

#include <functional>

#include "content/cars/traffic_vehicles.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input_backend.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

// Opens each race screen in turn, taps Return once and checks that the screen's main action took
// place. A case supplies the way to open its screen and a condition that reads the outcome from
// the race's state; the loop builds a new fixture and scripted backend for it, gets the race to
// the right point, then runs one poll and one game step. The poll has to come before the step, or
// the step would not see the key.
TEST(RaceScreenKeys, ReturnPressesTheMainButtonOfTheScreenUp) {
    struct Case {
        const char* name;
        GameType type;
        std::function<void(ScreensFixture&)> open;
        std::function<bool(ScreensFixture&)> pressed;
    };
    const Case cases[] = {
        {"results: one more race", GameType::ENDLESS,
         [](ScreensFixture& f) { f.race().gc()->displayGameOver(); },
         [](ScreensFixture& f) {
             return !f.race().results()->isOpen && GameController::gameStatus == GameStatus::STARTING;
         }},
        {"continue offer: spend the ticket", GameType::ENDLESS,
         [](ScreensFixture& f) {
             // One ticket and an unused continue make the outcome exact: after Return there are 0
             // tickets and 1 continue.
             RaceData::setTickets(1);
             f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
         },
         [](ScreensFixture&) {
             return RaceData::tickets() == 0 && GameController::ticketContinueCount == 1;
         }},
        {"pause: resume", GameType::ENDLESS, [](ScreensFixture& f) { f.race().gc()->pauseButtonClicked(); },
         [](ScreensFixture& f) { return !PauseController::isOpen && f.race().gc()->isCountdownRunning(); }},
        {"free-ride settings: drive", GameType::FREE_RIDE, [](ScreensFixture&) {},
         [](ScreensFixture& f) {
             return !f.showing("freeModeSettings") && f.race().gc()->isCountdownRunning();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreensFixture f;
        TrafficVehicles::registerPrefabs();
        auto backend = std::make_unique<ScriptedInputBackend>();
        ScriptedInputBackend* keys = backend.get();
        Input::setBackend(std::move(backend));
        FreeModeSettingsController::answerAtOnce = false;
        // A free ride is only loaded, because its settings window comes up before any driving; the
        // other screens are opened from a race already under way.
        if (c.type == GameType::FREE_RIDE) {
            f.race().load(c.type);
            f.game().step();  // the settings window opens a frame after the ride is ready
        } else {
            f.race().start(c.type);
            f.race().drive(1.0);
        }
        c.open(f);
        // The condition must be false before the key goes in, otherwise the check after it would
        // pass without Return doing anything.
        ASSERT_FALSE(c.pressed(f));
        keys->tapKey(Key::Return);
        Input::poll(static_cast<float>(f.game().frameSeconds()));
        f.game().step();
        EXPECT_TRUE(c.pressed(f));
        Input::setBackend(nullptr);
        Input::reset();
    }
}

}  // namespace
}  // namespace ks::testing
