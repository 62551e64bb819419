// A new player's first race on the streamed level: the level screen downloads winter from the game's own
// embedded server, checks it, and the race that follows is built from the downloaded bundle.
#include <gtest/gtest.h>

#include <thread>

#include "content/levels/level_scenes.h"
#include "data/bundle_cache.h"
#include "data/level_library.h"
#include "menus/level_menu_controller.h"
#include "platform/os/folders.h"
#include "road/level_controller.h"
#include "services/embedded_server.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

TEST(StreamedLevelFlow, WinterIsDownloadedFromTheGamesServerAndRacedFromItsBundle) {
    MenuFixture f;
    LevelScenes::registerContent();
    LevelLibrary::reset();
    EmbeddedServer server;
    ASSERT_TRUE(server.start(f.game().home(), Folders::assets() / "server_settings.json")) << server.error();
    // The address is set before the boot, so whatever the game asks its server from then on goes
    // to the embedded one.
    GameServerAddress::setBaseUrl(server.baseUrl());
    f.boot();
    f.dismissPrompts();

    f.menu()->goTo(MenuState::LEVELSELECT);
    f.game().step();
    LevelData* winter = LevelMenuController::instance()->levelFromID("winter");
    ASSERT_NE(winter, nullptr);
    // Winter must still be missing here; otherwise the tile press below would prove nothing about
    // the download.
    ASSERT_FALSE(winter->isDownloaded);
    f.press("levelTile_winter");
    // The download needs real time, which stepping frames alone hardly uses. The 2 ms sleep per
    // frame gives it at least 5 s over 2500 frames, and the loop stops as soon as the mode screen
    // opens.
    for (int i = 0; i < 2500 && MenuController::menuState != MenuState::MODESELECT; ++i) {
        f.game().step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(MenuController::menuState, MenuState::MODESELECT)
        << "the download did not end on the mode screen: " << PopupController::instance()->messageLabel;
    // Reaching the mode screen is not enough: the bundle must also be in the cache on disk.
    EXPECT_TRUE(std::filesystem::exists(BundleCache::cachedFile("winter")));

    f.screens().press("modeTile_oneway");
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 600))
        << "the race never started";
    EXPECT_EQ(f.game().sceneName(), "winter");
    LevelController* level = LevelController::instance();
    ASSERT_NE(level, nullptr) << "the winter race has no road of its own";
    EXPECT_EQ(level->gameObject().name, "winter");
    // The scene and road names alone would not show where the road came from, so a tile named
    // "snowy_forest" is looked for among the road's children. One match is enough.
    bool forest = false;
    for (LevelTile* t : level->gameObject().getComponentsInChildren<LevelTile>(true))
        forest |= t->gameObject().name == "snowy_forest";
    EXPECT_TRUE(forest) << "the road is not the downloaded level's";
}

}  // namespace
}  // namespace ks::testing
