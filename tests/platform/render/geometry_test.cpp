// The procedural mesh toolkit, materials' named values, particles and trails.
#include "platform/engine/time.h"
#include "render_fixture.h"

namespace ks::testing {
namespace {

// Every triangle's normal points away from the solid's centre.
void expectOutward(const Mesh& m, Vec3 centre) {
    // Writing the bound as i + 2 < size skips an incomplete last triangle and can't wrap on an
    // empty mesh, as size() - 2 would.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vec3 a = m.vertices[m.indices[i]], b = m.vertices[m.indices[i + 1]], c = m.vertices[m.indices[i + 2]];
        // The direction of this cross product depends on the order of the corners, so it checks
        // the winding. The stored normal is checked separately below, since either can be wrong
        // while the other is right.
        Vec3 n = glm::cross(b - a, c - a);
        Vec3 mid = (a + b + c) / 3.0f;
        // A failed ASSERT in a helper leaves only the helper, so the calling test goes on to its
        // remaining checks.
        ASSERT_GT(glm::dot(n, mid - centre), 0) << "triangle " << i / 3;
        ASSERT_GT(glm::dot(m.normals[m.indices[i]], mid - centre), 0) << "normal of triangle " << i / 3;
    }
}

TEST(MeshBuilder, SolidsAreClosedWithOutwardFacesAndTightBounds) {
    struct Case {
        const char* name;
        std::function<void(MeshBuilder&)> add;
        Vec3 centre;
        Bounds bounds;
        size_t triangles;
    };
    // A box has 6 faces of 2 triangles, hence 12. A cylinder takes 4 triangles per segment, 2 for
    // the side and 1 for each cap, hence 32 for 8 segments and 16 for 4. The round bounds reach
    // the full radius because with 4 or 8 segments some corners lie exactly on the axes.
    const std::vector<Case> cases = {
        {"box",
         [](MeshBuilder& b) {
             b.box({1, 2, 3}, {2, 4, 6}, {});
         },
         {1, 2, 3},
         {{0, 0, 0}, {2, 4, 6}},
         12},
        {"taperedBox",
         [](MeshBuilder& b) {
             // The position is the middle of the base, so the solid spans y from 0 to 3 and not
             // from -1.5 to 1.5. The 2 by 2 top is shifted 0.5 along z and spans -0.5 to 1.5
             // there, inside the base's -2 to 2, so the base alone sets the bounds.
             b.taperedBox({0, 0, 0}, {4, 4}, {2, 2}, 3, {0, 0.5f}, {});
         },
         {0, 1.5f, 0.1f},
         {{-2, 0, -2}, {2, 3, 2}},
         12},
        {"cylinderX",
         [](MeshBuilder& b) {
             // After the radius comes the full length along the axis: 0.5 along x gives -0.25 to
             // 0.25.
             b.cylinder(MeshBuilder::Axis::X, {0, 1, 0}, 1, 0.5f, 8, {});
         },
         {0, 1, 0},
         {{-0.25f, 0, -1}, {0.25f, 2, 1}},
         32},
        {"cylinderY",
         [](MeshBuilder& b) {
             b.cylinder(MeshBuilder::Axis::Y, {0, 0, 0}, 0.5f, 4, 8, {});
         },
         {0, 0, 0},
         {{-0.5f, -2, -0.5f}, {0.5f, 2, 0.5f}},
         32},
        {"cylinderZ",
         [](MeshBuilder& b) {
             b.cylinder(MeshBuilder::Axis::Z, {0, 0, 0}, 1, 2, 4, {});
         },
         {0, 0, 0},
         {{-1, -1, -1}, {1, 1, 1}},
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        c.add(b);
        MeshPtr m = b.build();
        EXPECT_EQ(m->indices.size(), c.triangles * 3);
        // Normals, colours and texture coordinates run parallel to the vertices, so one index has
        // to be valid in all four arrays.
        EXPECT_EQ(m->normals.size(), m->vertices.size());
        EXPECT_EQ(m->colors.size(), m->vertices.size());
        EXPECT_EQ(m->uvs.size(), m->vertices.size());
        expectOutward(*m, c.centre);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(m->bounds().min[k], c.bounds.min[k], 1e-5f);
            EXPECT_NEAR(m->bounds().max[k], c.bounds.max[k], 1e-5f);
        }
    }
}

TEST(MeshBuilder, PlanesFaceUpAndMergesMoveAndTint) {
    MeshBuilder part;
    part.plane({0, 0, 0}, {2, 2}, {1, 0.5f, 1, 1});
    MeshPtr tile = part.build();
    EXPECT_TRUE(part.empty());  // build starts over
    for (Vec3 n : tile->normals) EXPECT_EQ(n, Vec3(0, 1, 0));

    MeshBuilder b;
    b.box({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
    // Turned upside down and moved: the merged plane faces down, 5 up.
    Mat4 m = glm::translate(Mat4(1), Vec3(0, 5, 0)) * glm::mat4_cast(eulerToQuat(180, 0, 0));
    b.merge(*tile, m, {0.5f, 1, 1, 1});
    MeshPtr out = b.build();
    ASSERT_EQ(out->vertices.size(), 24u + 4u);
    // The box has 6 faces of 4 corners and fills vertices 0 to 23, which puts the plane at 24 to
    // 27.
    for (size_t i = 24; i < 28; ++i) {
        EXPECT_NEAR(out->vertices[i].y, 5, 1e-5f);
        EXPECT_NEAR(out->normals[i].y, -1, 1e-5f);
        // The tint multiplies the part's own colour: (1, 0.5, 1) times (0.5, 1, 1) is (0.5, 0.5,
        // 1).
        EXPECT_EQ(out->colors[i], (Color{0.5f, 0.5f, 1, 1}));
        // The box uses 36 indices, so the plane's begin at 36. They have to be moved up by the 24
        // vertices already there, or they would point into the box.
        EXPECT_GE(out->indices[i - 24 + 36], 24u);
    }
    EXPECT_EQ(out->indices.size(), 36u + 6u);
    EXPECT_NEAR(out->bounds().max.y, 5, 1e-5f);
}

TEST(MeshBuilder, TransformAppliesToLaterParts) {
    MeshBuilder b;
    b.setTransform(glm::translate(Mat4(1), Vec3(10, 0, 0))).box({0, 0, 0}, {2, 2, 2}, {});
    // Setting a transform replaces the earlier one. If the two were combined, this box would also
    // lie at 9 to 11 and the smallest x would be 9 instead of -1.
    b.setTransform(Mat4(1)).box({0, 0, 0}, {2, 2, 2}, {});
    MeshPtr m = b.build();
    EXPECT_NEAR(m->bounds().min.x, -1, 1e-5f);
    EXPECT_NEAR(m->bounds().max.x, 11, 1e-5f);
}

TEST(Mesh, RecalculatedNormalsAverageSharedCornersAndSurviveBadIndices) {
    Mesh m;
    m.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    // Only 4 vertices exist, so index 9 is out of range and its whole triangle has to be left out.
    // Corners 0 and 1 are valid, but they must gain nothing from it.
    m.indices = {0, 1, 2, 0, 2, 3, 0, 9, 1};  // the last triangle points past the vertices
    uint64_t v = m.version();
    m.recalculateNormals();
    // The version has to rise so that whoever noted the earlier number can tell that the mesh has
    // changed.
    EXPECT_GT(m.version(), v);
    ASSERT_EQ(m.normals.size(), 4u);
    EXPECT_NEAR(m.normals[1].y, 1, 1e-5f);  // only in the floor triangle
    EXPECT_NEAR(m.normals[3].z, 1, 1e-5f);  // only in the wall triangle
    EXPECT_NEAR(glm::length(m.normals[0]), 1, 1e-5f);
    // The floor's normal is (0, 1, 0) and the wall's is (0, 0, 1). Their average, brought back to
    // length 1, is about (0, 0.71, 0.71).
    EXPECT_GT(m.normals[0].y, 0.5f);  // shared: half floor, half wall
    EXPECT_GT(m.normals[0].z, 0.5f);
}

TEST(Material, NamedValuesFallBackToGlobalsThenDefaults) {
    Material m("carBody");
    Material::globalFloats()["_Gloss"] = 0.3f;
    Material::globalColors()["_Tint"] = {0, 1, 0, 1};
    // Neither the material nor the globals hold this name, so the default passed in is returned.
    EXPECT_EQ(m.getFloat("opacity", 1), 1);
    EXPECT_EQ(m.getFloat("_Gloss"), 0.3f);
    m.setFloat("_Gloss", 0.9f);
    EXPECT_EQ(m.getFloat("_Gloss"), 0.9f);
    EXPECT_EQ(m.getColor("_Tint"), (Color{0, 1, 0, 1}));
    m.color = {1, 0, 0, 1};
    // The name "color" reads the plain member and needs no named value to be set.
    EXPECT_EQ(m.getColor("color"), (Color{1, 0, 0, 1}));
    EXPECT_FALSE(m.transparent());
    m.renderQueue = 3000;
    // The alpha is still 1, so here the queue number alone makes the material transparent.
    EXPECT_TRUE(m.transparent());
    // The globals are shared by all materials in the process, so values left here would leak into
    // later tests.
    Material::globalFloats().clear();
    Material::globalColors().clear();
}

class EffectsTest : public RenderTest {};

TEST_F(EffectsTest, ParticlesEmitAgeAndDieWithinTheirCap) {
    ParticleSystem* ps = nullptr;
    buildScene("sparks", [&] {
        GameObject& go = GameObject::create("sparks");
        go.transform().localPosition = {0, 1, 0};
        ps = &go.addComponent<ParticleSystem>();
        ps->emissionRate = 60;
        ps->startLifetime = 0.5f;
        ps->maxParticles = 20;
        ps->gravity = {0, 0, 0};
        ps->loop = true;
    });
    EXPECT_TRUE(ps->particles().empty());
    ps->play();
    game().step(10);  // about 10 emitted at one a frame
    EXPECT_NEAR(static_cast<int>(ps->particles().size()), 10, 1);
    game().step(60);  // lifetime caps the crowd at ~30, the cap at 20
    EXPECT_EQ(ps->particles().size(), 20u);
    for (const auto& p : ps->particles()) {
        // A particle is removed once its age reaches its life, so none at or past that age may
        // remain after a step.
        EXPECT_LT(p.age, p.life);
        EXPECT_LE(p.size, ps->startSize);
    }
    ps->stop();
    // A plain stop ends the emission but lets living particles age out. Forty frames at a sixtieth
    // of a second are about 0.67 s, longer than the 0.5 s lifetime.
    game().step(40);
    EXPECT_TRUE(ps->particles().empty());
    // Emitting by hand works on a stopped system and shows at once, without a step. The particles
    // start at the object's position.
    ps->emit(5);
    EXPECT_EQ(ps->particles().size(), 5u);
    EXPECT_EQ(ps->particles()[0].position, Vec3(0, 1, 0));
    // Passing true also removes the living particles at once.
    ps->stop(true);
    EXPECT_TRUE(ps->particles().empty());
}

TEST_F(EffectsTest, OneShotParticlesStopEmittingAfterOneLifetime) {
    ParticleSystem* ps = nullptr;
    buildScene("puff", [&] {
        ps = &GameObject::create("puff").addComponent<ParticleSystem>();
        ps->emissionRate = 30;
        ps->startLifetime = 0.25f;
        ps->playOnEnable = true;
    });
    game().step();
    EXPECT_TRUE(ps->isPlaying());
    // Emission lasts one lifetime of 0.25 s and the last particle lives another 0.25 s, about 30
    // frames in all. The step above adds one more.
    game().step(30);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->particles().empty());
}

TEST_F(EffectsTest, ParticlesAndTrailsReachTheFrameAsCameraFacingGeometry) {
    ParticleSystem* ps = nullptr;
    TrailRenderer* trail = nullptr;
    GameObject* mover = nullptr;
    buildScene("fx", [&] {
        addCamera({0, 2, -10});
        ps = &GameObject::create("smoke").addComponent<ParticleSystem>();
        mover = &GameObject::create("car");
        trail = &mover->addComponent<TrailRenderer>();
        trail->time = 0.5f;
        trail->minVertexDistance = 0.5f;
    });
    ps->emit(3);
    for (int i = 0; i < 20; ++i) {
        // At 0.25 a frame the 0.5 spacing is met every second frame. The whole run takes a third
        // of a second, so no point has yet reached the age limit.
        mover->transform().localPosition = {0, 0, 0.25f * i};
        game().step();
    }
    // Points every 0.5 m, none older than half a second.
    ASSERT_GE(trail->points().size(), 5u);
    // The size is unsigned, so the points have to be known to exist before one is taken off for
    // the segment count below.
    for (size_t i = 1; i < trail->points().size(); ++i) {
        EXPECT_GE(glm::length(trail->points()[i].position - trail->points()[i - 1].position), 0.5f - 1e-4f);
        EXPECT_LE(trail->points()[i].age, 0.5f);
    }
    auto r = createNullRenderer(320, 180);
    r->renderFrame(nullptr);
    // Smoke: 3 quads; trail: a strip of two triangles per segment. Both take the default effect material
    // and follow each other back to front, so they go out as one mesh in one draw.
    const int triangles = 3 * 2 + static_cast<int>(trail->points().size() - 1) * 2;
    EXPECT_EQ(r->stats().drawCalls, 1);
    EXPECT_EQ(r->stats().triangles, triangles);
    // With a material of its own the trail is a draw of its own.
    trail->material = std::make_shared<Material>("transparent");
    r->renderFrame(nullptr);
    EXPECT_EQ(r->stats().drawCalls, 2);
    EXPECT_EQ(r->stats().triangles, triangles);
    trail->emitting = false;
    // With emitting off no new points are added, and 40 frames outlast the half second that the
    // old ones may live.
    game().step(40);
    EXPECT_TRUE(trail->points().empty());
}

// Effects that share a material go out as one draw whose triangles keep the back-to-front order: the far
// system's colour lies under the near one's exactly as with a draw each.
TEST_F(EffectsTest, EffectsSharingAMaterialBlendInTheirOrderAsOneDraw) {
    auto renderer = offscreenRenderer(32, 32);
    ASSERT_TRUE(renderer);
    auto flakes = std::make_shared<Material>("transparent");
    flakes->renderQueue = 3000;
    ParticleSystem* nearer = nullptr;
    ParticleSystem* farther = nullptr;
    auto system = [&](const char* name, float z, Color c) {
        GameObject& go = GameObject::create(name);
        go.transform().localPosition = {0, 0, z};
        auto& ps = go.addComponent<ParticleSystem>();
        ps.material = flakes;
        // With no speed the particle stays on the camera's axis, and at size 4 it covers the
        // centre pixel that is read back.
        ps.startSpeed = 0;
        ps.startSize = 4;
        ps.startColor = c;
        return &ps;
    };
    buildScene("flakes", [&] {
        Camera& cam = addCamera({0, 0, -5});
        cam.clearFlags = Camera::Clear::SolidColor;
        cam.backgroundColor = {0, 0, 0, 1};
        nearer = system("near", 0, {1, 0, 0, 0.5f});
        farther = system("far", 2, {0, 0, 1, 0.5f});
    });
    // The near system is both added and emitted first, so the right order can only come from
    // sorting by distance. Blue over black leaves 0.5 blue, then red at half adds 0.5 red and
    // halves the blue to 0.25. The wrong order would give 0.25 red and 0.5 blue.
    nearer->emit(1);
    farther->emit(1);
    renderer->renderFrame(nullptr);
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    // Blue at half over black, then red at half over that.
    EXPECT_TRUE(near(pixelAt(renderer->readPixels(), 32, 16, 16), {0.5f, 0, 0.25f, 1}, 2));
}

}  // namespace
}  // namespace ks::testing
