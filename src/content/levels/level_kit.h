#pragma once
// Shared pieces of the level scenes: the level root with its atmosphere and lighting points, road tiles with
// the road surface of either layout, scenery placement, dark zones and baked tunnel lighting.
#include <cstdint>
#include <string>
#include <vector>

#include "content/cars/traffic_mesh_kit.h"
#include "data/enums.h"
#include "platform/engine/object.h"
#include "platform/render/components.h"
#include "road/level_controller.h"
#include "road/level_tile.h"

namespace ks {

struct LevelLook {
    Color fog, skyTop, skyHorizon;
    Color light{1, 0.97f, 0.9f, 1}, ambient{0.45f, 0.47f, 0.52f, 1};
    Vec3 lightDirection{-0.3f, -1.0f, 0.5f};
    float fogStart = 70, fogEnd = 270;
    HSVSettings hsv;
};

struct RoadPalette {
    Color asphalt, line, centreLine, shoulder, ground;
    float shoulderWidth = 2.5f;  // beyond the edge line, before the ground
    float groundWidth = 80;      // ground strip out to the fog on each side
};

class LevelKit {
  public:
    static constexpr float roadHalfWidth = 7.4f;  // edge of the asphalt
    static constexpr float edgeLineX = 6.9f;
    static constexpr float laneDivider = 3.37f;  // between lanes 0|1 and 2|3
    static constexpr float dashPeriod = 8;       // tile lengths are multiples of this so dashes line up

    /// The level root: LevelController with light and dark points, the scene's sky, fog and sun set now.
    static LevelController& createLevel(const std::string& name, const LevelLook& look);
    /// The light and dark lighting points under a level's root, where the lighting anchors are moved to.
    static void addLightingPoints(LevelController& level);
    /// A tile template under the level root, with its ground mesh (road plus ground strips) as "ground".
    static LevelTile& createTile(LevelController& level, const std::string& name, int type,
                                 std::vector<int> next, int minRepeat, int maxRepeat, float length,
                                 const RoadPalette& palette, LaneType layout);
    /// Ends a tile's assembly: it wakes, measures its ground and waits out of sight until the road lays it.
    static void finishTile(LevelTile& tile);
    /// A renderer child of `parent` at `pos`, turned by `yaw` degrees.
    static MeshRenderer& place(GameObject& parent, const char* name, MeshPtr mesh, Vec3 pos, float yaw = 0,
                               Vec3 scale = {1, 1, 1}, MaterialPtr material = nullptr);
    /// A dark zone over the tile from zStart to zEnd (tile-local): a trigger box on the DARK_ZONE layer.
    static void addDarkZone(LevelTile& tile, float zStart, float zEnd, float halfWidth = 8);
    /// Bakes a renderer of the tile to a fixed light level (tunnel insides stay dim in every copy).
    static void bake(LevelTile& tile, const std::string& rendererPath, float lightLevel);
    /// The road surface of one tile: asphalt, markings of the layout, shoulders and ground, z from 0 to
    /// length.
    static MeshPtr roadMesh(float length, const RoadPalette& palette, LaneType layout);
    /// A falling-snow rig riding on `parent`, kept level at road height.
    static void addSnowfall(GameObject& parent, float z);

    /// Layout noise for scenery: the same numbers on every run, without touching the race's generator.
    static float noise(uint32_t a, uint32_t b = 0);

    static MaterialPtr lit() { return TrafficMeshKit::litMaterial(); }
};

}  // namespace ks
