#pragma once
// One road tile of a level: a piece of road with its scenery, laid end to end with the others by
// LevelController. Tiles are pooled and copied with GameObject::instantiate, so nothing here may point into
// another tile's objects: renderers are named by their path below the tile.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/render/components.h"

namespace ks {

class LevelTile : public BehaviourOf<LevelTile> {
  public:
    /// Baked lighting of one renderer of the tile (tunnel walls stay dark whatever the anchor says).
    struct RendererInfo {
        std::string rendererPath;   // path below the tile object, "tunnel/wall_left"
        int lightmapIndex = -1;     // -1: not baked, the renderer keeps following the lighting anchor
        float bakedLightLevel = 1;  // light level the renderer is drawn with when baked
    };

    float tileLength = 0;    // along z, from the ground mesh's bounds (computed in awake)
    std::string tileGround;  // path of the ground renderer below the tile object; "" = the tile itself
    int tileType = 0;
    std::vector<int> nextTileTypes;  // kinds allowed after this tile; shuffled in place on every use
    int minRepeat = 1, maxRepeat = 1;
    float lightProbeZOffset = 0;
    std::vector<RendererInfo> m_RendererInfo;

    void awake() override;

    /// Ground length and baked lighting; awake runs it, content builders may call it again after edits.
    void computeTile();
    /// z of the tile's far end.
    float zEnd() const;
};

}  // namespace ks
