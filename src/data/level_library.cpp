/*
 * Finds level descriptions by id, reading built-in ones from disk on first request and keeping
 * them in memory. Two maps in one static Known hold the state: levels handed in through addLoaded,
 * which find() consults first, and the results of disk lookups, failures included. Both last until
 * reset().
 */
#include "data/level_library.h"

#include <cstdlib>
#include <map>

#include "platform/engine/log.h"

namespace ks {

namespace {
struct Known {
    std::map<std::string, std::shared_ptr<const LevelDescription>> loaded;   // streamed, from bundles
    std::map<std::string, std::shared_ptr<const LevelDescription>> builtIn;  // nullptr: tried and failed
};
Known& known() {
    static Known k;
    return k;
}
}  // namespace

std::filesystem::path LevelLibrary::builtInFolder() {
    if (const char* assets = std::getenv("KESTRUNE_ASSETS"); assets && *assets)
        return std::filesystem::path(assets) / "levels";
#ifdef KESTRUNE_SOURCE_ASSETS
    return std::filesystem::path(KESTRUNE_SOURCE_ASSETS) / "levels";
#else
    return std::filesystem::path("assets") / "levels";
#endif
}

std::shared_ptr<const LevelDescription> LevelLibrary::find(const std::string& id) {
    Known& k = known();
    if (auto it = k.loaded.find(id); it != k.loaded.end()) return it->second;
    if (auto it = k.builtIn.find(id); it != k.builtIn.end()) return it->second;
    // Must precede the path below, which is built from the id.
    if (!LevelDescription::isLevelId(id)) return nullptr;
    std::shared_ptr<const LevelDescription> level;
    const std::filesystem::path file = builtInFolder() / (id + ".json");
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        LevelDescription::Result r = LevelDescription::loadFile(file.string());
        if (!r.ok())
            Log::error("level " + id + ": " + r.error);
        else if (r.level->id != id)
            Log::error("level " + id + ": " + file.string() + " describes \"" + r.level->id + "\"");
        else if (!r.level->tile.streamed)  // a streamed level is raced from its downloaded bundle only
            level = r.level;
    }
    // A nullptr is stored as well, so a missing or broken file is tried and logged once. A
    // streamed level also lands here as nullptr, yet a later addLoaded still makes it available
    // because `loaded` is searched first.
    k.builtIn[id] = level;
    return level;
}

void LevelLibrary::addLoaded(std::shared_ptr<const LevelDescription> level) {
    if (level) known().loaded[level->id] = std::move(level);
}

bool LevelLibrary::isLoaded(const std::string& id) { return known().loaded.count(id) > 0; }

void LevelLibrary::reset() { known() = Known{}; }

}  // namespace ks
