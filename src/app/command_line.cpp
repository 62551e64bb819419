/*
 * Turns the words of the command line into an AppOptions, and builds the help text from the same
 * table of flags. Each table entry pairs a flag's name, value name and help with an apply
 * function, which checks the value and stores it. The parser finds the entry for each word,
 * decides where its value comes from and calls apply. An empty string means success throughout;
 * any other string is the end of an error message, which the parser puts after the flag's name.
 * Parsing stops at the first error. Combinations of flags are judged only once every word has been
 * applied, so the order of flags does not affect that check.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "race/race_data.h"
#include "services/game_server_address.h"

namespace ks::app {

namespace {

std::string parseCount(const std::string& v, std::optional<int64_t>& out) {
    // Only digits get through, so "-1", "+5" and " 5" are refused here although strtoll would read
    // them. That leaves overflow as the one failure to test for below.
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos)
        return "expects a whole number of frames, got '" + v + "'";
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long long n = std::strtoll(v.c_str(), nullptr, 10);
    if (errno == ERANGE) return "the number of frames '" + v + "' is too large";
    out = n;
    return "";
}

std::string parseSeconds(const std::string& v, double& out) {
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(v.c_str(), &end);
    // Comparing end with the end of the text refuses trailing characters, as in "2s". The isfinite
    // test is needed because strtod reads "inf" and "nan", and a NaN would slip past d <= 0. The
    // output is written only after all tests pass, so a refused value leaves the default in place.
    if (v.empty() || end != v.c_str() + v.size() || errno == ERANGE || !std::isfinite(d) || d <= 0)
        return "expects a positive number of seconds, got '" + v + "'";
    out = d;
    return "";
}

std::string parseWindowSize(const std::string& v, int& out) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 10);
    // The range is tested on the long, before the cast to int, so the cast cannot change the
    // number. Both limits are accepted: 64 and 16384 pass, 63 and 16385 do not.
    if (v.empty() || end != v.c_str() + v.size() || errno == ERANGE || n < 64 || n > 16384)
        return "expects a number of pixels from 64 to 16384, got '" + v + "'";
    out = static_cast<int>(n);
    return "";
}

std::string parseSeed(const std::string& v, std::optional<int32_t>& out) {
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(v.c_str(), &end, 10);
    // The empty test matters: strtoll reads "" as 0 with end at the end of the text, so without it
    // an empty value would become seed 0. Reading into a long long lets 2147483648 be seen as too
    // large instead of being cut to 32 bits.
    if (v.empty() || end != v.c_str() + v.size() || errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
        return "expects a whole number that fits 32 bits, got '" + v + "'";
    out = static_cast<int32_t>(n);
    return "";
}

// Both ends are allowed, so 0 is a real choice, and the optional keeps it apart from a flag that
// was not given. errno is not needed: a number too large comes back infinite and fails isfinite,
// and one too small ends up at or near 0, which is in range.
std::string parseShare(const std::string& v, std::optional<float>& out) {
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(d) || d < 0 || d > 1)
        return "expects a number from 0 to 1, got '" + v + "'";
    out = static_cast<float>(d);
    return "";
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// A word after a flag that needs a value is that value unless it is itself a flag: "--level --mode ENDLESS"
// is a missing level, not a level called "--mode". A lone "-" and negative numbers ("--seed -3") are values.
bool looksLikeFlag(const std::string& arg) {
    // A word shorter than two characters is never a flag, which covers both the lone "-" and an
    // empty argument. It also makes reading arg[1] valid below.
    if (arg.size() < 2 || arg[0] != '-') return false;
    if (arg[1] == '-') return true;
    // A digit or a point after the dash marks a negative number, so "-3" and "-.5" are values
    // while "-h" is a flag. The cast is needed because isdigit is undefined for negative char
    // values.
    return !(std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
}

// Flags that each make sense alone but not together.
std::string conflicts(const AppOptions& o) {
    // The tests run in order and the first match is the one reported. This one comes first, so the
    // later tests can look at the room alone.
    if (o.rematch && !o.room) return "--rematch needs --room";
    // An unset mode compares unequal to any text, so --room without --mode is refused as well.
    if (o.room && o.mode != std::optional<std::string>("MULTIPLAYER"))
        return "--room needs --mode MULTIPLAYER";
    // The seed is an optional, so this asks whether it was given, not whether it is nonzero:
    // --seed 0 conflicts with --room too.
    if (o.room && (o.level || o.seed || o.recordRun || o.opponentRun || o.player2 || o.targetKm))
        return "--room plays the game server's match: its room decides the level and target, the server "
               "the seed, side and opponent (leave out --level, --seed, --record-run, --opponent-run, "
               "--player2 and --target-km)";
    if (o.headless && o.screenshot)
        return "--screenshot cannot be used with --headless: a headless run draws nothing (leave out "
               "--headless to draw off-screen)";
    return "";
}

}  // namespace

// Pairs of short name and long name. The parser swaps the short name for the long one before its
// lookup, so flagTable needs no entries for short names, and helpText reads the same pairs.
const std::vector<std::pair<std::string, std::string>>& shortFlags() {
    static const std::vector<std::pair<std::string, std::string>> table = {{"-h", "--help"}};
    return table;
}

const std::vector<Flag>& flagTable() {
    // Built on the first call and kept for the life of the program, so pointers and references to
    // entries stay valid. The level and car names in the help texts are read from RaceData at that
    // moment.
    static const std::vector<Flag> table = {
        {"--help", "", "show this list of flags and exit",
         [](AppOptions& o, const std::string&) {
             o.help = true;
             return std::string();
         }},
        {"--version", "", "print the game's version and exit",
         [](AppOptions& o, const std::string&) {
             o.version = true;
             return std::string();
         }},
        {"--headless", "", "run without a window, pictures or sound, on a manual clock (tests, bots)",
         [](AppOptions& o, const std::string&) {
             o.headless = true;
             return std::string();
         }},
        {"--frames", "N", "run N frames, then exit",
         [](AppOptions& o, const std::string& v) { return parseCount(v, o.frames); }},
        {"--dt", "SECONDS", "length of one frame on the headless clock (default 1/60)",
         [](AppOptions& o, const std::string& v) { return parseSeconds(v, o.frameSeconds); }},
        {"--push-payload", "JSON", "a push message's payload, as a notification would deliver it",
         [](AppOptions& o, const std::string& v) {
             o.pushPayload = v;
             return std::string();
         }},
        {"--push-token", "TOKEN", "the push registration token",
         [](AppOptions& o, const std::string& v) {
             o.pushToken = v;
             return std::string();
         }},
        {"--referrer", "TEXT", "the install referrer",
         [](AppOptions& o, const std::string& v) {
             o.referrer = v;
             return std::string();
         }},
        {"--sign-out", "", "the game service reports the player signed out",
         [](AppOptions& o, const std::string&) {
             o.signOut = true;
             return std::string();
         }},
        {"--profile-changed", "", "the game service reports a change of the player's profile",
         [](AppOptions& o, const std::string&) {
             o.profileChanged = true;
             return std::string();
         }},
        {"--server", "URL", "the game server: embedded (default, runs inside the game) or an https address",
         [](AppOptions& o, const std::string& v) {
             // The address is stored only when the check returns no message; a refused one leaves
             // o.server as it was.
             if (std::string err = GameServerAddress::check(v); !err.empty()) return "refused: " + err;
             o.server = v;
             return std::string();
         }},
        {"--level", "ID", "start a race on this level straight away (" + joined(RaceData::levelIds()) + ")",
         [](AppOptions& o, const std::string& v) {
             // The text is stored as typed and not compared with the ids listed in the help. The
             // same goes for --mode, --lanes, --car and --menu.
             o.level = v;
             return std::string();
         }},
        {"--mode", "MODE", "the race's game type: ENDLESS, TIME_ATTACK, FREE_RIDE or MULTIPLAYER",
         [](AppOptions& o, const std::string& v) {
             o.mode = v;
             return std::string();
         }},
        {"--lanes", "LANES", "the road: FOURLANES (one way) or TWOLANES (two way)",
         [](AppOptions& o, const std::string& v) {
             o.lanes = v;
             return std::string();
         }},
        {"--car", "MODEL", "the car to race: " + joined(RaceData::carModels()),
         [](AppOptions& o, const std::string& v) {
             o.car = v;
             return std::string();
         }},
        {"--seed", "N", "seed of the race's generator, set when the race scene starts",
         [](AppOptions& o, const std::string& v) { return parseSeed(v, o.seed); }},
        {"--free-speed", "S", "free ride: traffic speed from 0 to 1",
         [](AppOptions& o, const std::string& v) { return parseShare(v, o.freeSpeed); }},
        {"--free-density", "D", "free ride: traffic density from 0 to 1",
         [](AppOptions& o, const std::string& v) { return parseShare(v, o.freeDensity); }},
        {"--record-run", "FILE", "multiplayer: write the player's run to FILE at the finish",
         [](AppOptions& o, const std::string& v) {
             // An empty value can get this far: "--record-run=" carries an inline value of no
             // characters, and an empty argument after the flag is taken as its value.
             if (v.empty()) return std::string("needs a file name");
             o.recordRun = v;
             return std::string();
         }},
        {"--opponent-run", "FILE", "multiplayer: race the run in FILE (its seed, level and target)",
         [](AppOptions& o, const std::string& v) {
             if (v.empty()) return std::string("needs a file name");
             o.opponentRun = v;
             return std::string();
         }},
        {"--player2", "", "multiplayer: start on player 2's side (left)",
         [](AppOptions& o, const std::string&) {
             o.player2 = true;
             return std::string();
         }},
        {"--target-km", "KM", "multiplayer: the race's target distance in km (default 1)",
         [](AppOptions& o, const std::string& v) {
             double km = 0;
             std::string err = parseSeconds(v, km);
             // parseSeconds is borrowed for its test of a positive, finite number, but its message
             // speaks of seconds, so it is replaced with one about distance.
             if (!err.empty() || !(km > 0)) return std::string("needs a distance above 0");
             o.targetKm = static_cast<float>(km);
             return std::string();
         }},
        {"--room", "ID",
         "multiplayer: play a match in this room of the game server (sync, find game, bet, race, upload, "
         "pot); exits 3 for an unknown room, 4 when the server does not answer, 5 when it refuses, 6 "
         "without the coins for the bet",
         [](AppOptions& o, const std::string& v) {
             // parseSeed supplies the 32-bit range test, and the local keeps a refused id out of
             // the options. The id is read only when err is empty, since parseSeed leaves it unset
             // on failure.
             std::optional<int32_t> id;
             std::string err = parseSeed(v, id);
             if (!err.empty() || *id <= 0) return "expects a room id above 0, got '" + v + "'";
             o.room = id;
             return std::string();
         }},
        {"--rematch", "", "multiplayer: with --room, ask for a rematch at the finish and play it too",
         [](AppOptions& o, const std::string&) {
             o.rematch = true;
             return std::string();
         }},
        {"--autopilot", "", "a bot drives the race (steering, pedals, nitro and slow motion like a player)",
         [](AppOptions& o, const std::string&) {
             o.autopilot = true;
             return std::string();
         }},
        {"--seconds", "S", "end the race after S seconds of game time, as a game over would",
         [](AppOptions& o, const std::string& v) {
             double s = 0;
             std::string err = parseSeconds(v, s);
             if (err.empty()) o.seconds = s;
             return err;
         }},
        {"--report", "FORMAT", "when the race ends, write its report on stdout (json) and exit",
         [](AppOptions& o, const std::string& v) {
             // The match is exact, so "JSON" in capitals is refused.
             if (v != "json") return "supports only json, got '" + v + "'";
             o.report = v;
             return std::string();
         }},
        {"--screenshot", "FILE", "write a PNG of the last frame to FILE before exiting",
         [](AppOptions& o, const std::string& v) {
             if (v.empty()) return std::string("needs a file name");
             o.screenshot = v;
             return std::string();
         }},
        {"--width", "PIXELS", "width of the window (default 1280)",
         [](AppOptions& o, const std::string& v) { return parseWindowSize(v, o.width); }},
        {"--height", "PIXELS", "height of the window (default 720)",
         [](AppOptions& o, const std::string& v) { return parseWindowSize(v, o.height); }},
        {"--fullscreen", "", "start in fullscreen (F11 toggles it)",
         [](AppOptions& o, const std::string&) {
             o.fullscreen = true;
             return std::string();
         }},
        {"--mute", "", "play no sound",
         [](AppOptions& o, const std::string&) {
             o.mute = true;
             return std::string();
         }},
        {"--audio-capture", "FILE.wav", "mix the game's sound into a 16-bit WAV file, in step with game time",
         [](AppOptions& o, const std::string& v) {
             if (v.empty()) return std::string("--audio-capture needs a file name");
             o.audioCapture = v;
             return std::string();
         }},
        {"--menu", "SCREEN",
         "open the menu on one screen: main, garage, levels, modes, settings, store, rooms, dailybonus, "
         "prize, "
         "highscores or achievements",
         [](AppOptions& o, const std::string& v) {
             o.menu = v;
             return std::string();
         }},
    };
    return table;
}

// Flags are applied from left to right, so a repeated flag that takes a value overwrites the
// earlier one. On an error the options already applied stay in the result, so a caller must look
// at error before using them.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    const auto& table = flagTable();
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only the first '=' splits, so "--referrer=a=b" gives the value "a=b". Words without a
        // leading "--" are left whole: "-h=1" matches no flag and is refused.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        for (auto& [shortName, longName] : shortFlags())
            if (arg == shortName) arg = longName;
        const Flag* flag = nullptr;
        for (auto& f : table)
            if (f.name == arg) flag = &f;
        if (!flag) {
            // The message quotes args[i], the word as typed, because arg may have lost its
            // "=value" by now.
            r.error = looksLikeFlag(args[i])
                          ? "unknown flag '" + args[i] + "'"
                          : "unexpected argument '" + args[i] + "' (the game takes only flags)";
            return r;
        }
        std::string value;
        if (flag->valueName.empty()) {
            // This tests whether there was an '=' at all, so "--mute=" is refused even though
            // nothing follows it.
            if (inlineValue) {
                r.error = flag->name + " takes no value";
                return r;
            }
        } else if (inlineValue) {
            // An inline value skips the looksLikeFlag test, so a value that starts with a dash can
            // be given this way, as in "--push-token=-abc".
            value = *inlineValue;
        } else if (i + 1 < args.size() && !looksLikeFlag(args[i + 1])) {
            // Moving i on consumes the value, so the loop does not read it again as a flag.
            value = args[++i];
        } else {
            // If a word follows at this point it must look like a flag, or it would have been
            // taken as the value. The bounds test keeps args[i + 1] from being read when the flag
            // is the last word.
            r.error = flag->name + " needs a value (" + flag->valueName + ")" +
                      (i + 1 < args.size() ? ", but is followed by the flag '" + args[i + 1] + "'" : "");
            return r;
        }
        if (std::string err = flag->apply(r.options, value); !err.empty()) {
            r.error = flag->name + " " + err;
            return r;
        }
    }
    // Help and version answer at once, whatever else is on the line.
    if (!r.options.help && !r.options.version) r.error = conflicts(r.options);
    return r;
}

ParseResult parseCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 because argv[0] holds the program's name, not a flag.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parseCommandLine(args);
}

std::string helpText() {
    std::string out =
        "usage: kestrune [flags]\n\nA flag's value follows it (--level desert) or joins it with '=' "
        "(--level=desert).\n\nflags:\n";
    size_t width = 0;
    auto leftColumn = [](const Flag& f) {
        std::string left;
        for (auto& [shortName, longName] : shortFlags())
            if (longName == f.name) left += shortName + ", ";
        return left + f.name + (f.valueName.empty() ? "" : " " + f.valueName);
    };
    // A first pass finds the widest left column, so that the second can line up the help texts.
    for (auto& f : flagTable()) width = std::max(width, leftColumn(f).size());
    for (auto& f : flagTable()) {
        std::string left = leftColumn(f);
        // width is the largest of these sizes, so the unsigned subtraction cannot wrap. The widest
        // entry, "--audio-capture FILE.wav", has 24 characters and gets 2 spaces; "-h, --help" has
        // 10 and gets 24 - 10 + 2 = 16.
        out += "  " + left + std::string(width - left.size() + 2, ' ') + f.help + "\n";
    }
    return out;
}

}  // namespace ks::app
