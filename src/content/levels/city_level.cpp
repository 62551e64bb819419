// The city: an avenue between office towers and shop fronts lit by street lights, a concrete underpass and
// a highway overpass with green direction signs.
#include "content/levels/level_kit.h"
#include "content/levels/level_scenes.h"

namespace ks {

namespace {

// Builds the city level from three kinds of tile. The mesh functions cut a prop on first use and
// keep it in a static, so repeated props share one mesh, and avenueDressing() sets out the street
// furniture. buildCityLevel() fills in the look and then, tile by tile, calls createTile(), places
// the props and ends with finishTile(). Props that face the road are modelled for one side of the
// street and turned by 180 for the other.
enum CityTile { AVENUE = 0, UNDERPASS = 1, OVERPASS = 2 };

// Variants 0 to 4 give heights of 18, 45, 36, 27 and 18 and widths of 12, 14, 16, 12 and 14, so
// neighbours rarely match. The variant picks an array slot by remainder and must not be negative.
MeshPtr buildingMesh(int variant) {
    static MeshPtr cache[5];
    MeshPtr& m = cache[variant % 5];
    if (m) return m;
    static const Color walls[] = {Color::hex(0x9aa7b4), Color::hex(0xc7b8a3), Color::hex(0x6f7c8a),
                                  Color::hex(0xd8d3c8), Color::hex(0x8c6e5a)};
    TrafficMeshKit k;
    const Color wall = walls[variant % 5], glass = Color::hex(0x2e4a66), lit = Color::hex(0xf6e3a1);
    const float w = 12 + 2 * (variant % 3), d = 13, h = 18 + 9 * ((variant * 7) % 4);
    k.box({0, h / 2, 0}, {w, h, d}, wall);
    k.box({0, h + 0.6f, 0}, {w * 0.5f, 1.2f, d * 0.4f}, Color::hex(0x55606b));  // roof plant
    // Rows of windows on the side facing the road (-x); a few are lit.
    int floors = static_cast<int>((h - 4) / 3.2f);
    for (int f = 0; f < floors; ++f)
        for (int c = 0; c < 4; ++c) {
            // A tower 18 high has (18 - 4) / 3.2 = 4 whole floors; the top row is centred at 14.6
            // and ends at 15.5, below the roof.
            float y = 5 + f * 3.2f, z = -d / 2 + 1.8f + c * 3.1f;
            bool on = LevelKit::noise(variant * 131 + f, c) > 0.8f;
            k.panelX({-w / 2 - 0.02f, y, z}, {2.0f, 1.8f}, false, on ? lit : glass);
        }
    // Windows round the corner too: the camera sees the near end of every block.
    for (int f = 0; f < floors; ++f)
        for (int c = 0; c < 3; ++c) {
            float y = 5 + f * 3.2f, x = -w / 2 + 2.2f + c * (w - 4.4f) / 2;
            // For variant 0 both multipliers vanish, and the + 9 keeps these windows from asking
            // for the same noise arguments as the front.
            bool on = LevelKit::noise(variant * 71 + f, c + 9) > 0.82f;
            k.panelZ({x, y, -d / 2 - 0.02f}, {2.0f, 1.8f}, true, on ? lit : glass);
        }
    k.box({0, 4.0f, 0}, {w + 0.1f, 0.35f, d + 0.1f}, Color::hex(0xe4e1da));  // cornice over the shops
    // Shop front with an awning at street level.
    k.panelX({-w / 2 - 0.02f, 1.7f, 0}, {d * 0.8f, 2.6f}, false, Color::hex(0x3b5468));
    k.box({-w / 2 - 0.9f, 3.3f, 0}, {1.8f, 0.2f, d * 0.85f},
          variant % 2 ? Color::hex(0xc0392b) : Color::hex(0x2c7a5b));
    m = k.build();
    return m;
}

MeshPtr streetLightMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    const Color pole = Color::hex(0x4a4f55);
    k.cylinderY({0, 0, 0}, 0.14f, 7.5f, 6, pole);
    // The arm reaches towards +x and carries the lamp 1.7 from the pole. From a pole at x = -9.2
    // the lamp hangs at -7.5, above the kerb.
    k.box({0.9f, 7.4f, 0}, {1.9f, 0.14f, 0.16f}, pole);
    k.box({1.7f, 7.25f, 0}, {0.7f, 0.18f, 0.35f}, Color::hex(0xfff1b8));
    m = k.build();
    return m;
}

MeshPtr sidewalkMesh(float L) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    for (int side : {-1, 1}) {
        k.box({side * 8.2f, 0.12f, L / 2}, {1.6f, 0.24f, L}, Color::hex(0xb3b1ab));
        // The kerb's road side is at 7.39 and the pavement's at 7.4, so the lighter kerb covers
        // the pavement's edge without sharing its plane.
        k.box({side * 7.45f, 0.1f, L / 2}, {0.12f, 0.2f, L}, Color::hex(0xdadad4));  // kerb
    }
    m = k.build();
    return m;
}

