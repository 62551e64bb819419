#include "content/levels/level_scenes.h"

#include <algorithm>

#include "content/cars/traffic_vehicles.h"
#include "content/levels/level_scene_builder.h"
#include "data/bundle_cache.h"
#include "data/level_library.h"
#include "platform/engine/log.h"
#include "race/race_data.h"
#include "race/race_scene.h"

namespace ks {

const std::vector<std::string>& LevelScenes::levelIds() {
    static const std::vector<std::string> ids{"village", "desert", "city", "winter"};
    return ids;
}

void LevelScenes::registerContent() {
    TrafficVehicles::registerPrefabs();
    for (const std::string& id : levelIds())
        RaceScene::setLevelBuilder(id, [](const std::string& levelId) {
            if (!build(levelId, RaceData::laneType())) {
                // Only a race started around the level screen gets here (the screen loads a streamed level's
                // bundle before its scene): the race still runs, on a plain road.
                Log::error("level " + levelId + " has no description loaded; racing on a plain road");
                RaceScene::buildFlatRoad(levelId);
            }
        });
}

bool LevelScenes::has(const std::string& id) {
    const auto& ids = levelIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

LevelController* LevelScenes::build(const std::string& id, LaneType layout) {
    std::shared_ptr<const LevelDescription> level = LevelLibrary::find(id);
    if (!level) {
        // A streamed level raced without the level screen (the command line, a multiplayer room): its cached
        // bundle, else the bundle the game's own server serves from this machine, both checked against the
        // manifest like a download.
        std::string error = BundleCache::ensureLoaded(id);
        if (const LevelManifest::Entry* entry = BundleCache::streamed(id);
            entry && !LevelLibrary::isLoaded(id)) {
            const std::filesystem::path local = LevelManifest::builtFolder() / entry->bundle;
            std::error_code ec;
            if (std::filesystem::exists(local, ec)) error = BundleCache::loadBundleFile(id, local);
        }
        if (!error.empty()) Log::error("level " + id + " has no bundle to race: " + error);
        level = LevelLibrary::find(id);
    }
    if (!level) return nullptr;
    return &LevelSceneBuilder::build(level, layout);
}

}  // namespace ks
