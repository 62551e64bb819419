// The streamed level on the level screen, against a bundle server on this machine: a good download is
// checked, cached and selects the level; a short, damaged, oversized, broken or refused one, or a server
// that is not there, shows the download error and leaves nothing in the cache. A cached bundle is checked
// before its level loads, and a download that ends late never takes the player's choice away.
#include "services/level_download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "data/bundle_cache.h"
#include "data/level_library.h"
#include "menus/level_menu_controller.h"
#include "menus/mode_select_controller.h"
#include "platform/l10n/localization.h"
#include "support/loopback_server.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/game/race/screen_shots.h"

namespace ks::testing {
namespace {

namespace fs = std::filesystem;

// Presses the winter tile of a booted menu while a loopback HTTP server answers the bundle request
// in the way the atomic mode asks for. A test sets the mode, presses the tile, runs frames through
// waitFor until the download has ended, and then reads the tile, the popup, the cache folder and
// the menu state. The handler runs on a server thread beside the test, so mode, release and
// requests are atomic, and the bundle is filled before the server starts. CachedBundleTest puts
// bytes straight into the cache folder and drives the Next buttons instead.
std::string builtBundle() {
    // A file that cannot be opened gives no exception here: nothing is copied and the result is an
    // empty string, which SetUp turns into a failure.
    std::ifstream in(LevelManifest::builtFolder() / "winter.kslevel", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the bundle server does with a request for the winter bundle.
enum class Serve { WHOLE, SHORT, WRONG_BYTE, LONGER, ERROR_PAGE, HANG_UP, HOLD_AT_45 };

// Holds the server, the bundle it serves and the booted menu for one test. The order in SetUp
// matters: the bundle is read and checked before the route can serve it, and the menu is booted
// before the base address is pointed at the local server.
class LevelDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Library and cache are reached through static calls and outlive a fixture, so a winter
        // level loaded by an earlier test could otherwise still count as present here.
        LevelLibrary::reset();
        BundleCache::reset();
        bundle = builtBundle();
        // A fatal failure in SetUp keeps the test body from running, so serve() never does its
        // size arithmetic on an empty bundle.
        ASSERT_FALSE(bundle.empty()) << "the build wrote no winter bundle";
        server.server.Get("/bundle/scene/winter.kslevel",
                          [this](const httplib::Request&, httplib::Response& res) {
                              // Counted before the answer is written, so a request that is still
                              // being held already shows in the number.
                              ++requests;
                              serve(res);
                          });
        server.start();
        f.boot();
        f.dismissPrompts();
        GameServerAddress::setBaseUrl(server.url(""));
    }
    // A test that stops at a failed ASSERT can leave a handler in its hold loop. Setting release
    // ends that loop before the members are destroyed.
    void TearDown() override { release = true; }

    // Runs on a server thread. The switch reads the mode once per request, but the content
    // provider further down reads it again while it sends, so a test can change the outcome of a
    // download already under way.
    void serve(httplib::Response& res) {
        const std::string& b = bundle;
        switch (mode.load()) {
            case Serve::WHOLE:
                res.set_content(b, "application/octet-stream");
                break;
            case Serve::SHORT:
                // As far as HTTP goes this response is complete, because its announced length is
                // that of the shortened body; the download has to notice by comparing with the
                // size it expects. The bundle must be at least 100 bytes long, or the unsigned
                // subtraction wraps round.
                res.set_content(b.substr(0, b.size() - 100), "application/octet-stream");
                break;
            case Serve::WRONG_BYTE: {
                std::string damaged = b;
                // XOR with a single set bit is sure to change the byte and keeps the size, so a
                // size check passes and the content check has to find the damage.
                damaged[damaged.size() / 2] ^= 0x20;
                res.set_content(damaged, "application/octet-stream");
                break;
            }
            case Serve::LONGER:
                // The true bundle comes first and 64 spaces follow, so comparing just the expected
                // number of bytes would miss the difference.
                res.set_content(b + std::string(64, ' '), "application/octet-stream");
                break;
            case Serve::ERROR_PAGE:
                res.status = 500;
                res.set_content("<html>server trouble</html>", "text/html");
                break;
            case Serve::HANG_UP:
            case Serve::HOLD_AT_45:
                // Announces the whole bundle, sends the first part, then hangs up or waits to be released.
                res.set_content_provider(
                    b.size(), "application/octet-stream",
                    [this](size_t offset, size_t, httplib::DataSink& sink) {
                        // Rounded up, because the tests wait for a progress of at least 0.45. For
                        // 1001 bytes this gives (45045 + 99) / 100 = 451, a share of 0.4505; plain
                        // division would give 450, or 0.4496, and the wait would run out.
                        const size_t part = (bundle.size() * 45 + 99) / 100;  // just past 45 %
                        // The library calls the provider again with the offset moved on by what
                        // was written. The first call, at offset 0, sends the first part; the next
                        // one arrives with the offset equal to part and goes on below.
                        if (offset < part) return sink.write(bundle.data() + offset, part - offset);
                        // Both conditions are read again every 2 ms. Setting release leaves the
                        // loop with the mode unchanged and sends the rest, while switching the
                        // mode to HANG_UP leaves it and breaks the download off.
                        while (mode == Serve::HOLD_AT_45 && !release)
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        // Returning false makes the library give up the response, so the
                        // connection ends before the announced length was sent.
                        if (mode == Serve::HANG_UP) return false;
                        return sink.write(bundle.data() + offset, bundle.size() - offset);
                    });
                break;
        }
    }

    void openLevels() {
        f.menu()->goTo(MenuState::LEVELSELECT);
        f.game().step();
    }
    // Frames with real time in between: the download runs on a worker thread.
    bool waitFor(const std::function<bool()>& done) {
        // Gives up after 2500 rounds, which is at least five seconds of sleep plus the time of the
        // frames. The condition is tested before the step, so one that already holds costs no
        // frame.
        for (int i = 0; i < 2500; ++i) {
            if (done()) return true;
            f.game().step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The last round stepped a frame after its test, so the condition gets one more look.
        return done();
    }
    // Looked up anew on each call, so no reference is kept across a rebuilt screen. The pointer is
    // not checked: the level screen must exist and know winter.
    LevelData& winter() { return *LevelMenuController::instance()->levelFromID("winter"); }
    // Also true when no download ever began, so the tests that wait for it go on to check the
    // popup or isDownloaded.
    bool winterDownloadEnded() { return !winter().isDownloading(); }
    std::vector<std::string> cacheFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a folder that does not exist gives an empty range instead of an
        // exception, so a missing and an empty cache read the same. The order of the names is
        // unspecified, which does not matter while at most one is expected.
        for (const auto& e : fs::directory_iterator(BundleCache::folder(), ec))
            names.push_back(e.path().filename().string());
        return names;
    }
    PopupController& popup() { return *PopupController::instance(); }

    MenuFixture f;
    std::string bundle;
    std::atomic<Serve> mode{Serve::WHOLE};
    std::atomic<bool> release{false};
    std::atomic<int> requests{0};
    // Declared last and therefore destroyed first: the handler uses the bundle and the atomics
    // above, so they must outlive the server.
    testing_support::LoopbackServer<httplib::Server> server;
};

TEST_F(LevelDownloadTest, AGoodDownloadIsCheckedCachedAndSelectsTheLevel) {
    openLevels();
    EXPECT_FALSE(winter().isDownloaded) << "winter is not part of the install";
    EXPECT_TRUE(winter().downloadIcon->activeInHierarchy());
    f.press("levelTile_winter");
    ASSERT_TRUE(waitFor([&] { return winterDownloadEnded(); }));
    f.game().step(3);
    EXPECT_TRUE(winter().isDownloaded);
    EXPECT_TRUE(LevelLibrary::isLoaded("winter"));
    // Comparing the whole list also proves that no partial file was left beside the finished one.
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{"winter.kslevel"}) << "only the checked bundle is kept";
    EXPECT_EQ(ApplicationController::selectedLevel, "winter");
    EXPECT_EQ(f.profile().lastSelectedLevel(), "winter");
    EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
    EXPECT_FALSE(popup().isOpen());
}

TEST_F(LevelDownloadTest, AFailedDownloadShowsTheErrorAndLeavesNothingInTheCache) {
    struct Case {
        Serve serve;
        const char* error;  // part of the popup's text
    };
    const Case cases[] = {
        {Serve::SHORT, "cut short"},         {Serve::WRONG_BYTE, "checksum"}, {Serve::LONGER, "larger than"},
        {Serve::ERROR_PAGE, "answered 500"}, {Serve::HANG_UP, "broke off"},
    };
    openLevels();
    // All cases share one menu. Each round begins by pressing the same tile, so a failure that
    // left the tile stuck in its downloading state would make the next round fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        mode = c.serve;
        f.press("levelTile_winter");
        ASSERT_TRUE(waitFor([&] { return winterDownloadEnded(); }));
        f.game().step(3);
        ASSERT_TRUE(popup().isOpen()) << "the player was not told the download failed";
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the translated error; the reason may follow it.
        EXPECT_EQ(popup().messageLabel.rfind(tr("leveldownloaderror"), 0), 0u) << popup().messageLabel;
        EXPECT_NE(popup().messageLabel.find(c.error), std::string::npos) << popup().messageLabel;
        EXPECT_TRUE(cacheFiles().empty()) << "a failed download left a file behind";
        EXPECT_FALSE(winter().isDownloaded);
        EXPECT_FALSE(LevelLibrary::isLoaded("winter"));
        EXPECT_TRUE(winter().downloadIcon->activeInHierarchy()) << "the tile waits for another try";
        EXPECT_EQ(MenuController::menuState, MenuState::LEVELSELECT);
        // Closed before the next round, or an open popup could be left over from the case before.
        PopupController::hide();
        f.game().step();
    }
    // A German player reads the whole message in German.
    Localization::instance().setLanguage("de");
    mode = Serve::SHORT;
    f.press("levelTile_winter");
    ASSERT_TRUE(waitFor([&] { return winterDownloadEnded(); }));
    f.game().step(3);
    // Compared as a whole, so both the opening words and the reason after the colon have to be
    // translated.
    EXPECT_EQ(popup().messageLabel, "Das Level konnte nicht geladen werden: der Download ist unvollständig");
    PopupController::hide();
    // The language belongs to one shared Localization instance, so it is put back for the checks
    // that follow.
    Localization::instance().setLanguage("en");
    f.game().step();
    // The tile can be pressed again, and this time the bundle arrives whole.
    mode = Serve::WHOLE;
    f.press("levelTile_winter");
    ASSERT_TRUE(waitFor([&] { return winterDownloadEnded(); }));
    f.game().step(3);
    EXPECT_TRUE(LevelLibrary::isLoaded("winter"));
    EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
}

