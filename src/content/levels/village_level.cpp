// The village: a country road through a village of painted houses with picket fences and gardens, over a
// river bridge and past farm fields with hay bales and a red barn.
#include "content/levels/level_kit.h"
#include "content/levels/level_scenes.h"

namespace ks {

namespace {

// The values serve both as a tile's own type and as entries in the lists of types that may follow
// it.
enum VillageTile { STREET = 0, BRIDGE = 1, FARM = 2 };

const Color wallColors[] = {Color::hex(0xf3e6c8), Color::hex(0xe7b38a), Color::hex(0xc9dbe6),
                            Color::hex(0xf4f1ea), Color::hex(0xd9c27a)};
const Color roofColors[] = {Color::hex(0xa6412e), Color::hex(0x5b4a42), Color::hex(0x8a3324)};

// Builds one of six houses on first use. Variants must not be negative, as they index the arrays
// directly. Variant 6 shares slot 0 with variant 0, which the street loop has already built by
// then, so it returns that same house.
MeshPtr houseMesh(int variant) {
    static MeshPtr cache[6];
    MeshPtr& m = cache[variant % 6];
    if (m) return m;
    TrafficMeshKit k;
    const Color wall = wallColors[variant % 5], roof = roofColors[variant % 3];
    // Width cycles through 7, 8 and 9, while depth and height alternate. Variant 5 gives w = 9, d
    // = 10 and h = 5.8, a house of two storeys; even variants stay at 3.2.
    const float w = 7 + (variant % 3), d = 8 + (variant % 2) * 2, h = 3.2f + (variant % 2) * 2.6f;
    k.box({0, h / 2, 0}, {w, h, d}, wall);
    // The extra 0.8 makes the eaves overhang by 0.4 on each side.
    k.gableRoof({0, h, 0}, {w + 0.8f, 2.6f, d + 0.8f}, roof);
    // Reaches from h + 0.5 to h + 2.7, so its foot is above the eaves line and its top clears the
    // ridge by 0.1.
    k.box({w * 0.2f, h + 1.6f, d * 0.2f}, {0.7f, 2.2f, 0.7f}, Color::hex(0x7c4c3a));  // chimney
    // Windows and a door on the side that faces the road (-x in the house's frame).
    const Color win = Color::hex(0x3d5a73), frame = Color::hex(0xffffff), door = Color::hex(0x6b3f2a);
    for (float z : {-d * 0.3f, d * 0.3f}) {
        k.box({-w / 2 - 0.05f, 1.8f, z}, {0.1f, 1.3f, 1.4f}, frame);
        // The pane stands 0.05 further out than the frame, so it stays visible, and being smaller
        // it leaves a border of 0.15 all round.
        k.box({-w / 2 - 0.1f, 1.8f, z}, {0.1f, 1.0f, 1.1f}, win);
        // True only for the 5.8 height, so low houses get no upper windows.
        if (h > 5) {
            k.box({-w / 2 - 0.05f, 4.3f, z}, {0.1f, 1.2f, 1.3f}, frame);
            k.box({-w / 2 - 0.1f, 4.3f, z}, {0.1f, 0.9f, 1.0f}, win);
        }
    }
    k.box({-w / 2 - 0.08f, 1.1f, 0}, {0.12f, 2.2f, 1.2f}, door);
    // m refers to the cache slot, so this assignment is what stores the mesh for later calls.
    m = k.build();
    return m;
}

MeshPtr treeMesh(int variant) {
    static MeshPtr cache[2];
    MeshPtr& m = cache[variant % 2];
    if (m) return m;
    TrafficMeshKit k;
    // The trunk ends at 2.4 while the crowns start at 2.0 or 1.6, and this overlap hides the
    // joint.
    k.cylinderY({0, 0, 0}, 0.28f, 2.4f, 6, Color::hex(0x6a4a32));
    if (variant % 2 == 0) {
        k.taperedBox({0, 2.0f, 0}, {3.0f, 3.0f}, {1.6f, 1.6f}, 2.6f, 0, Color::hex(0x4f8f3a));
        k.taperedBox({0, 4.6f, 0}, {1.6f, 1.6f}, {0.5f, 0.5f}, 1.2f, 0, Color::hex(0x5ea447));
    } else {
        k.cone({0, 1.6f, 0}, 2.0f, 5.2f, 7, Color::hex(0x3f7d37));
    }
    m = k.build();
    return m;
}

// The mesh is kept for the first length asked for, so callers must agree on one; here they all
// pass 64.
MeshPtr fenceMesh(float length) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    const Color white = Color::hex(0xf2f2ee);
    for (float z = 0; z <= length; z += 1.6f) k.box({0, 0.55f, z}, {0.12f, 1.1f, 0.12f}, white);
    k.box({0, 0.75f, length / 2}, {0.08f, 0.1f, length}, white);
    k.box({0, 0.35f, length / 2}, {0.08f, 0.1f, length}, white);
    m = k.build();
    return m;
}

MeshPtr hayBaleMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    // The centre height equals the radius, so the bale rests on the ground.
    k.cylinderX({0, 0.75f, 0}, 0.75f, 1.3f, 10, Color::hex(0xd8b45a));
    m = k.build();
    return m;
}

