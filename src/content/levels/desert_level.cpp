// The desert: a straight highway across the sand between saguaro cacti and boulders, red mesas on the
// horizon, a canyon cut and a tunnel through a mesa.
#include "content/levels/level_kit.h"
#include "content/levels/level_scenes.h"

namespace ks {

namespace {

// Builds the desert level from open road, a tunnel through a mesa and a canyon. The mesh functions
// cut rocks, cacti and walls once and keep them in statics, and desertDressing() scatters the
// small props using noise values picked by seed. buildDesertLevel() sets the look, then creates,
// fills and finishes the tiles one after another; the tunnel tile also bakes its lining and marks
// a dark zone.
enum DesertTile { OPEN = 0, TUNNEL = 1, CANYON = 2 };

const Color rockRed = Color::hex(0xb5552f), rockLight = Color::hex(0xd07a45), rockDark = Color::hex(0x8c3f25);

MeshPtr cactusMesh(int variant) {
    static MeshPtr cache[2];
    MeshPtr& m = cache[variant % 2];
    if (m) return m;
    TrafficMeshKit k;
    const Color green = Color::hex(0x4f7f3a), light = Color::hex(0x5f9446);
    float h = variant % 2 ? 4.2f : 3.2f;
    k.cylinderY({0, 0, 0}, 0.35f, h, 7, green);
    k.cone({0, h, 0}, 0.35f, 0.3f, 7, light);
    // Two arms bent upwards.
    k.box({0.65f, h * 0.45f, 0}, {1.0f, 0.4f, 0.4f}, green);
    // The upright part starts inside the end of the horizontal box, so the elbow is closed. It
    // rises from 0.45 to 0.8 of the height and stays below the tip.
    k.cylinderY({1.0f, h * 0.45f, 0}, 0.28f, h * 0.35f, 6, light);
    // Only odd variants, the 4.2 high ones, get this second arm.
    if (variant % 2) {
        k.box({-0.6f, h * 0.6f, 0}, {0.9f, 0.36f, 0.36f}, green);
        k.cylinderY({-0.95f, h * 0.6f, 0}, 0.25f, h * 0.25f, 6, light);
    }
    m = k.build();
    return m;
}

MeshPtr rockMesh(int variant) {
    static MeshPtr cache[3];
    MeshPtr& m = cache[variant % 3];
    if (m) return m;
    TrafficMeshKit k;
    // Sizes and offsets below are multiplied by s, so the three variants are one rock at scales
    // 0.8, 1.4 and 2.0.
    float s = 0.8f + 0.6f * (variant % 3);
    k.taperedBox({0, 0, 0}, {2.2f * s, 1.8f * s}, {1.2f * s, 0.9f * s}, 1.3f * s, 0.2f * s, rockRed);
    k.taperedBox({0.9f * s, 0, 0.7f * s}, {1.2f * s, 1.1f * s}, {0.5f * s, 0.5f * s}, 0.8f * s, 0, rockDark);
    m = k.build();
    return m;
}

MeshPtr mesaMesh(int variant) {
    static MeshPtr cache[2];
    MeshPtr& m = cache[variant % 2];
    if (m) return m;
    TrafficMeshKit k;
    float w = variant % 2 ? 40 : 28, d = variant % 2 ? 30 : 46, h = variant % 2 ? 22 : 30;
    // Three layers take 0.45, 0.4 and 0.15 of the height. A layer's base has the size of the top
    // below it, so the cliff has no steps; change those factors in pairs.
    k.taperedBox({0, 0, 0}, {w, d}, {w * 0.8f, d * 0.8f}, h * 0.45f, 0, rockRed);
    k.taperedBox({0, h * 0.45f, 0}, {w * 0.8f, d * 0.8f}, {w * 0.72f, d * 0.72f}, h * 0.4f, 0, rockLight);
    k.taperedBox({0, h * 0.85f, 0}, {w * 0.72f, d * 0.72f}, {w * 0.7f, d * 0.7f}, h * 0.15f, 0, rockDark);
    m = k.build();
    return m;
}

MeshPtr duneMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    // Starts 0.2 below the ground so that the dune's lower edge is buried.
    k.taperedBox({0, -0.2f, 0}, {14, 10}, {5, 3}, 2.2f, 1, Color::hex(0xe6c183));
    m = k.build();
    return m;
}

MeshPtr tunnelMesh(float zStart, float zEnd) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    float len = zEnd - zStart, mid = (zStart + zEnd) / 2;
    // The mesa the road cuts through, with the tunnel mouth framed in darker stone.
    k.box({-22, 9, mid}, {28, 18, len + 10}, rockRed);
    k.box({22, 9, mid}, {28, 18, len + 10}, rockRed);
    k.box({0, 14.5f, mid}, {16, 9, len + 10}, rockLight);
    k.taperedBox({0, 18, mid}, {60, len + 10}, {44, len - 6}, 6, 0, rockLight);
    for (float z : {zStart - 5.05f, zEnd + 5.05f}) {
        bool entry = z < mid;
        // The frame sits 0.05 in front of the rock, and entry turns it outwards at either mouth.
        k.panelZ({0, 10, z}, {18, 1.6f}, entry, rockDark);
        k.panelZ({-8.6f, 5, z}, {1.2f, 10}, entry, rockDark);
        k.panelZ({8.6f, 5, z}, {1.2f, 10}, entry, rockDark);
    }
    m = k.build();
    return m;
}