MeshPtr signMesh(int variant) {
    static MeshPtr cache[2];
    MeshPtr& m = cache[variant % 2];
    if (m) return m;
    TrafficMeshKit k;
    const Color pole = Color::hex(0x7b8086);
    k.cylinderY({0, 0, 0}, 0.08f, 2.6f, 6, pole);
    if (variant % 2) {
        k.box({0, 2.9f, 0}, {0.08f, 0.9f, 0.9f}, Color::hex(0xd93a2f));  // no-entry style disc, boxed
        // The symbol stands out on the -x side only, so that is the side that has to be turned to
        // the road.
        k.box({-0.05f, 2.9f, 0}, {0.06f, 0.18f, 0.6f}, Color::hex(0xffffff));
    } else {
        k.box({0, 3.0f, 0}, {0.08f, 1.0f, 1.0f}, Color::hex(0x2f6fb8));  // blue info sign
        k.box({-0.05f, 3.0f, 0}, {0.06f, 0.5f, 0.16f}, Color::hex(0xffffff));
    }
    m = k.build();
    return m;
}

MeshPtr underpassMesh(float z0, float z1) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    const Color concrete = Color::hex(0xa7a49c), dark = Color::hex(0x6f6d68);
    float mid = (z0 + z1) / 2, len = z1 - z0;
    // The walls leave an opening 16 wide, from -8 to 8, and the roof's underside is at 9.4.
    // underpassInsideMesh() lines exactly this opening, so change both together.
    k.box({-10, 5.5f, mid}, {4, 11, len}, concrete);
    k.box({10, 5.5f, mid}, {4, 11, len}, concrete);
    k.box({0, 10.2f, mid}, {24, 1.6f, len}, concrete);
    // A city block sits on top of the underpass.
    k.box({-16, 16, mid}, {16, 10, len * 0.9f}, Color::hex(0x8d99a5));
    // Both blocks start at y = 11, the top of the roof slab: 19 - 16 / 2 here and 16 - 10 / 2 for
    // the other.
    k.box({16, 19, mid}, {16, 16, len * 0.9f}, Color::hex(0xb7ab98));
    for (float z : {z0 - 0.05f, z1 + 0.05f}) k.panelZ({0, 10.2f, z}, {20, 1.6f}, z < mid, dark);
    m = k.build();
    return m;
}

MeshPtr underpassInsideMesh(float z0, float z1) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    float mid = (z0 + z1) / 2, len = z1 - z0;
    // The lining is a mesh of its own so that it can be baked apart from the outside. Its panels
    // stand 0.05 in front of the concrete, and the yellow band another 0.05 in front of them.
    k.panelX({-7.95f, 4.7f, mid}, {len, 9.4f}, true, Color::hex(0x8a8884));
    k.panelX({7.95f, 4.7f, mid}, {len, 9.4f}, false, Color::hex(0x8a8884));
    k.panelX({-7.9f, 0.6f, mid}, {len, 1.2f}, true, Color::hex(0xd2b84a));  // yellow safety band
    k.panelX({7.9f, 0.6f, mid}, {len, 1.2f}, false, Color::hex(0xd2b84a));
    // With z0 = 18 and z1 = 78 this gives ten lights, from z = 21 to 75, hanging just under the
    // roof at 9.4.
    for (float z = z0 + 3; z < z1; z += 6)
        k.box({0, 9.3f, z}, {10, 0.12f, 0.5f}, Color::hex(0xe8f4ff));  // strip lights
    m = k.build();
    return m;
}

