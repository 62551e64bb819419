#pragma once
// The game's command line: one table of flags, so --help always lists every flag there is.
// A feature adds its flag by adding a row to the table in command_line.cpp and a field to AppOptions.
// Parsed the GNU way: "--flag value" or "--flag=value", a short alias where the row has one ("-h"), the
// last of a repeated flag wins, and a flag that needs a value never takes the next flag as its value.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ks::app {

struct AppOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::optional<int64_t> frames;     // run this many frames, then exit 0
    double frameSeconds = 1.0 / 60.0;  // the manual clock's step when headless
    // What a phone's notification service would hand the game; the application services read them later
    // (main passes them on with ks::setLaunchNotifications, platform/os/launch_notifications.h).
    std::optional<std::string> pushPayload;  // a JSON object of text values
    std::optional<std::string> pushToken;
    std::optional<std::string> referrer;
    // What the game service would report: the player signed out, or the player's profile changed.
    bool signOut = false;
    bool profileChanged = false;
    // The game server: "embedded" runs one inside the game; else an https address (http for loopback only).
    std::string server = "embedded";
    // A race to start straight away instead of the menus; the race checks the names against the game's
    // levels and cars (ks::RaceLaunch, race/race_launch.h).
    std::optional<std::string> level, mode, lanes, car;
    std::optional<int32_t> seed;
    std::optional<float> freeSpeed, freeDensity;  // 0..1
    // A local multiplayer race: the player's run written at the finish, another run raced against.
    std::optional<std::string> recordRun, opponentRun;
    bool player2 = false;
    std::optional<float> targetKm;
    // A match on the game server: the room to play in, and a rematch asked for at the finish.
    std::optional<int32_t> room;
    bool rematch = false;
    // Bots and whole-game runs: a driver at the wheel, a race cut short, and what the race came to.
    bool autopilot = false;
    std::optional<double> seconds;      // end the race after this much game time
    std::optional<std::string> report;  // "json": write the race report on stdout when the race ends
    // The window and what leaves with it.
    std::optional<std::string> screenshot;  // PNG of the last frame, written before exit
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool mute = false;
    std::string audioCapture;  // --audio-capture: the WAV file the mix goes to instead of a device
    // The menu screen to open straight after the boot (checked by main against the menu's screen names).
    std::optional<std::string> menu;
};

struct Flag {
    std::string name;       // "--frames"
    std::string valueName;  // "N"; empty for a switch
    std::string help;
    /// Stores the value into the options; returns an error text, or "" when the value is fine.
    std::function<std::string(AppOptions&, const std::string& value)> apply;
};

/// Short forms of flags: {"-h", "--help"}.
const std::vector<std::pair<std::string, std::string>>& shortFlags();

const std::vector<Flag>& flagTable();

struct ParseResult {
    AppOptions options;
    std::string error;  // empty when the command line was understood
    bool ok() const { return error.empty(); }
};

/// Accepts "--flag value", "--flag=value" and a row's short name; refuses flags that cannot go together
/// (a headless run draws nothing, so it writes no screenshot).
ParseResult parseCommandLine(const std::vector<std::string>& args);
ParseResult parseCommandLine(int argc, char** argv);
std::string helpText();

}  // namespace ks::app