MeshPtr barnMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    k.box({0, 3, 0}, {9, 6, 14}, Color::hex(0xa8322b));
    k.gableRoof({0, 6, 0}, {10, 3.6f, 14.8f}, Color::hex(0x4b4e52));
    k.box({-4.55f, 2.2f, 0}, {0.1f, 4.4f, 4}, Color::hex(0xf2efe6));
    // Sits 0.05 in front of the white panel, which is left showing as a border. Both are on the -x
    // side, which faces the road when the barn stands at positive x without a turn.
    k.box({-4.6f, 2.2f, 0}, {0.1f, 3.8f, 3.4f}, Color::hex(0x7a241f));
    k.cylinderY({3, 0, 9}, 1.8f, 9, 10, Color::hex(0xc9ccd0));  // silo
    k.cone({3, 9, 9}, 1.9f, 1.6f, 10, Color::hex(0x6f7378));
    m = k.build();
    return m;
}

MeshPtr fieldsMesh(float L) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    // Crop rows beside the road, in alternating greens and wheat.
    for (int side : {-1, 1})
        for (int i = 0; i < 10; ++i) {
            // The colours repeat every three rows, so rows 0, 3, 6 and 9 are wheat.
            Color c = i % 3 == 0 ? Color::hex(0xd9c36a)
                                 : (i % 3 == 1 ? Color::hex(0x7fb34f) : Color::hex(0x679c42));
            // Rows are 2.2 wide at a step of 2.6, which leaves strips of 0.4 where the ground
            // shows. The innermost starts at x 11.9, beyond the shoulder, and the height lies just
            // above the ground strip.
            k.flat({side * (13.0f + i * 2.6f), -0.01f, L / 2}, {2.2f, L}, c);
        }
    m = k.build();
    return m;
}

MeshPtr bridgeMesh(float L) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    const Color concrete = Color::hex(0xc8c6bf), rail = Color::hex(0x8d9196), dark = Color::hex(0x7a7770);
    for (int side : {-1, 1}) {
        // Puts the wall at 8.1 to 8.7, outside the asphalt edge at 7.4.
        float x = side * 8.4f;
        k.box({x, 0.5f, L / 2}, {0.6f, 1.0f, L}, concrete);  // kerb wall
        k.box({x, 1.35f, L / 2}, {0.12f, 0.1f, L}, rail);    // hand rail
        // Posts reach from 0.6 to 1.4, so their feet are sunk in the wall and their tops meet the
        // rail.
        for (float z = 2; z < L; z += 4) k.box({x, 1.0f, z}, {0.1f, 0.8f, 0.1f}, rail);
        k.box({side * 9.5f, -0.4f, L / 2}, {2.4f, 0.8f, L}, dark);  // deck edge
    }
    for (float z : {L * 0.25f, L * 0.75f}) k.box({0, -3.5f, z}, {6, 6, 3}, dark);  // piers in the river
    // River banks at either end of the bridge.
    for (float z : {3.0f, L - 3.0f}) {
        // The height lies between the water at -0.03 and the shoulder at -0.01, so the bank covers
        // the river but not the roadside.
        k.flat({-30, -0.02f, z}, {45, 6}, Color::hex(0x6fae4a));
        k.flat({30, -0.02f, z}, {45, 6}, Color::hex(0x6fae4a));
    }
    m = k.build();
    return m;
}

}  // namespace