MeshPtr overpassMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    const Color concrete = Color::hex(0xbab7b0), rail = Color::hex(0x6a7077);
    k.box({0, 10.6f, 0}, {80, 1.4f, 12}, concrete);  // the deck crossing above the road
    k.box({0, 11.9f, -5.8f}, {80, 1.2f, 0.3f}, rail);
    k.box({0, 11.9f, 5.8f}, {80, 1.2f, 0.3f}, rail);
    // The pillars are 9.9 high and end at the underside of the deck, 10.6 - 0.7. The inner pair
    // starts at 10.2 from the middle, outside the pavement's edge at 9.
    for (float x : {-11.0f, 11.0f, -30.0f, 30.0f}) k.box({x, 4.95f, 0}, {1.6f, 9.9f, 5}, concrete);
    m = k.build();
    return m;
}

MeshPtr gantryMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    const Color steel = Color::hex(0x8e949b), green = Color::hex(0x1f7a45), white = Color::hex(0xf4f4f4);
    // High enough for the race camera (6.5 above the road) to pass under the boards.
    k.box({-8.5f, 5.5f, 0}, {0.35f, 11, 0.35f}, steel);
    k.box({8.5f, 5.5f, 0}, {0.35f, 11, 0.35f}, steel);
    k.box({0, 10.9f, 0}, {17.4f, 0.35f, 0.35f}, steel);
    for (float x : {-4.2f, 4.2f}) {
        k.box({x, 9.6f, -0.2f}, {6.4f, 2.4f, 0.12f}, green);
        // The layers step towards -z by 0.01, starting from the board's face at -0.26. The white
        // panel shows as a border 0.1 wide round the smaller green one, which works only in this
        // order.
        k.panelZ({x, 9.6f, -0.27f}, {6.0f, 2.0f}, true, white);
        k.panelZ({x, 9.6f, -0.28f}, {5.8f, 1.8f}, true, green);
        k.panelZ({x - 1.6f, 10.0f, -0.29f}, {2.2f, 0.35f}, true, white);  // lettering bars
        k.panelZ({x + 0.4f, 9.3f, -0.29f}, {3.6f, 0.3f}, true, white);
    }
    m = k.build();
    return m;
}

MeshPtr planterMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    k.box({0, 0.35f, 0}, {1.6f, 0.7f, 1.6f}, Color::hex(0x9b9690));
    k.cylinderY({0, 0.7f, 0}, 0.15f, 1.6f, 6, Color::hex(0x6a4a32));
    // The crown starts at 2.0 while the trunk ends at 2.3, so the two overlap and no gap shows.
    k.taperedBox({0, 2.0f, 0}, {2.4f, 2.4f}, {1.2f, 1.2f}, 2.2f, 0, Color::hex(0x4c8a3c));
    m = k.build();
    return m;
}

MeshPtr plazaMesh(float L) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    for (int side : {-1, 1}) k.flat({side * 12.5f, 0.01f, L / 2}, {6, L}, Color::hex(0xc4beb3));
    m = k.build();
    return m;
}

void avenueDressing(GameObject& g, float L, int seed) {
    LevelKit::place(g, "sidewalk", sidewalkMesh(L), {0, 0, 0});
    LevelKit::place(g, "plaza", plazaMesh(L), {0, 0, 0});
    for (float z = 12; z < L; z += 16) {
        LevelKit::place(g, "planter", planterMesh(), {-12.5f, 0, z});
        LevelKit::place(g, "planter", planterMesh(), {12.5f, 0, z + 8});
    }
    // The right side runs 8 behind the left, so the lights alternate: with L = 64 they stand at 4,
    // 20, 36 and 52 on the left and at 12, 28, 44 and 60 on the right.
    for (float z = 4; z < L; z += 16) {
        LevelKit::place(g, "street_light", streetLightMesh(), {-9.2f, 0, z}, 0);
        LevelKit::place(g, "street_light", streetLightMesh(), {9.2f, 0, z + 8}, 180);
    }
    // Consecutive seeds give one sign of either kind, and the 180 on the left turns its symbol to
    // the road.
    LevelKit::place(g, "sign", signMesh(seed), {8.6f, 0, L * 0.4f}, 0);
    LevelKit::place(g, "sign", signMesh(seed + 1), {-8.6f, 0, L * 0.8f}, 180);
}

}  // namespace

