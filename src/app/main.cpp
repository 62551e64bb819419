// kestrune: parses the command line, creates the engine and runs frames until asked to stop.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "app/command_line.h"
#include "content/cars/player_cars.h"
#include "content/levels/level_scenes.h"
#include "content/placeholder/placeholder_scene.h"
#include "data/data_controller.h"
#include "data/key_bindings.h"
#include "menus/free_mode_settings_controller.h"
#include "menus/init.h"
#include "menus/main_menu_scene.h"
#include "menus/menu_controller.h"
#include "menus/settings_controller.h"
#include "menus/share_controller.h"
#include "multiplayer/command_line_match.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/l10n/localization.h"
#include "platform/os/folders.h"
#include "platform/os/launch_notifications.h"
#include "platform/render/game_window.h"
#include "platform/ui/interface_host.h"
#include "race/autopilot.h"
#include "race/race_launch.h"
#include "race/race_report.h"
#include "services/embedded_server.h"
#include "services/game_server_address.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// The first scene the game loads: it counts the launch, syncs with the server and opens the main menu.
constexpr const char* kBootScene = ks::Init::bootScene;

// The session's log beside the player's data: a few sessions' worth, so a report of a fault can bring it.
constexpr std::uintmax_t kLogFileBytes = 1024 * 1024;
constexpr int kOldLogFilesKept = 3;

}  // namespace

