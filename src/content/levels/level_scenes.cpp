#include "content/levels/level_scenes.h"

#include <algorithm>

#include "content/cars/traffic_vehicles.h"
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
        RaceScene::setLevelBuilder(id,
                                   [](const std::string& levelId) { build(levelId, RaceData::laneType()); });
}

bool LevelScenes::has(const std::string& id) {
    const auto& ids = levelIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

LevelController* LevelScenes::build(const std::string& id, LaneType layout) {
    if (id == "village") return &buildVillageLevel(layout);
    if (id == "desert") return &buildDesertLevel(layout);
    if (id == "city") return &buildCityLevel(layout);
    if (id == "winter") return &buildWinterLevel(layout);
    return nullptr;
}

}  // namespace ks
