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
        // bundle, checked like any other.
        if (std::string error = BundleCache::ensureLoaded(id); !error.empty())
            Log::error("level " + id + ": " + error);
        level = LevelLibrary::find(id);
    }
    if (!level) return nullptr;
    return &LevelSceneBuilder::build(*level, layout);
}

}  // namespace ks