TEST_F(LevelDownloadTest, AServerThatIsNotThereIsADownloadError) {
    // Replaces the address set in SetUp with a port on this machine where normally nothing
    // listens, so the connection itself fails and no HTTP status comes back.
    GameServerAddress::setBaseUrl("http://127.0.0.1:1");
    openLevels();
    f.press("levelTile_winter");
    ASSERT_TRUE(waitFor([&] { return winterDownloadEnded(); }));
    f.game().step(3);
    ASSERT_TRUE(popup().isOpen());
    EXPECT_NE(popup().messageLabel.find("cannot be reached"), std::string::npos) << popup().messageLabel;
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(LevelDownloadTest, TheTileShowsTheProgressAndIgnoresPressesWhileDownloading) {
    mode = Serve::HOLD_AT_45;
    openLevels();
    f.press("levelTile_winter");
    ASSERT_TRUE(
        waitFor([&] { return winter().isDownloading() && winter().downloader->progress() >= 0.45f; }));
    f.game().step();
    EXPECT_EQ(winter().downloadLabel->text, "%45");
    // The fill is the part still missing, 1 - 0.45 = 0.55. The tolerance takes up the rounding of
    // the first part to whole bytes.
    EXPECT_NEAR(winter().downloadProgress->fillAmount, 0.55f, 0.01f);
    EXPECT_TRUE(winter().downloadProgress->activeInHierarchy());
    EXPECT_FALSE(winter().downloadIcon->activeInHierarchy());
    f.press("levelTile_winter");
    EXPECT_EQ(requests, 1) << "a press on a downloading tile started another download";
    EXPECT_EQ(MenuController::menuState, MenuState::LEVELSELECT);
    release = true;
    ASSERT_TRUE(waitFor([&] { return winterDownloadEnded(); }));
    f.game().step(3);
    EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
}

// The answer is held back until village is chosen and the mode screen is up. When winter then
// completes, it may mark itself as downloaded but must not write the selected level, the profile's
// last level or the menu state.
TEST_F(LevelDownloadTest, ADownloadThatEndsAfterThePlayerChoseAnotherLevelOnlyMarksItsTile) {
    mode = Serve::HOLD_AT_45;
    openLevels();
    f.press("levelTile_winter");
    // Waiting for some progress makes sure the answer has really begun before the player moves on.
    ASSERT_TRUE(waitFor([&] { return winter().isDownloading() && winter().downloader->progress() > 0; }));
    f.press("levelTile_village");
    ASSERT_EQ(MenuController::menuState, MenuState::MODESELECT);
    release = true;
    ASSERT_TRUE(waitFor([&] { return winterDownloadEnded(); }));
    f.game().step(3);
    EXPECT_TRUE(winter().isDownloaded) << "the late download still counts";
    EXPECT_EQ(ApplicationController::selectedLevel, "village") << "the late download took over the choice";
    EXPECT_EQ(f.profile().lastSelectedLevel(), "village");
    EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
}

TEST_F(LevelDownloadTest, TheDownloadingTileAndTheDownloadErrorLookRight) {
    ScreenShots shots(f.screens());
    if (!shots.ok()) GTEST_SKIP() << "no off-screen GL here";
    openLevels();
    // The winter tile is the last of four; its preview fills the upper two thirds of the tile.
    const float x0 = 0.68f, x1 = 0.82f, top = 0.32f, bottom = 0.54f, split = top + (bottom - top) * 0.55f;
    // Taken before any press; it later serves as the picture without the error window.
    Frame waiting = shots.take("level_tiles_waiting");
    mode = Serve::HOLD_AT_45;
    f.press("levelTile_winter");
    ASSERT_TRUE(
        waitFor([&] { return winter().isDownloading() && winter().downloader->progress() >= 0.45f; }));
    f.game().step();
    Frame downloading = shots.take("level_tiles_downloading_45");
    // The bar covers the part still to come (the upper 55 %) and uncovers the preview below it.
    const float covered = downloading.brightness(x0 + 0.01f, top + 0.01f, x1 - 0.01f, split - 0.02f);
    // With the split at 0.32 + 0.22 * 0.55 = 0.441, the upper sample runs from 0.33 to 0.421 and
    // this one from 0.461 to 0.53. The margins keep the edge of the bar out of both averages.
    const float uncovered = downloading.brightness(x0 + 0.01f, split + 0.02f, x1 - 0.01f, bottom - 0.01f);
    EXPECT_LT(covered + 25, uncovered) << "the progress bar does not show 45 %";
    // The server breaks the download off.
    mode = Serve::HANG_UP;
    ASSERT_TRUE(waitFor([&] { return winterDownloadEnded(); }));
    f.game().step(3);
    ASSERT_TRUE(popup().isOpen());
    Frame error = shots.take("level_download_error");
    // The error window stands over the middle of the screen, where the tiles were.
    EXPECT_GT(
        std::abs(error.brightness(0.35f, 0.4f, 0.65f, 0.6f) - waiting.brightness(0.35f, 0.4f, 0.65f, 0.6f)),
        10)
        << "the download error is not on the screen";
}

// A bundle kept from an earlier run (the screen is built again, as at the next start).
class CachedBundleTest : public LevelDownloadTest {
  protected:
    // Plays a start with these bytes already in the cache. The file must be in place before the
    // level states are read, and the library is reset so that winter does not count as loaded.
    // Saving winter as the last choice lets the Next button act without a press on the tile.
    void cache(const std::string& bytes) {
        fs::create_directories(BundleCache::folder());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete for the steps below.
        std::ofstream(BundleCache::cachedFile("winter"), std::ios::binary) << bytes;
        LevelLibrary::reset();
        LevelMenuController::instance()->readLevelStates();
        f.profile().setLastSelectedLevel("winter");
        openLevels();
    }
};

TEST_F(CachedBundleTest, ACachedBundleIsAvailableAtOnceAndCheckedWhenNextLoadsIt) {
    cache(bundle);
    EXPECT_TRUE(winter().isDownloaded);
    EXPECT_FALSE(winter().downloadIcon->activeInHierarchy());
    EXPECT_FALSE(LevelLibrary::isLoaded("winter")) << "nothing is loaded before it is needed";
    f.press("levelNextButton");
    EXPECT_TRUE(LevelLibrary::isLoaded("winter")) << "Next went on without loading the cached bundle";
    EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
    EXPECT_EQ(requests, 0) << "a good cached bundle is not downloaded again";
}

TEST_F(CachedBundleTest, ADamagedCachedBundleKeepsThePlayerOnTheScreenAndIsDeleted) {
    std::string damaged = bundle;
    // Flips one bit near the start and keeps the length, so the size alone does not give the
    // damage away.
    damaged[10] ^= 0x01;
    for (const char* screen : {"levels", "modes"}) {
        SCOPED_TRACE(screen);
        // Written again in each round, because the failed check of the round before deleted the
        // file.
        cache(damaged);
        if (std::string(screen) == "levels") {
            f.press("levelNextButton");
            EXPECT_EQ(MenuController::menuState, MenuState::LEVELSELECT);
        } else {
            f.profile().setLastSelectedGameMode(ModeSelectController::instance()->gameModes[0].id);
            // Set directly to get to the mode screen without the level screen's Next, which would
            // have checked the bundle already. This way the check behind the mode screen's own
            // Next is the one under test.
            ApplicationController::selectedLevel = "winter";
            f.menu()->goTo(MenuState::MODESELECT);
            f.game().step();
            f.press("modeNextButton");
            EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
            EXPECT_FALSE(SceneManager::isLoadPending()) << "the race was loaded on a damaged bundle";
        }
        f.game().step(3);
        EXPECT_TRUE(popup().isOpen());
        EXPECT_NE(popup().messageLabel.find("checksum"), std::string::npos) << popup().messageLabel;
        EXPECT_FALSE(LevelLibrary::isLoaded("winter"));
        EXPECT_TRUE(cacheFiles().empty()) << "the damaged bundle stayed in the cache";
        EXPECT_FALSE(winter().isDownloaded);
        PopupController::hide();
        f.game().step();
    }
}

TEST_F(CachedBundleTest, ALeftoverOfAnInterruptedRunIsRemovedWhenTheScreenIsBuilt) {
    fs::create_directories(BundleCache::folder());
    // A partial file carries the bundle's name, a further part and the ending .part. The folder is
    // created first because nothing has been downloaded in this test.
    std::ofstream(BundleCache::folder() / "winter.kslevel.0123456789ab.part") << "half a bundle";
    std::ofstream(BundleCache::folder() / "notes.txt") << "not ours to delete";
    // Builds the menu scene again, which is when leftovers are cleared away; the frames after it
    // let the new scene come up.
    SceneManager::reloadScene();
    f.game().step(3);
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace ks::testing
