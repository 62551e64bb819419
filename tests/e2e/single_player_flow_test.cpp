// A new player's first race, the way they play it: the boot opens the main menu against the game's own
// embedded server, the player goes play -> garage -> level -> mode, the bot drives a time attack to its end,
// and home brings the player back to the menu with the race's coins on the counter.
#include <gtest/gtest.h>

#include "content/levels/level_scenes.h"
#include "platform/os/folders.h"
#include "race/autopilot.h"
#include "race/game_over_controller.h"
#include "services/embedded_server.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

TEST(SinglePlayerFlow, BootMenuGarageLevelModeRaceResultsAndHome) {
    MenuFixture f;
    f.game().setFrameSeconds(1.0 / 30.0);
    LevelScenes::registerContent();
    EmbeddedServer server;
    ASSERT_TRUE(server.start(f.game().home(), Folders::assets() / "server_settings.json")) << server.error();
    GameServerAddress::setBaseUrl(server.baseUrl());
    Autopilot::enabledForRaces = true;

    f.boot();
    f.game().step(10);
    PopupController::hide();  // a first launch may greet the player with a prompt
    const int coinsBefore = f.profile().coins();

    f.press("playSingleButton");
    f.game().step(20);
    ASSERT_EQ(MenuController::menuState, MenuState::CARSELECT);
    f.press("garageNextButton");
    ASSERT_EQ(MenuController::menuState, MenuState::LEVELSELECT);
    f.press("levelTile_village");
    ASSERT_EQ(MenuController::menuState, MenuState::MODESELECT);
    f.screens().press("modeTile_timeattack");
    EXPECT_TRUE(LoadingController::isOpen) << "the race loads behind the overlay";

    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 600))
        << "the race never started";
    EXPECT_EQ(f.game().sceneName(), "village");
    EXPECT_EQ(RaceData::gameType(), GameType::TIME_ATTACK);
    EXPECT_EQ(MenuController::menuState, MenuState::INGAME);
    EXPECT_FALSE(LoadingController::isOpen);

    // A time attack ends on its clock (or a crash) well inside three minutes of game time.
    ASSERT_TRUE(f.game().stepUntil(
        [] {
            auto* r = GameOverController::instance();
            return r && r->isOpen;
        },
        30 * 180))
        << "the race never reached its results";
    f.game().step(90);  // the results count their coins in
    Autopilot::enabledForRaces = false;
    f.press("homeButton");
    ASSERT_TRUE(
        f.game().stepUntil([] { return SceneManager::activeSceneName() == MainMenuScene::sceneName; }, 60));
    f.game().step(5);
    EXPECT_EQ(MenuController::menuState, MenuState::PLAYNOWSCREEN);
    EXPECT_TRUE(f.showing("playSingleButton"));
    EXPECT_FALSE(LoadingController::isOpen);
    EXPECT_GT(f.profile().coins(), coinsBefore) << "the race's coins reached the profile";
    EXPECT_EQ(f.profile().lastSelectedLevel(), "village");
    EXPECT_EQ(f.profile().lastSelectedGameMode(), "timeattack");
}

}  // namespace
}  // namespace ks::testing
