// kestrune: parses the command line, creates the engine and runs frames until asked to stop.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "app/command_line.h"
#include "content/cars/player_cars.h"
#include "content/levels/level_scenes.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "race/race_launch.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// The first scene the game loads. Empty until the menus arrive.
constexpr const char* kBootScene = "boot";

}  // namespace

int main(int argc, char** argv) {
    using namespace ks;
    app::ParseResult parsed = app::parseCommandLine(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "kestrune: %s\nRun 'kestrune --help' for the list of flags.\n", parsed.error.c_str());
        return 2;
    }
    const app::AppOptions& opt = parsed.options;
    if (opt.help) {
        std::fputs(app::helpText().c_str(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("kestrune %s\n", KESTRUNE_VERSION);
        return 0;
    }
    // A race asked for on the command line is checked before anything starts.
    RaceLaunchRequest race{opt.level, opt.mode, opt.lanes, opt.car, opt.seed, opt.freeSpeed, opt.freeDensity};
    if (std::string err = RaceLaunch::validate(race); !err.empty()) {
        std::fprintf(stderr, "kestrune: %s\n", err.c_str());
        return 2;
    }
    if (!opt.headless) std::printf("kestrune: the game window is not built yet; running headless\n");
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    Engine& engine = Engine::create();
    engine.setManualFrameSeconds(opt.frameSeconds);
    SceneManager::registerScene(kBootScene, [] {});
    PlayerCars::registerPrefabs();
    LevelScenes::registerContent();
    if (race.any()) RaceLaunch::start(race);
    else SceneManager::loadScene(kBootScene);

    if (opt.frames) {
        // A bot or test run: as fast as the machine goes, on the manual clock.
        for (int64_t i = 0; i < *opt.frames && !g_stop && !engine.quitRequested(); ++i) engine.frame();
    } else {
        // Paced to the target frame rate so the headless game plays at the speed a window would.
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        while (!g_stop && !engine.quitRequested()) {
            engine.frame();
            int rate = engine.settings.targetFrameRate > 0 ? engine.settings.targetFrameRate : 60;
            next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / rate));
            std::this_thread::sleep_until(next);
        }
    }
    Engine::shutdown();
    return 0;
}
