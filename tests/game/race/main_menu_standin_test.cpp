// The race picker that stands in for the main menu: it starts the race the player picked, and home brings
// the player back to pick again.
#include "menus/main_menu_standin.h"

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/input/scripted_input_backend.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

TEST(MainMenuStandin, StartsThePickedRaceAndHomeComesBack) {
    ScreensFixture f;
    RaceFixture& race = f.race();
    MainMenuStandin::registerScene();
    ASSERT_TRUE(f.game().loadScene(MainMenuStandin::sceneName));
    f.game().step();
    f.press("levelButton_city");
    f.press("modeButton_TIME_ATTACK");
    f.press("roadButton_TWOLANES");
    MainMenuStandin* menu = f.game().find<MainMenuStandin>();
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->cars.size(), 2u);
    const std::string second = menu->cars[1];
    menu->selectCar(menu->cars[0]);
    f.press("carNextButton");
    EXPECT_EQ(menu->car, second);
    f.press("playButton");
    EXPECT_TRUE(LoadingController::isOpen);
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 300));
    EXPECT_EQ(f.game().sceneName(), "city");
    EXPECT_EQ(RaceData::gameType(), GameType::TIME_ATTACK);
    EXPECT_EQ(RaceData::laneType(), LaneType::TWOLANES);
    EXPECT_EQ(race.car()->carData().model, second);
    EXPECT_FALSE(LoadingController::isOpen) << "the race hides the overlay once the car is ready";

    GameController::timeAttackLeftTime = 0;
    f.game().step();
    f.press("homeButton");
    ASSERT_TRUE(f.game().stepUntil([&] { return f.game().sceneName() == MainMenuStandin::sceneName; }, 10));
    f.game().step();
    EXPECT_TRUE(f.showing("playButton"));
    EXPECT_FALSE(LoadingController::isOpen);
    // The menu opens on the last choice, so the next race is one press away.
    EXPECT_EQ(f.game().find<MainMenuStandin>()->level, "city");
}

TEST(MainMenuStandin, KeysPickTheRowsAndReturnStarts) {
    ScreensFixture f;
    auto backend = std::make_unique<ScriptedInputBackend>();
    ScriptedInputBackend* keys = backend.get();
    Input::setBackend(std::move(backend));
    MainMenuStandin::registerScene();
    ASSERT_TRUE(f.game().loadScene(MainMenuStandin::sceneName));
    f.game().step();
    MainMenuStandin* menu = f.game().find<MainMenuStandin>();
    menu->selectLevel("village");
    menu->selectGameType(GameType::ENDLESS);
    // The headless game has no device poll of its own; each tap is polled in just before its frame.
    auto tap = [&](Key k) {
        keys->tapKey(k);
        Input::poll(static_cast<float>(f.game().frameSeconds()));
        f.game().step();
        Input::poll(static_cast<float>(f.game().frameSeconds()));
    };
    tap(Key::RightArrow);  // level row: village -> desert
    tap(Key::DownArrow);
    tap(Key::RightArrow);  // mode row: endless -> time attack
    EXPECT_EQ(menu->level, "desert");
    EXPECT_EQ(menu->gameType, GameType::TIME_ATTACK);
    tap(Key::Return);
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 300));
    EXPECT_EQ(f.game().sceneName(), "desert");
}

}  // namespace
}  // namespace ks::testing
