#include "content/levels/level_scenes.h"

#include <algorithm>

namespace ks {

const std::vector<std::string>& LevelScenes::levelIds() {
    static const std::vector<std::string> ids{"village", "desert", "city", "winter"};
    return ids;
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