int main(int argc, char** argv) {
    using namespace ks;
    app::ParseResult parsed = app::parseCommandLine(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "kestrune: %s\nRun 'kestrune --help' for the list of flags.\n",
                     parsed.error.c_str());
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
    const std::filesystem::path logFile = Folders::data() / "logs" / "kestrune.log";
    if (!Log::setKeptFile(logFile.string(), kLogFileBytes, kOldLogFilesKept))
        Log::warning("could not open the log file " + logFile.string() + "; logging to standard error only");
    // A race asked for on the command line is checked before anything starts.
    RaceLaunchRequest race{opt.level,       opt.mode,      opt.lanes,       opt.car,
                           opt.seed,        opt.freeSpeed, opt.freeDensity, opt.recordRun,
                           opt.opponentRun, opt.player2,   opt.targetKm};
    if (std::string err = RaceLaunch::validate(race); !err.empty()) {
        std::fprintf(stderr, "kestrune: %s\n", err.c_str());
        return 2;
    }
    if (opt.menu && !MenuController::isScreenName(*opt.menu)) {
        std::fprintf(stderr, "kestrune: --menu: no menu screen '%s'\nRun 'kestrune --help' for the names.\n",
                     opt.menu->c_str());
        return 2;
    }
    if (opt.menu) MenuController::openOnScreen = *opt.menu;
    WindowOptions windowOptions;
    windowOptions.width = opt.width;
    windowOptions.height = opt.height;
    // The window mode the player chose in the settings; --fullscreen overrides it for this run.
    windowOptions.fullscreen =
        opt.fullscreen || (!opt.headless && DataController::instance().windowMode() == 1);
    std::unique_ptr<GameWindow> window = GameWindow::open(windowOptions, opt.headless);
    ShareController::captureScreenPng = [&window] { return window->renderer().screenshotPng(); };
    SettingsController::applyWindowMode = [&window](bool fullscreen) {
        if (window->fullscreen() != fullscreen) window->toggleFullscreen();
    };
    // Standard output carries only what a flag asked for (the report); everything else is the log's.
    Log::info("kestrune: " + window->description());

    // What a phone's notification and sign-in services would hand the game; the app services deliver it
    // once the menu is up.
    LaunchNotifications notifications;
    notifications.pushPayload = opt.pushPayload;
    notifications.pushToken = opt.pushToken;
    notifications.referrer = opt.referrer;
    notifications.signedOut = opt.signOut;
    notifications.profileChanged = opt.profileChanged;
    setLaunchNotifications(std::move(notifications));

    // The game server: our own on a loopback port unless the player named another. A server that cannot
    // start leaves the game without one: syncs fail and the menu opens after its time-out.
    EmbeddedServer embeddedServer;
    if (opt.server == GameServerAddress::embedded) {
        if (embeddedServer.start(Folders::data(), Folders::assets() / "server_settings.json"))
            GameServerAddress::setBaseUrl(embeddedServer.baseUrl());
    } else {
        GameServerAddress::setBaseUrl(opt.server);
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // A windowed game runs on the wall clock, paced to the target frame rate; --frames runs (tests, bots,
    // screenshots) stay on the manual clock and go as fast as the machine does.
    const bool paced = window->mode() != GameWindow::Mode::Headless && !opt.frames;
    FrameHooks hooks;
    // Controls, sound and the interface canvas around the window: every screen's widgets are drawn over the
    // scene and pressed by the mouse, touches, keys or a gamepad.
    auto io = std::make_unique<InterfaceHost>(
        *window,
        InterfaceOptions{.headless = opt.headless, .mute = opt.mute, .audioCapture = opt.audioCapture});
    hooks.pollInput = [&io] { io->pollInput(); };
    hooks.render = [&io] { io->render(); };
    if (paced)
        hooks.realFrameSeconds = [&window] {
            return window->paceFrame(Engine::get().settings.targetFrameRate);
        };
    Engine& engine = Engine::create(std::move(hooks));
    engine.setManualFrameSeconds(opt.frameSeconds);
    // Every screen speaks the language the player chose, else the system's (LANG and its kin), else English.
    const std::string language =
        Localization::instance().chooseLanguage(DataController::instance().language());
    Log::info("language: " + language);
    // The keys the player bound to the race's actions, from the first frame on.
    KeyBindings::apply();
    PlaceholderScene::registerScene();
    Init::registerBootScene();
    MainMenuScene::registerScene();
    PlayerCars::registerPrefabs();
    LevelScenes::registerContent();
    if (opt.autopilot) {
        // The bot drives every race of the run and answers the free-ride settings with their defaults.
        Autopilot::enabledForRaces = true;
        FreeModeSettingsController::answerAtOnce = true;
    }
    if (opt.room) {
        // A match on the game server: the match writes the report of its games and ends the run itself.
        RaceReportOptions reportOptions;
        reportOptions.seconds = opt.seconds;
        RaceReport::install(reportOptions);
        CommandLineMatchOptions match;
        match.roomId = *opt.room;
        match.rematch = opt.rematch;
        match.writeJson = opt.report.has_value();
        match.car = opt.car.value_or("");
        CommandLineMatch::registerScene(match);
    } else if (opt.seconds || opt.report) {
        RaceReportOptions reportOptions;
        reportOptions.seconds = opt.seconds;
        reportOptions.writeJson = opt.report.has_value();
        // A headless run cut short has nothing left to show once the race is over.
        reportOptions.quitWhenWritten = opt.report.has_value() || opt.headless;
        RaceReport::install(reportOptions);
    }
    if (opt.room) SceneManager::loadScene(CommandLineMatch::sceneName);
    // A bot starts racing at once, on the race asked for or the default one.
    else if (race.any() || opt.autopilot)
        RaceLaunch::start(race);
    else
        SceneManager::loadScene(kBootScene);

    if (opt.frames) {
        // A bot or test run: as fast as the machine goes, on the manual clock.
        for (int64_t i = 0; i < *opt.frames && !g_stop && !engine.quitRequested(); ++i) engine.frame();
    } else {
        // Paced to the target frame rate so the headless game plays at the speed a window would.
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        while (!g_stop && !engine.quitRequested()) {
            engine.frame();
            if (paced) continue;  // the window's clock hook already waited for this frame's slot
            // A headless bot run goes as fast as the machine does; its clock is the manual one anyway.
            if (opt.headless && (opt.autopilot || opt.report)) continue;
            int rate = engine.settings.targetFrameRate > 0 ? engine.settings.targetFrameRate : 60;
            next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / rate));
            std::this_thread::sleep_until(next);
        }
    }
    int status = 0;
    if (opt.room) {
        // A match stopped from outside (a signal, --frames) before it came to an end did not play.
        const CommandLineMatch* match = CommandLineMatch::instance();
        status = match && match->done ? CommandLineMatch::exitStatus() : 1;
    }
    if (opt.screenshot && !window->renderer().saveScreenshot(*opt.screenshot)) {
        std::fprintf(stderr, "kestrune: could not write the screenshot to '%s'\n", opt.screenshot->c_str());
        status = 1;
    }
    Engine::shutdown();
    SettingsController::applyWindowMode = nullptr;
    ShareController::captureScreenPng = nullptr;
    io.reset();  // it lets go of the window's event listener, so it goes first
    window.reset();
    embeddedServer.stop();  // after the engine, so no exchange of the game is still waiting for it
    return status;
}
