/*
 * Turns a level description into a live level in one pass. The look is converted and applied while
 * the root is made, the scenery meshes are cut or taken from the last build, and then each tile is
 * created, furnished and finished in turn. Props refer to meshes, and tiles to roads, by name, so
 * the description must be consistent before it gets here. Only one level's meshes are kept at a
 * time.
 */
#include "content/levels/level_scene_builder.h"

#include <map>

#include "content/levels/level_kit.h"

namespace ks {

namespace {

using Shape = LevelDescription::Shape;

// Merges the parts into one mesh. The first three numbers are the position and the rest depend on
// the shape: flats and panels need 5 in all, a tapered box 9, the others 6. The indexing does not
// check this, so the lists must already be long enough. Segment counts are stored as floats and
// cut to int.
MeshPtr cut(const std::vector<LevelDescription::Part>& parts) {
    TrafficMeshKit k;
    for (const LevelDescription::Part& p : parts) {
        const std::vector<float>& n = p.numbers;
        const Vec3 at{n[0], n[1], n[2]};
        switch (p.shape) {
            case Shape::Box:
                k.box(at, {n[3], n[4], n[5]}, p.color);
                break;
            case Shape::TaperedBox:
                k.taperedBox(at, {n[3], n[4]}, {n[5], n[6]}, n[7], n[8], p.color);
                break;
            case Shape::GableRoof:
                k.gableRoof(at, {n[3], n[4], n[5]}, p.color);
                break;
            case Shape::CylinderX:
                k.cylinderX(at, n[3], n[4], static_cast<int>(n[5]), p.color);
                break;
            case Shape::CylinderY:
                k.cylinderY(at, n[3], n[4], static_cast<int>(n[5]), p.color);
                break;
            case Shape::Cone:
                k.cone(at, n[3], n[4], static_cast<int>(n[5]), p.color);
                break;
            case Shape::Flat:
                k.flat(at, {n[3], n[4]}, p.color);
                break;
            case Shape::PanelZ:
                k.panelZ(at, {n[3], n[4]}, p.flag, p.color);
                break;
            case Shape::PanelX:
                k.panelX(at, {n[3], n[4]}, p.flag, p.color);
                break;
        }
    }
    return k.build();
}

// The meshes of the level last built, kept while the same description is raced again: a restart or the
// next race on the level reuses them instead of cutting every mesh again.
// The description is held, not just its address: a new description can never be mistaken for the old one.
const std::map<std::string, MeshPtr>& meshesOf(const std::shared_ptr<const LevelDescription>& level) {
    static std::shared_ptr<const LevelDescription> cutFor;
    static std::map<std::string, MeshPtr> meshes;
    // Compares the pointers, not the contents, so a reloaded description with equal data is cut
    // again.
    if (cutFor != level) {
        meshes.clear();
        for (const auto& [name, parts] : level->meshes) meshes[name] = cut(parts);
        // Set after the loop, so if cutting throws, the new description is not taken for one whose
        // meshes are ready.
        cutFor = level;
    }
    return meshes;
}

// Fills every field of LevelLook, so none of that struct's defaults show through.
LevelLook lookOf(const LevelDescription::Look& d) {
    LevelLook look;
    look.fog = d.fog;
    look.skyTop = d.skyTop;
    look.skyHorizon = d.skyHorizon;
    look.light = d.light;
    look.ambient = d.ambient;
    look.lightDirection = d.lightDirection;
    look.fogStart = d.fogStart;
    look.fogEnd = d.fogEnd;
    look.hsv = {d.paintSaturation, d.paintBrightness};
    return look;
}

RoadPalette paletteOf(const LevelDescription::Road& r) {
    // Values go in by position, in the order the palette declares its colours. The two widths keep
    // their defaults.
    return {r.asphalt, r.line, r.centreLine, r.shoulder, r.ground};
}

}  // namespace

LevelController& LevelSceneBuilder::build(const std::shared_ptr<const LevelDescription>& description,
                                          LaneType layout) {
    // The pointer must not be null; LevelScenes::build returns before this call when it finds no
    // description.
    const LevelDescription& d = *description;
    LevelController& level = LevelKit::createLevel(d.id, lookOf(d.look));
    const std::map<std::string, MeshPtr>& meshes = meshesOf(description);
    for (const LevelDescription::RoadTile& t : d.tiles) {
        LevelTile& tile = LevelKit::createTile(level, t.name, t.type, t.next, t.minRepeat, t.maxRepeat,
                                               t.length, paletteOf(d.roads.at(t.road)), layout);
        GameObject& g = tile.gameObject();
        // A prop naming a mesh the description lacks makes at() throw.
        for (const LevelDescription::Prop& p : t.props)
            LevelKit::place(g, p.name.c_str(), meshes.at(p.mesh), p.at, p.yaw, p.scale);
        for (const LevelDescription::Baked& b : t.baked) LevelKit::bake(tile, b.renderer, b.light);
        for (const LevelDescription::DarkZone& z : t.darkZones)
            LevelKit::addDarkZone(tile, z.from, z.to, z.halfWidth);
        for (float z : t.snowfall) LevelKit::addSnowfall(g, z);
        // Comes last, because the tile wakes here and should find its ground and scenery complete.
        LevelKit::finishTile(tile);
    }
    return level;
}

}  // namespace ks
