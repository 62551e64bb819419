#pragma once
// The race scenes: one per level, named by the level id. Every race scene holds the same race objects (race
// controller, input, HUD and screens, camera, race sound); each level adds its own road and scenery through
// its level builder. A level without a builder of its own drives on a plain flat road.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ks {

using LevelBuilder = std::function<void(const std::string& levelId)>;

class RaceScene {
  public:
    /// Registers the race scene `levelId`; an empty builder gives the flat road. Registering again replaces
    /// it.
    static void registerRaceScene(const std::string& levelId, LevelBuilder levelBuilder = {});
    /// The builder the level content provides for `levelId`, used by every later registration of that level.
    static void setLevelBuilder(const std::string& levelId, LevelBuilder levelBuilder);
    /// Every level of the game, each with its own builder where the content gave one.
    static void registerAllLevels();

    /// Seed the race's generator with this when a race scene starts (nothing: leave it as it is).
    static void setSeed(std::optional<int32_t> seed);
    static std::optional<int32_t> seed();

    /// The shared race objects, in the order they update each frame.
    static void buildRaceObjects();
    /// The race sound and the windows of the menus every race scene holds (popup, loading overlay, settings,
    /// free-ride settings). Built by the game library (src/game/race_scene_parts.cpp), which knows the sound
    /// and the menus; the race answers to them only through its events and requests.
    static void buildSoundAndWindows();
    /// A plain road that lays itself ahead of the camera.
    static void buildFlatRoad(const std::string& levelId);

    /// Forget the builders and the seed (tests).
    static void resetForTests();
};

}  // namespace ks
