/*
 * Measures a tile's length from its ground mesh and gives its baked renderers a fixed light level;
 * LevelController spaces and recycles tiles by that length.
 */
#include "road/level_tile.h"

#include <algorithm>

namespace ks {

namespace {

// Gives null when nothing lies at the path, and computeTile then skips that renderer.
MeshRenderer* rendererAt(GameObject& tile, const std::string& path) {
    if (path.empty()) return tile.getComponent<MeshRenderer>();
    Transform* t = tile.transform().find(path);
    return t ? t->gameObject().getComponent<MeshRenderer>() : nullptr;
}

}  // namespace

void LevelTile::awake() { computeTile(); }

void LevelTile::computeTile() {
    // A copy must measure the same length as its template, so the length comes from the shared mesh alone.
    tileLength = 0;
    // A missing ground, mesh or vertex list leaves the length 0, which makes validateTiles refuse
    // the level. Vertices from z -5 to 35 give 40.
    if (MeshRenderer* ground = rendererAt(gameObject(), tileGround); ground && ground->mesh) {
        const auto& v = ground->mesh->vertices;
        if (!v.empty()) {
            float lo = v.front().z, hi = v.front().z;
            for (const Vec3& p : v) {
                lo = std::min(lo, p.z);
                hi = std::max(hi, p.z);
            }
            tileLength = hi - lo;
        }
    }
    for (const RendererInfo& info : m_RendererInfo) {
        MeshRenderer* r = rendererAt(gameObject(), info.rendererPath);
        if (!r || info.lightmapIndex < 0) continue;
        r->useLightProbes = false;
        r->lightLevel = info.bakedLightLevel;
    }
}

float LevelTile::zEnd() const { return transform().position().z + tileLength; }

}  // namespace ks
