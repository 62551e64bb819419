#pragma once
// The level scenes' road and scenery, built from the level descriptions (LevelLibrary): "village",
// "desert", "city" and "winter". Each build makes the level root (LevelController) with its tile templates
// and sets the level's sky, fog and sun; the race scene adds the race objects around it.
#include <string>
#include <vector>

#include "data/enums.h"

namespace ks {

class LevelController;

class LevelScenes {
  public:
    /// Hands the level builder to the race scenes and registers the traffic prefabs
    /// ("General/TrafficControllerLow", "Traffic/<model>"). Call once at start-up, before the race scenes
    /// are registered.
    static void registerContent();

    static const std::vector<std::string>& levelIds();
    static bool has(const std::string& levelId);
    /// Builds the level's road and scenery in the scene being built, for the road layout of this race.
    /// nullptr for a level with no description (unknown, broken, or streamed and not loaded yet).
    static LevelController* build(const std::string& levelId, LaneType layout);
};

}  // namespace ks