MeshPtr tunnelInsideMesh(float zStart, float zEnd) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    float len = zEnd - zStart + 10, mid = (zStart + zEnd) / 2;
    const Color wall = Color::hex(0x7a6a5c);
    k.panelX({-7.9f, 4.5f, mid}, {len, 9}, true, wall);
    k.panelX({7.9f, 4.5f, mid}, {len, 9}, false, wall);
    k.box({0, 9.2f, mid}, {16, 0.4f, len}, Color::hex(0x5d5046));
    // With 20 and 76 this gives eight lamps a side, from z = 16 to 72.
    for (float z = zStart - 4; z < zEnd + 4; z += 8) {
        k.box({-7.9f, 6.6f, z}, {0.2f, 0.25f, 2.2f}, Color::hex(0xffd98a));  // lamps along the walls
        k.box({7.9f, 6.6f, z}, {0.2f, 0.25f, 2.2f}, Color::hex(0xffd98a));
    }
    m = k.build();
    return m;
}

MeshPtr canyonMesh(float L) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    for (int side : {-1, 1}) {
        for (int i = 0; i < 4; ++i) {
            // The side is part of the noise arguments, so the two walls do not mirror each other
            // in their distance from the road.
            float z = 8 + i * 16, jitter = 3 * LevelKit::noise(i, side + 5);
            float x = side * (15 + jitter);
            // Blocks are 17 long at a spacing of 16, so their bases overlap by 1 and the wall has
            // no gap at road level.
            k.taperedBox({x, 0, z}, {12, 17}, {9, 14}, 10 + 4 * LevelKit::noise(i, 9), 0,
                         i % 2 ? rockRed : rockLight);
            // The upper tier starts at y = 10, the least height of the tier below if noise is not
            // negative, and sits 4 further out, which leaves a ledge.
            k.taperedBox({x + side * 4, 10, z}, {10, 15}, {7, 11}, 8 + 5 * LevelKit::noise(i, 11), 0,
                         rockDark);
        }
        k.flat({side * 11, 0.005f, L / 2}, {3, L}, Color::hex(0xc99a62));
    }
    m = k.build();
    return m;
}

void desertDressing(GameObject& g, int seed, float L) {
    for (int i = 0; i < 6; ++i) {
        // Cacti alternate sides and the rock of the same step goes opposite. The offsets 20, 40,
        // 60 and 80 are wider than the six steps, so position, distance and turn draw on separate
        // noise arguments.
        int side = i % 2 ? 1 : -1;
        float z = 4 + i * (L / 6) + 6 * LevelKit::noise(seed, i);
        LevelKit::place(g, "cactus", cactusMesh(i),
                        {side * (11.0f + 18 * LevelKit::noise(seed, i + 20)), 0, z},
                        360 * LevelKit::noise(seed, i + 40));
        LevelKit::place(g, "rock", rockMesh(i),
                        {-side * (10.5f + 12 * LevelKit::noise(seed, i + 60)), 0, z + 5},
                        360 * LevelKit::noise(seed, i + 80));
    }
    LevelKit::place(g, "dune", duneMesh(), {-34, 0, L * 0.3f}, 20);
    LevelKit::place(g, "dune", duneMesh(), {38, 0, L * 0.75f}, -15);
}

}  // namespace

LevelController& LevelScenes::buildDesertLevel(LaneType layout) {
    LevelLook look;
    look.fog = Color::hex(0xf0d5a4);
    look.skyTop = Color::hex(0x2f78cc);
    look.skyHorizon = Color::hex(0xf5dcae);
    look.light = Color::hex(0xfff0d0);
    look.ambient = Color::hex(0x9a8878);
    look.lightDirection = {0.35f, -0.9f, 0.3f};
    look.fogStart = 90;
    look.fogEnd = 300;
    look.hsv = {0.92f, 1.05f};
    LevelController& level = LevelKit::createLevel("desert", look);

    RoadPalette road{Color::hex(0x5f5b57), Color::hex(0xf3efe4), Color::hex(0xf2b61d), Color::hex(0xd4a86c),
                     Color::hex(0xe2bd82)};
    const float L = 64, TL = 96;
    {
        LevelTile& t =
            LevelKit::createTile(level, "desert_open", OPEN, {OPEN, TUNNEL, CANYON}, 2, 5, L, road, layout);
        desertDressing(t.gameObject(), 1, L);
        LevelKit::place(t.gameObject(), "mesa", mesaMesh(0), {-85, 0, 20});
        LevelKit::place(t.gameObject(), "mesa", mesaMesh(1), {110, 0, 50});
        LevelKit::finishTile(t);
    }
    {
        LevelTile& t =
            LevelKit::createTile(level, "mesa_tunnel", TUNNEL, {OPEN, CANYON}, 1, 1, TL, road, layout);
        const float z0 = 20, z1 = 76;
        LevelKit::place(t.gameObject(), "mesa_rock", tunnelMesh(z0, z1), {0, 0, 0});
        LevelKit::place(t.gameObject(), "tunnel_inside", tunnelInsideMesh(z0, z1), {0, 0, 0});
        // Must follow the place() call above and use the same name.
        LevelKit::bake(t, "tunnel_inside", 0.55f);
        // The dark zone is 5 shorter than the rock at both ends, so it starts and ends inside the
        // tunnel.
        LevelKit::addDarkZone(t, z0, z1);
        desertDressing(t.gameObject(), 2, 18);
        LevelKit::finishTile(t);
    }
    {
        LevelTile& t = LevelKit::createTile(level, "canyon", CANYON, {OPEN, TUNNEL}, 1, 4, L, road, layout);
        LevelKit::place(t.gameObject(), "canyon_walls", canyonMesh(L), {0, 0, 0});
        LevelKit::finishTile(t);
    }
    return level;
}

}  // namespace ks