LevelController& LevelScenes::buildCityLevel(LaneType layout) {
    LevelLook look;
    look.fog = Color::hex(0xbcc5cf);
    look.skyTop = Color::hex(0x4f7fb6);
    look.skyHorizon = Color::hex(0xdfe3e7);
    look.light = Color::hex(0xfdf6ea);
    look.ambient = Color::hex(0x7c8590);
    look.lightDirection = {-0.25f, -0.8f, 0.55f};
    look.fogStart = 70;
    look.fogEnd = 260;
    look.hsv = {1.0f, 0.95f};
    LevelController& level = LevelKit::createLevel("city", look);

    RoadPalette road{Color::hex(0x3d4045), Color::hex(0xf2f2f2), Color::hex(0xf0c419), Color::hex(0x9c9b97),
                     Color::hex(0x8a8c8e)};
    const float L = 64, UL = 96;
    {
        LevelTile& t = LevelKit::createTile(level, "avenue", AVENUE, {AVENUE, UNDERPASS, OVERPASS}, 2, 5, L,
                                            road, layout);
        GameObject& g = t.gameObject();
        avenueDressing(g, L, 0);
        for (int i = 0; i < 4; ++i) {
            // Centres are 16 apart and buildings 13 deep, which leaves alleys of 3 between them.
            float z = 8 + i * 16;
            // Fronts face the road: a building's windows are on its -x side.
            LevelKit::place(g, "building", buildingMesh(i), {-22.0f - 2 * LevelKit::noise(i, 21), 0, z}, 180);
            LevelKit::place(g, "building", buildingMesh(i + 2), {22.0f + 2 * LevelKit::noise(i, 22), 0, z},
                            0);
        }
        LevelKit::finishTile(t);
    }
    {
        LevelTile& t =
            LevelKit::createTile(level, "underpass", UNDERPASS, {AVENUE, OVERPASS}, 1, 1, UL, road, layout);
        const float z0 = 18, z1 = 78;
        avenueDressing(t.gameObject(), 16, 1);
        LevelKit::place(t.gameObject(), "underpass", underpassMesh(z0, z1), {0, 0, 0});
        LevelKit::place(t.gameObject(), "underpass_inside", underpassInsideMesh(z0, z1), {0, 0, 0});
        // The name must match the one passed to place() above, and the lining must be placed
        // first.
        LevelKit::bake(t, "underpass_inside", 0.5f);
        // Uses the same z0 and z1 as the two meshes, so the dark stretch matches the concrete.
        LevelKit::addDarkZone(t, z0, z1);
        LevelKit::finishTile(t);
    }
    {
        LevelTile& t =
            LevelKit::createTile(level, "overpass", OVERPASS, {AVENUE, UNDERPASS}, 1, 3, L, road, layout);
        GameObject& g = t.gameObject();
        avenueDressing(g, L, 0);
        LevelKit::place(g, "overpass", overpassMesh(), {0, 0, 40});
        LevelKit::place(g, "gantry", gantryMesh(), {0, 0, 14});
        // The buildings stand at z = 8 and 60 only, because the deck fills z 34 to 46 and reaches
        // 40 out to either side.
        for (int i = 0; i < 2; ++i) {
            LevelKit::place(g, "building", buildingMesh(i + 1), {-24.0f, 0, 8.0f + i * 52}, 180);
            LevelKit::place(g, "building", buildingMesh(i + 3), {24.0f, 0, 8.0f + i * 52}, 0);
        }
        LevelKit::finishTile(t);
    }
    return level;
}

}  // namespace ks
