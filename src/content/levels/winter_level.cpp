// Winter: a mountain road through snowy pine forest under falling snow, an avalanche gallery and a high pass
// between snow-capped peaks.
#include "content/levels/level_kit.h"
#include "content/levels/level_scenes.h"

namespace ks {

namespace {

enum WinterTile { FOREST = 0, GALLERY = 1, PASS = 2 };

// Shared by the mesh functions below, so changing one recolours trees, peaks, banks and roofs
// together.
const Color snow = Color::hex(0xf4f7fa), snowShade = Color::hex(0xd9e3ec), pineGreen = Color::hex(0x24523a);

// Two sizes of one tree, the odd variant 1.25 times the even. At scale 1 the top tier starts at
// 4.6 and is 2.6 high, so the tree is 7.2 tall; the larger one reaches 9.
MeshPtr pineMesh(int variant) {
    static MeshPtr cache[2];
    MeshPtr& m = cache[variant % 2];
    if (m) return m;
    TrafficMeshKit k;
    float s = variant % 2 ? 1.25f : 1.0f;
    k.cylinderY({0, 0, 0}, 0.3f * s, 1.6f * s, 6, Color::hex(0x5a4032));
    // Three tiers of branches, each with snow on its top.
    for (int i = 0; i < 3; ++i) {
        // Tiers rise by 1.7 but are 2.6 high, so each one overlaps the next and no trunk shows
        // between them.
        float y = (1.2f + i * 1.7f) * s, r = (2.4f - i * 0.6f) * s, h = 2.6f * s;
        k.cone({0, y, 0}, r, h, 8, pineGreen);
        // The cap starts at 55% of the tier's height and ends at its tip. The green cone has
        // narrowed to 0.45 of its radius there, so 0.48 puts the snow just outside it.
        k.cone({0, y + h * 0.55f, 0}, r * 0.48f, h * 0.45f, 8, snow);
    }
    m = k.build();
    return m;
}

MeshPtr moundMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    // Starts slightly below the ground, so no gap shows under the edge.
    k.taperedBox({0, -0.1f, 0}, {4.5f, 3.5f}, {2.2f, 1.6f}, 1.1f, 0.2f, snowShade);
    m = k.build();
    return m;
}

// One mesh serves all callers and keeps the first length it was given. Each bank is 2.6 wide at
// its foot, from x 8.1 to 10.7, and hides the shoulder's outer edge.
MeshPtr snowBankMesh(float L) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    // Ploughed snow banks along both edges of the road.
    for (int side : {-1, 1}) k.taperedBox({side * 9.4f, 0, L / 2}, {2.6f, L}, {1.0f, L}, 0.9f, 0, snowShade);
    m = k.build();
    return m;
}

MeshPtr peakMesh(int variant) {
    static MeshPtr cache[2];
    MeshPtr& m = cache[variant % 2];
    if (m) return m;
    TrafficMeshKit k;
    float r = variant % 2 ? 40 : 30, h = variant % 2 ? 55 : 42;
    k.cone({0, 0, 0}, r, h, 6, Color::hex(0x7d8794));
    // The cap's base and height add up to the full peak: for the smaller one 23.1 + 18.9 = 42.
    k.cone({0, h * 0.55f, 0}, r * 0.45f, h * 0.45f, 6, snow);
    m = k.build();
    return m;
}

MeshPtr rockMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    k.taperedBox({0, 0, 0}, {3, 2.6f}, {1.6f, 1.2f}, 1.8f, 0.3f, Color::hex(0x6e747c));
    // Starts at the rock's full height of 1.8 with the size of its top face, so the snow continues
    // the shape.
    k.taperedBox({0, 1.8f, 0.3f}, {1.6f, 1.2f}, {0.9f, 0.6f}, 0.35f, 0, snow);
    m = k.build();
    return m;
}

MeshPtr postMesh() {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    // Snow poles that show the road edge in a blizzard: black and yellow.
    k.box({0, 0.8f, 0}, {0.12f, 1.6f, 0.12f}, Color::hex(0x1f1f1f));
    // The band is 0.02 wider than the pole, so its faces stand clear of the black ones.
    k.box({0, 1.35f, 0}, {0.14f, 0.3f, 0.14f}, Color::hex(0xf2c230));
    m = k.build();
    return m;
}

// Called with 18 and 78, which gives mid = 48 and len = 60. The first call's range is the one
// kept.
MeshPtr galleryMesh(float z0, float z1) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    float mid = (z0 + z1) / 2, len = z1 - z0;
    const Color concrete = Color::hex(0x9c9ea1);
    // Hillside wall on the left, open pillars on the right, a snow-laden roof over the road.
    k.box({-10, 5, mid}, {4, 10, len}, concrete);
    // The hillside is 20 longer than the gallery at its foot, so it runs 10 past each mouth.
    k.taperedBox({-24, 0, mid}, {26, len + 20}, {10, len + 10}, 20, 0, Color::hex(0x7d8794));
    // The slab's underside is at 9.8, slightly below the tops of wall and pillars at 10, so they
    // join without a gap.
    k.box({0, 10.4f, mid}, {24, 1.2f, len}, concrete);
    k.taperedBox({-2, 11, mid}, {26, len}, {18, len - 4}, 1.6f, 0, snow);
    for (float z = z0 + 2; z < z1; z += 8) k.box({9.2f, 5, z}, {1.2f, 10, 1.2f}, concrete);
    m = k.build();
    return m;
}

