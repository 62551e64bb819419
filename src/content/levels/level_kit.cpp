/*
 * Supplies the steps from which level code assembles a scene: a root, tiles hung under it, and
 * whatever is put on each tile. A tile starts inactive, gathers its props, dark zones, baked
 * entries and snow, and is woken by the finishing call, so additions belong between those two
 * calls. Creating a root also writes the level's atmosphere into the current render settings at
 * once. Road meshes and the snowflake material sit in function statics, so tiles and levels share
 * them.
 */
#include "content/levels/level_kit.h"

#include <map>
#include <tuple>

#include "platform/engine/trigger.h"
#include "road/light_probe_trigger.h"
#include "road/particle_sorting_layer.h"
#include "road/race_layers.h"
#include "road/road.h"
#include "road/snow_controller.h"

namespace ks {

// Hashes the pair with wrapping unsigned arithmetic, so equal arguments give equal results. The
// low 24 bits over 0xFFFFFF give a value from 0 to 1, both ends possible, and 24 bits fit a float
// exactly. Callers vary b for each property they scatter, so one index can drive position, turn
// and size separately.
float LevelKit::noise(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void LevelKit::addLightingPoints(LevelController& level) {
    // The lighting points sit far below the road, where nothing is drawn: only the anchors go there.
    Transform& root = level.gameObject().transform();
    GameObject& light = GameObject::create("light_zone");
    light.transform().setParent(&root, false);
    light.transform().localPosition = {0, -500, 0};
    GameObject& dark = GameObject::create("dark_zone");
    dark.transform().setParent(&root, false);
    dark.transform().localPosition = {0, -500, -20};
    level.lightZoneTransform = &light.transform();
    level.darkZoneTransform = &dark.transform();
}

LevelController& LevelKit::createLevel(const std::string& name, const LevelLook& look) {
    GameObject& root = GameObject::create(name);
    auto& level = root.addComponent<LevelController>();
    level.fogColor = look.fog;
    level.hsvSettings = look.hsv;
    addLightingPoints(level);

    // These writes go to the shared current settings, not to the level object, so building a
    // second level replaces the look of the first.
    RenderSettings& rs = RenderSettings::current();
    rs.fog = true;
    rs.fogColor = look.fog;
    rs.fogStart = look.fogStart;
    rs.fogEnd = look.fogEnd;
    rs.skyTop = look.skyTop;
    rs.skyHorizon = look.skyHorizon;
    rs.lightColor = look.light;
    rs.ambientColor = look.ambient;
    rs.lightDirection = look.lightDirection;
    return level;
}

MeshPtr LevelKit::roadMesh(float L, const RoadPalette& p, LaneType layout) {
    using Key = std::tuple<float, int, float, float, float, float, float>;
    static std::map<Key, MeshPtr> cache;
    // The village's road and river palettes share length and layout but differ in the red of
    // shoulder and ground, so each gets its own entry.
    Key key{L, static_cast<int>(layout), p.asphalt.r, p.asphalt.g, p.shoulder.r, p.ground.r, p.ground.g};
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    TrafficMeshKit k;
    const float mid = L / 2;
    // Surfaces are layered by small height steps so they do not flicker through one another:
    // ground -0.03, shoulder -0.01, asphalt 0, paint 0.01. With the default widths a shoulder
    // covers x 7.4 to 9.9 and the ground 9.9 to 89.9.
    k.flat({0, 0, mid}, {roadHalfWidth * 2, L}, p.asphalt);
    const float sw = p.shoulderWidth, gw = p.groundWidth;
    k.flat({roadHalfWidth + sw / 2, -0.01f, mid}, {sw, L}, p.shoulder);
    k.flat({-roadHalfWidth - sw / 2, -0.01f, mid}, {sw, L}, p.shoulder);
    k.flat({roadHalfWidth + sw + gw / 2, -0.03f, mid}, {gw, L}, p.ground);
    k.flat({-roadHalfWidth - sw - gw / 2, -0.03f, mid}, {gw, L}, p.ground);
    // Edge lines run through; lane dividers are dashed 3 on, 5 off.
    k.flat({edgeLineX, 0.01f, mid}, {0.18f, L}, p.line);
    k.flat({-edgeLineX, 0.01f, mid}, {0.18f, L}, p.line);
    // For L = 64 the dashes start at 1, 9 and so on up to 57, and the last ends at 60. The next
    // tile's first dash starts 1 in, which gives the same gap of 5 across the seam.
    for (float z = 1; z + 3 <= L; z += dashPeriod) {
        k.flat({laneDivider, 0.01f, z + 1.5f}, {0.16f, 3}, p.line);
        k.flat({-laneDivider, 0.01f, z + 1.5f}, {0.16f, 3}, p.line);
        if (layout == LaneType::FOURLANES) k.flat({0, 0.01f, z + 1.5f}, {0.16f, 3}, p.line);
    }
    // Each stripe covers 0.10 to 0.24 from the centre, which leaves a gap of 0.2 between them.
    if (layout == LaneType::TWOLANES) {
        // The two directions are parted by a double solid line.
        k.flat({0.17f, 0.012f, mid}, {0.14f, L}, p.centreLine);
        k.flat({-0.17f, 0.012f, mid}, {0.14f, L}, p.centreLine);
    }
    MeshPtr m = k.build();
    cache[key] = m;
    return m;
}

LevelTile& LevelKit::createTile(LevelController& level, const std::string& name, int type,
                                std::vector<int> next, int minRepeat, int maxRepeat, float length,
                                const RoadPalette& palette, LaneType layout) {
    GameObject& go = GameObject::create(name);
    go.setActive(false);  // the tile measures itself when it wakes, once its ground is in place
    go.transform().setParent(&level.transform(), false);
    GameObject& ground = GameObject::create("ground");
    ground.transform().setParent(&go.transform(), false);
    auto& r = ground.addComponent<MeshRenderer>();
    r.mesh = roadMesh(length, palette, layout);
    r.material = lit();
    ground.addComponent<Road>();
    auto& tile = go.addComponent<LevelTile>();
    // Must stay equal to the name given to the ground child above.
    tile.tileGround = "ground";
    tile.tileType = type;
    tile.nextTileTypes = std::move(next);
    tile.minRepeat = minRepeat;
    tile.maxRepeat = maxRepeat;
    return tile;
}

void LevelKit::finishTile(LevelTile& tile) {
    // Moved before it is activated, so code that runs on waking already finds the tile at its
    // parking place.
    tile.transform().localPosition = {0, 0, LevelController::parkedZ};
    tile.gameObject().setActive(true);
}

MeshRenderer& LevelKit::place(GameObject& parent, const char* name, MeshPtr mesh, Vec3 pos, float yaw,
                              Vec3 scale, MaterialPtr material) {
    GameObject& go = GameObject::create(name);
    go.transform().setParent(&parent.transform(), false);
    go.transform().localPosition = pos;
    go.transform().setLocalEulerAngles({0, yaw, 0});
    go.transform().localScale = scale;
    auto& r = go.addComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.material = material ? std::move(material) : lit();
    return r;
}

void LevelKit::addDarkZone(LevelTile& tile, float zStart, float zEnd, float halfWidth) {
    GameObject& go = GameObject::create("dark_zone_trigger");
    go.layer = RaceLayers::DARK_ZONE;
    go.transform().setParent(&tile.transform(), false);
    // The box is centred between the two ends and reaches from y 0 to 4. A zone from 18 to 78 sits
    // at z 48 with a length of 60.
    go.transform().localPosition = {0, 2, (zStart + zEnd) / 2};
    auto& box = go.addComponent<TriggerBox>();
    box.size = {halfWidth * 2, 4, zEnd - zStart};
    go.addComponent<LightProbeTrigger>();
}

void LevelKit::bake(LevelTile& tile, const std::string& path, float lightLevel) {
    // The path names a renderer child of the tile, so it must match the name passed to place().
    tile.m_RendererInfo.push_back({path, 0, lightLevel});
}

void LevelKit::addSnowfall(GameObject& parent, float z) {
    GameObject& rig = GameObject::create("snowfall");
    rig.transform().setParent(&parent.transform(), false);
    rig.transform().localPosition = {0, 0, z};
    rig.addComponent<SnowController>();
    // Made on the first call and then used by the emitters of every rig.
    static MaterialPtr flake = [] {
        auto m = std::make_shared<Material>("transparent");
        m->color = {1, 1, 1, 0.9f};
        m->renderQueue = 3000;
        return m;
    }();
    // Emitters spread over the width of the road; each throws flakes wide and lets them drift down.
    const Vec3 spots[] = {{-9, 14, -12}, {-2, 15, 6}, {5, 14, -4}, {11, 15, 14}};
    for (const Vec3& at : spots) {
        GameObject& emitter = GameObject::create("snow_emitter");
        emitter.transform().setParent(&rig.transform(), false);
        emitter.transform().localPosition = at;
        auto& ps = emitter.addComponent<ParticleSystem>();
        ps.material = flake;
        // 28 flakes a second living 3.5 seconds make about 98 alive at once, just under the cap of
        // 110. Raising the rate or the lifetime alone soon runs into that cap.
        ps.emissionRate = 28;
        ps.startLifetime = 3.5f;
        ps.startSpeed = 5;
        ps.startSize = 0.18f;
        ps.endSize = 0.12f;
        ps.startColor = {1, 1, 1, 0.95f};
        ps.endColor = {1, 1, 1, 0.5f};
        // Over 3.5 seconds this pull alone moves a flake about 19.6 down and 3 sideways, enough to
        // reach the road from emitters 14 to 15 high.
        ps.gravity = {0.5f, -3.2f, 0};
        ps.spread = 1.0f;
        ps.maxParticles = 110;
        ps.loop = true;
        ps.playOnEnable = true;
        emitter.addComponent<ParticleSortingLayer>().renderQueue = 3100;
    }
}

}  // namespace ks