LevelController& LevelScenes::buildVillageLevel(LaneType layout) {
    LevelLook look;
    look.fog = Color::hex(0xcfe0e8);
    look.skyTop = Color::hex(0x3f86d6);
    look.skyHorizon = Color::hex(0xd7e8f0);
    look.light = Color::hex(0xfff3dc);
    look.ambient = Color::hex(0x7d8a96);
    look.lightDirection = {-0.45f, -0.85f, 0.35f};
    look.fogStart = 80;
    look.fogEnd = 280;
    LevelController& level = LevelKit::createLevel("village", look);

    RoadPalette road{Color::hex(0x56595d), Color::hex(0xf1f1ea), Color::hex(0xf0c419), Color::hex(0xa49f86),
                     Color::hex(0x6aa845)};
    // The bridge keeps the asphalt and markings; its blue ground strips serve as the river.
    RoadPalette river = road;
    river.shoulder = Color::hex(0xb9b6ae);
    river.ground = Color::hex(0x3b7fa6);

    // Eight dash periods, so the lane markings continue from tile to tile.
    const float L = 64;
    {
        LevelTile& t = LevelKit::createTile(level, "village_street", STREET, {STREET, BRIDGE, FARM}, 2, 5, L,
                                            road, layout);
        GameObject& g = t.gameObject();
        for (int i = 0; i < 4; ++i) {
            float z = 8 + i * 16;
            // Houses face the road on both sides; the right-hand ones are turned round.
            LevelKit::place(g, "house", houseMesh(i), {-19.0f - 3 * LevelKit::noise(i, 1), 0, z}, 180);
            // Doors are on the mesh's -x side, so yaw 0 faces the road from here, while houses at
            // negative x need 180. The offsets of 3 in variant and 6 in z keep the two sides from
            // mirroring each other.
            LevelKit::place(g, "house", houseMesh(i + 3), {19.0f + 3 * LevelKit::noise(i, 2), 0, z + 6}, 0);
            LevelKit::place(g, "tree", treeMesh(i), {-12.5f, 0, z + 8}, 0,
                            Vec3(0.9f + 0.3f * LevelKit::noise(i, 3)));
            // Trees are scaled between 0.9 and 1.2 and stand between the fence and the houses.
            LevelKit::place(g, "tree", treeMesh(i + 1), {12.5f, 0, z}, 0,
                            Vec3(0.9f + 0.3f * LevelKit::noise(i, 4)));
        }
        // The fence mesh starts at its own z 0, so it goes at the tile's start. At 10.2 it is just
        // outside the shoulder, which ends at 9.9.
        LevelKit::place(g, "fence", fenceMesh(L), {-10.2f, 0, 0});
        LevelKit::place(g, "fence", fenceMesh(L), {10.2f, 0, 0});
        LevelKit::finishTile(t);
    }
    {
        LevelTile& t =
            LevelKit::createTile(level, "river_bridge", BRIDGE, {STREET, FARM}, 1, 1, L, river, layout);
        LevelKit::place(t.gameObject(), "bridge", bridgeMesh(L), {0, 0, 0});
        LevelKit::finishTile(t);
    }
    {
        LevelTile& t =
            LevelKit::createTile(level, "farm_fields", FARM, {STREET, BRIDGE, FARM}, 1, 4, L, road, layout);
        GameObject& g = t.gameObject();
        LevelKit::place(g, "fields", fieldsMesh(L), {0, 0, 0});
        LevelKit::place(g, "barn", barnMesh(), {34, 0, 30}, 0);
        // Bales alternate sides at x 16 to 30, with z running from 6 to 56 in steps of 10.
        for (int i = 0; i < 6; ++i)
            LevelKit::place(g, "hay_bale", hayBaleMesh(),
                            {(i % 2 ? 1 : -1) * (16.0f + 14 * LevelKit::noise(i, 7)), 0, 6.0f + i * 10},
                            90 * LevelKit::noise(i, 8));
        for (int i = 0; i < 3; ++i)
            LevelKit::place(g, "tree", treeMesh(i), {-24.0f - 6 * i, 0, 14.0f + i * 18});
        LevelKit::place(g, "fence", fenceMesh(L), {-10.2f, 0, 0});
        LevelKit::place(g, "fence", fenceMesh(L), {10.2f, 0, 0});
        LevelKit::finishTile(t);
    }
    return level;
}

}  // namespace ks
