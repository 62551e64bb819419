// A damaged car catalogue stops the start at a screen that says which file, car and field are wrong; the
// menu never opens and no sync tells the server that the player owns no cars.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "data/car_catalogue.h"
#include "platform/os/folders.h"
#include "support/temp_folder.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

TEST(StartupError, ABrokenCatalogueStopsAtAnErrorScreenAndSyncsNothing) {
    testing_support::TempFolder assets(false, "kestrune-assets-");
    std::filesystem::copy(Folders::assets() / "lang", assets.path() / "lang",
                          std::filesystem::copy_options::recursive);
    {
        std::ifstream in(Folders::assets() / "catalogue.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first car's top speed becomes text.
        const auto at = text.find("\"maxSpeed\"");
        ASSERT_NE(at, std::string::npos);
        const auto colon = text.find(':', at);
        const auto end = text.find_first_of(",}", colon);
        text.replace(colon + 1, end - colon - 1, " \"fast\"");
        std::ofstream(assets.path() / "catalogue.json") << text;
    }
    ::setenv("KESTRUNE_ASSETS", assets.path().c_str(), 1);
    MenuFixture f;
    Log::startCapture();
    SceneManager::loadScene(Init::bootScene);
    f.game().step(30);
    ::unsetenv("KESTRUNE_ASSETS");

    Init* init = Init::instance();
    ASSERT_NE(init, nullptr);
    EXPECT_NE(init->startupError.find("catalogue.json"), std::string::npos) << init->startupError;
    EXPECT_NE(init->startupError.find("maxSpeed"), std::string::npos)
        << "the field is named: " << init->startupError;
    EXPECT_TRUE(f.showing("startupError"));
    EXPECT_EQ(f.game().sceneName(), Init::bootScene) << "the menu must not open without cars";
    for (const std::string& line : Log::captured()) {
        EXPECT_EQ(line.find("Sync failed"), std::string::npos) << "a sync was attempted: " << line;
        EXPECT_EQ(line.find("SyncTimeout"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace ks::testing
