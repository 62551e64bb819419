#pragma once
// The four level scenes' road and scenery: "village", "desert", "city" and "winter". Each builder makes the
// level root (LevelController) with its tile templates and sets the level's sky, fog and sun; the race scene
// adds the race objects around it.
#include <string>
#include <vector>

#include "data/enums.h"

namespace ks {

class LevelController;

class LevelScenes {
  public:
    /// Hands the four level builders to the race scenes and registers the traffic prefabs
    /// ("General/TrafficControllerLow", "Traffic/<model>"). Call once at start-up, before the race scenes
    /// are registered.
    static void registerContent();

    static const std::vector<std::string>& levelIds();
    static bool has(const std::string& levelId);
    /// Builds the level's road and scenery in the scene being built, for the road layout of this race.
    /// nullptr for an unknown level id.
    static LevelController* build(const std::string& levelId, LaneType layout);

    static LevelController& buildVillageLevel(LaneType layout);
    static LevelController& buildDesertLevel(LaneType layout);
    static LevelController& buildCityLevel(LaneType layout);
    static LevelController& buildWinterLevel(LaneType layout);
};

}  // namespace ks
