/*
 * Works out where the game's files live by trying sources in a fixed order and taking the first
 * usable one. An empty path means "not given" throughout, so each step falls through to the next.
 * The data, config and pictures lookups let KESTRUNE_HOME win over everything, build on home() and
 * pass their result through ensure(), while home() and assets() create nothing. No result is
 * cached, so a changed environment variable takes effect at the next call.
 */
#include "platform/os/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/engine/log.h"

namespace ks {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG says relative paths in these variables are invalid and must be ignored.
fs::path absoluteEnv(const char* name) {
    fs::path p = env(name);
    return p.is_absolute() ? p : fs::path();
}

// The path comes back even when it could not be created; the failure is only logged, and callers
// meet it again when they open a file there.
fs::path ensure(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) Log::error("cannot create folder " + p.string() + ": " + ec.message());
    return p;
}

// XDG_PICTURES_DIR usually lives only in ~/.config/user-dirs.dirs as XDG_PICTURES_DIR="$HOME/Pictures".
fs::path picturesFromUserDirs(const fs::path& home) {
    fs::path configHome = absoluteEnv("XDG_CONFIG_HOME");
    if (configHome.empty()) configHome = home / ".config";
    std::ifstream in(configHome / "user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // For "$HOME/Pictures", substr(5) leaves "/Pictures". relative_path() drops the leading
        // slash, because appending an absolute path would replace home instead of extending it.
        if (v.rfind("$HOME", 0) == 0) return home / fs::path(v.substr(5)).relative_path();
        if (fs::path(v).is_absolute()) return v;
    }
    return {};
}

}  // namespace

fs::path Folders::home() {
    fs::path h = absoluteEnv("HOME");
    if (!h.empty()) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path Folders::data() {
    if (fs::path k = env("KESTRUNE_HOME"); !k.empty()) return ensure(k / "data");
    fs::path base = absoluteEnv("XDG_DATA_HOME");
    if (base.empty()) base = home() / ".local" / "share";
    return ensure(base / "kestrune");
}

fs::path Folders::config() {
    if (fs::path k = env("KESTRUNE_HOME"); !k.empty()) return ensure(k / "config");
    fs::path base = absoluteEnv("XDG_CONFIG_HOME");
    if (base.empty()) base = home() / ".config";
    return ensure(base / "kestrune");
}

fs::path Folders::pictures() {
    if (fs::path k = env("KESTRUNE_HOME"); !k.empty()) return ensure(k / "pictures");
    fs::path p = absoluteEnv("XDG_PICTURES_DIR");
    if (p.empty()) p = picturesFromUserDirs(home());
    if (p.empty()) p = home() / "Pictures";
    return ensure(p);
}

fs::path Folders::assets() {
    std::error_code ec;
    if (fs::path a = env("KESTRUNE_ASSETS"); !a.empty()) {
        if (fs::is_directory(a, ec)) return a;
        Log::warning("KESTRUNE_ASSETS=" + a.string() + " is not a folder; looking elsewhere");
    }
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // build/bin/kestrune -> ../../assets; an installed bin/kestrune -> ../share/kestrune/assets.
        for (const fs::path& rel :
             {fs::path("../../assets"), fs::path("../assets"), fs::path("../share/kestrune/assets")}) {
            // For /usr/bin/kestrune the three candidates become /assets, /usr/assets and
            // /usr/share/kestrune/assets.
            fs::path cand = (exe.parent_path() / rel).lexically_normal();
            // Requiring a lang folder inside keeps an unrelated folder that happens to be called
            // assets from being chosen.
            if (fs::is_directory(cand / "lang", ec)) return cand;
        }
    }
#ifdef KESTRUNE_SOURCE_ASSETS
    return fs::path(KESTRUNE_SOURCE_ASSETS);
#else
    return fs::path("assets");
#endif
}

}  // namespace ks