// Kept apart from the outer shell so that it can be baked by name to a dim level while the outside
// keeps its normal light. The panel stands 0.05 in front of the wall's face at x -8.
MeshPtr galleryInsideMesh(float z0, float z1) {
    static MeshPtr m;
    if (m) return m;
    TrafficMeshKit k;
    float mid = (z0 + z1) / 2, len = z1 - z0;
    k.panelX({-7.95f, 4.8f, mid}, {len, 9.6f}, true, Color::hex(0x8b8d90));
    for (float z = z0 + 4; z < z1; z += 8) k.box({-7.8f, 7.2f, z}, {0.2f, 0.22f, 1.8f}, Color::hex(0xffe2a0));
    m = k.build();
    return m;
}

// Scatters pines on alternating sides, 12 to 34 from the centre. The road is split into n equal
// stretches with one tree at a random point in each: for L = 64 and n = 14, tree 3 falls between
// about 13.7 and 18.3. With n = 0 the loop is skipped, so nothing is divided by zero.
void forest(GameObject& g, float L, int seed, float density) {
    int n = static_cast<int>(10 * density);
    for (int i = 0; i < n; ++i) {
        int side = i % 2 ? 1 : -1;
        float x = side * (12.0f + 22 * LevelKit::noise(seed, i));
        // The offsets 50, 70 and 90 give place, turn and size separate noise inputs as long as n
        // is at most 20.
        float z = L * (i + LevelKit::noise(seed, i + 50)) / n;
        LevelKit::place(g, "pine", pineMesh(i), {x, 0, z}, 360 * LevelKit::noise(seed, i + 70),
                        Vec3(0.85f + 0.4f * LevelKit::noise(seed, i + 90)));
    }
}

}  // namespace

LevelController& LevelScenes::buildWinterLevel(LaneType layout) {
    LevelLook look;
    look.fog = Color::hex(0xdfe6ee);
    look.skyTop = Color::hex(0x7f9bb9);
    look.skyHorizon = Color::hex(0xeef2f6);
    look.light = Color::hex(0xf2f6ff);
    look.ambient = Color::hex(0x95a2b2);
    look.lightDirection = {0.3f, -0.75f, 0.55f};
    look.fogStart = 50;
    look.fogEnd = 220;
    // Saturation first, then brightness: paint is slightly muted here.
    look.hsv = {0.85f, 1.0f};
    LevelController& level = LevelKit::createLevel("winter", look);

    RoadPalette road{Color::hex(0x4c5259), Color::hex(0xeef2f5), Color::hex(0xf2c230), Color::hex(0xe3e9ef),
                     Color::hex(0xf1f4f7)};
    // Both are multiples of the dash period, 8 and 12 of them.
    const float L = 64, GL = 96;
    {
        LevelTile& t = LevelKit::createTile(level, "snowy_forest", FOREST, {FOREST, GALLERY, PASS}, 2, 5, L,
                                            road, layout);
        GameObject& g = t.gameObject();
        LevelKit::place(g, "snow_banks", snowBankMesh(L), {0, 0, 0});
        forest(g, L, 3, 1.4f);
        // Poles stand at 6, 26 and 46 on one side and at 16, 36 and 56 on the other, so one comes
        // up every 10.
        for (float z = 6; z < L; z += 20) {
            LevelKit::place(g, "snow_pole", postMesh(), {-8.2f, 0, z});
            LevelKit::place(g, "snow_pole", postMesh(), {8.2f, 0, z + 10});
        }
        LevelKit::addSnowfall(g, L / 2);
        LevelKit::finishTile(t);
    }
    {
        LevelTile& t =
            LevelKit::createTile(level, "avalanche_gallery", GALLERY, {FOREST, PASS}, 1, 1, GL, road, layout);
        // The shell, the inside and the dark zone all take this range and must keep sharing it. It
        // leaves 18 of open road at each end.
        const float z0 = 18, z1 = 78;
        // The bank mesh is 64 long, so a z scale of 0.25 makes it 16 and it stops before the
        // gallery mouth at 18.
        LevelKit::place(t.gameObject(), "snow_banks", snowBankMesh(L), {0, 0, 0}, 0, {1, 1, 0.25f});
        LevelKit::place(t.gameObject(), "gallery", galleryMesh(z0, z1), {0, 0, 0});
        LevelKit::place(t.gameObject(), "gallery_inside", galleryInsideMesh(z0, z1), {0, 0, 0});
        // Uses the name of the prop placed just above.
        LevelKit::bake(t, "gallery_inside", 0.5f);
        LevelKit::addDarkZone(t, z0, z1);
        // Spread over the first 16 only, so no pine lands inside the gallery.
        forest(t.gameObject(), 16, 4, 0.6f);
        LevelKit::finishTile(t);
    }
    {
        LevelTile& t =
            LevelKit::createTile(level, "snowy_pass", PASS, {FOREST, GALLERY}, 1, 3, L, road, layout);
        GameObject& g = t.gameObject();
        LevelKit::place(g, "snow_banks", snowBankMesh(L), {0, 0, 0});
        // With a radius of 30 its foot comes no nearer than x -40, beyond the pines' limit of 34.
        LevelKit::place(g, "peak", peakMesh(0), {-70, 0, 30});
        LevelKit::place(g, "peak", peakMesh(1), {85, 0, 10});
        // Rock and mound of one step go on opposite sides, 4 apart in z, and swap sides at the
        // next step.
        for (int i = 0; i < 5; ++i) {
            int side = i % 2 ? 1 : -1;
            LevelKit::place(g, "rock", rockMesh(),
                            {side * (12.0f + 10 * LevelKit::noise(i, 33)), 0, 6.0f + i * 12},
                            360 * LevelKit::noise(i, 34));
            LevelKit::place(g, "mound", moundMesh(),
                            {-side * (14.0f + 12 * LevelKit::noise(i, 35)), 0, 10.0f + i * 12});
        }
        forest(g, L, 5, 0.5f);
        LevelKit::addSnowfall(g, L / 2);
        LevelKit::finishTile(t);
    }
    return level;
}

}  // namespace ks
