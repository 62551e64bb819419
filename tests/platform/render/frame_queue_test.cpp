// What a frame would draw, counted by the null backend and read from the camera passes: batching,
// instancing, layers, visibility and draw order.
#include "platform/render/render_queue.h"
#include "platform/ui/draw_list.h"
#include "render_fixture.h"

namespace ks::testing {
namespace {

class FrameQueueTest : public RenderTest {};

TEST_F(FrameQueueTest, RepeatedMeshAndMaterialGoOutAsOneInstancedDraw) {
    // The posts batch because they share this one pointer. The loner's cube() has the same shape
    // but is a different mesh, so it isn't merged with them.
    MeshPtr box = cube();
    MaterialPtr grey = unlit({0.5f, 0.5f, 0.5f, 1}), red = unlit({1, 0, 0, 1});
    buildScene("rows", [&] {
        addCamera({0, 2, -10});
        for (int i = 0; i < 10; ++i) addRenderer("post", box, grey, {float(i - 5), 0, 5});
        for (int i = 0; i < 3; ++i) addRenderer("redPost", box, red, {float(i), 1, 8});
        addRenderer("loner", cube(), grey, {0, 0, 12});  // same material, its own mesh
    });
    auto r = createNullRenderer(320, 180);
    r->renderFrame(nullptr);
    const RenderStats& s = r->stats();
    EXPECT_EQ(s.cameras, 1);
    // A batch is one pair of mesh and material: the ten grey posts, the three red ones and the
    // loner make three draws. Only the first two hold more than one instance, so only they count
    // as instanced, while the 14 boxes still add up to 14 * 12 = 168 triangles.
    EXPECT_EQ(s.drawCalls, 3);
    EXPECT_EQ(s.instancedBatches, 2);
    EXPECT_EQ(s.meshesDrawn, 14);
    EXPECT_EQ(s.triangles, 14 * 12);
}

TEST_F(FrameQueueTest, OnlyWhatACameraCanSeeIsCounted) {
    // Each case alters one thing on a box that is otherwise drawn, so a wrong count points at a
    // single rule. The first case changes nothing and proves that the untouched scene does draw.
    struct Case {
        const char* name;
        std::function<void(MeshRenderer&)> change;
        int drawn;
    };
    const std::vector<Case> cases = {
        {"shown", [](MeshRenderer&) {}, 1},
        {"hidden", [](MeshRenderer& m) { m.visible = false; }, 0},
        {"disabled", [](MeshRenderer& m) { m.setEnabled(false); }, 0},
        {"inactiveObject", [](MeshRenderer& m) { m.gameObject().setActive(false); }, 0},
        {"layerNotInMask", [](MeshRenderer& m) { m.gameObject().layer = 5; }, 0},
        {"noMesh", [](MeshRenderer& m) { m.mesh = nullptr; }, 0},
        {"noMaterial", [](MeshRenderer& m) { m.material = nullptr; }, 0},
        {"behindTheCamera",
         [](MeshRenderer& m) {
             // The camera sits at z = -10 looking along +z, so this is 20 units behind it.
             m.transform().localPosition = {0, 0, -30};
         },
         0},
        {"beyondTheFarPlane",
         [](MeshRenderer& m) {
             m.transform().localPosition = {0, 0, 2000};
         },
         0},
        {"offToTheSide",
         [](MeshRenderer& m) {
             // At 15 units ahead, a 60 degree view in a 320 by 180 picture reaches about 15 units
             // to each side, so 80 is far outside it.
             m.transform().localPosition = {80, 0, 5};
         },
         0},
        // 180 pixels high at 60 degrees: a unit box 200 away is about a pixel across, 400 away half of one.
        {"farButAPixel",
         [](MeshRenderer& m) {
             m.transform().localPosition = {0, 0, 190};
         },
         1},
        {"smallerThanAPixel",
         [](MeshRenderer& m) {
             m.transform().localPosition = {0, 0, 390};
         },
         0},
        {"smallerThanAPixelButScaledUp",
         [](MeshRenderer& m) {
             m.transform().localPosition = {0, 0, 390};
             // At 400 units the picture is about 462 units high, so an edge of 4 units covers
             // about 1.6 pixels. The size test therefore has to take in the object's scale and not
             // the mesh bounds alone.
             m.transform().localScale = {4, 4, 4};
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRenderer* target = nullptr;
        buildScene(c.name, [&] {
            // This mask holds every layer but 5, which is the layer the layerNotInMask case moves
            // the box to.
            addCamera({0, 0, -10}).cullingMask = ~(1u << 5);
            target = &addRenderer("box", cube(), unlit({1, 1, 1, 1}), {0, 0, 5});
        });
        // The change comes after the scene is built and before the frame, so visibility has to be
        // judged when the frame is drawn, not when the renderer is added.
        c.change(*target);
        auto r = createNullRenderer(320, 180);
        r->renderFrame(nullptr);
        EXPECT_EQ(r->stats().meshesDrawn, c.drawn);
    }
}

TEST_F(FrameQueueTest, CamerasDrawInDepthOrderEachWithItsOwnLayers) {
    buildScene("twoCameras", [] {
        // The camera with the higher depth is added first, so the order of the passes can't come
        // from the order of creation.
        Camera& hud = addCamera({0, 0, -10});
        hud.depth = 5;
        hud.cullingMask = 1u << 3;
        hud.clearFlags = Camera::Clear::DepthOnly;
        Camera& world = addCamera({0, 0, -10});
        world.depth = -1;
        world.cullingMask = 1u << 0;
        addRenderer("ground", cube(), unlit({1, 1, 1, 1}), {0, 0, 0});
        addRenderer("marker", cube(), unlit({1, 1, 1, 1}), {0, 0, 0}).gameObject().layer = 3;
        addRenderer("both", cube(), unlit({1, 1, 1, 1}), {0, 0, 0});
    });
    RenderCollector collector;
    auto passes = collector.collect(320, 180);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].camera->depth, -1);
    // The two objects left on layer 0 have separate cube() meshes and so make two batches. The
    // marker on layer 3 matches only the mask 1 << 3 and is the single batch of the second pass,
    // which gives the 2 + 1 = 3 meshes counted below.
    EXPECT_EQ(passes[0].batches.size(), 2u);
    EXPECT_EQ(passes[1].camera->depth, 5);
    ASSERT_EQ(passes[1].batches.size(), 1u);
    auto r = createNullRenderer(320, 180);
    r->renderFrame(nullptr);
    EXPECT_EQ(r->stats().cameras, 2);
    EXPECT_EQ(r->stats().meshesDrawn, 3);
}

TEST_F(FrameQueueTest, OpaqueNearestFirstThenTransparentFarthestFirst) {
    MaterialPtr glass = unlit({1, 1, 1, 0.5f});
    // The queue number puts the glass in the transparent group. Both panes share this material but
    // not a mesh, so each stays a batch of its own that can be sorted.
    glass->renderQueue = 3000;
    buildScene("order", [&] {
        addCamera({0, 0, 0});
        addRenderer("farWall", cube(), unlit({1, 0, 0, 1}), {0, 0, 40});
        addRenderer("nearWall", cube(), unlit({0, 1, 0, 1}), {0, 0, 10});
        addRenderer("nearGlass", cube(), glass, {0, 0, 5});
        addRenderer("farGlass", cube(), glass, {0, 0, 30});
    });
    RenderCollector collector;
    auto passes = collector.collect(320, 180);
    ASSERT_EQ(passes.size(), 1u);
    const auto& b = passes[0].batches;
    ASSERT_EQ(b.size(), 4u);
    std::vector<float> z;
    // Column 3 of a glm matrix is the translation and row 2 of it is z. With the camera at the
    // origin looking along +z, that is also the distance.
    for (const auto& batch : b) z.push_back(batch.instances[0].model[3][2]);
    // Walls at 10 and 40 come first, nearest first, so that the depth test can reject what they
    // hide. Glass at 30 and 5 follows farthest first, since blending needs whatever lies behind to
    // be in the picture already.
    EXPECT_EQ(z, (std::vector<float>{10, 40, 30, 5}));
}

TEST_F(FrameQueueTest, ViewportAndTargetPickThePassRectangle) {
    auto target = std::make_shared<RenderTexture>(64, 32);
    buildScene("viewports", [&] {
        Camera& left = addCamera({0, 0, -10});
        left.viewport = {0, 0, 0.5f, 1};
        Camera& picture = addCamera({0, 0, -10});
        picture.targetTexture = target;
        picture.viewport = {0.25f, 0.5f, 0.5f, 0.5f};
        Camera& none = addCamera({0, 0, -10});
        none.viewport = {0.2f, 0.2f, 0, 0.5f};  // no area: nothing to draw
    });
    RenderCollector collector;
    auto passes = collector.collect(400, 200);
    // The camera with a viewport of zero width gets no pass at all, not an empty one. The other
    // two have equal depth and come in the order they were added.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ((std::vector<int>{passes[0].x, passes[0].y, passes[0].width, passes[0].height}),
              (std::vector<int>{0, 0, 200, 200}));
    EXPECT_EQ(passes[1].target, target.get());
    // The viewport is a fraction of the target, not of the 400 by 200 screen: x = 0.25 * 64 = 16,
    // y = 0.5 * 32 = 16, width 32 and height 16. The y offset is scaled as it is, without being
    // flipped.
    EXPECT_EQ((std::vector<int>{passes[1].x, passes[1].y, passes[1].width, passes[1].height}),
              (std::vector<int>{16, 16, 32, 16}));
}

TEST_F(FrameQueueTest, LightLevelFollowsTheLightingAnchorUnlessTheRendererOptsOut) {
    MeshRenderer *inside = nullptr, *lamp = nullptr, *outside = nullptr;
    buildScene("probes", [&] {
        addCamera({0, 0, -10});
        inside = &addRenderer("inside", cube(), unlit({1, 1, 1, 1}), {0, 0, 20});
        lamp = &addRenderer("lamp", cube(), unlit({1, 1, 1, 1}), {1, 0, 20});
        lamp->useLightProbes = false;
        outside = &addRenderer("outside", cube(), unlit({1, 1, 1, 1}), {0, 0, 60});
    });
    // The values are where the zone starts and ends along z, the level inside it and the width of
    // the fade outside each end. At z = 20 an object is inside, and z = 60 is past the end of the
    // fade at 44.
    LightProbes::current() = {10, 40, 0.25f, 4};
    auto r = createNullRenderer(320, 180);
    // Drawing the frame is what fills in lightLevel, so the values can only be checked after it.
    r->renderFrame(nullptr);
    EXPECT_FLOAT_EQ(inside->lightLevel, 0.25f);
    EXPECT_FLOAT_EQ(lamp->lightLevel, 1.0f);
    EXPECT_FLOAT_EQ(outside->lightLevel, 1.0f);
}

TEST(LightProbes, DarkInsideTheZoneFadingOverTheEdges) {
    // The fade lies outside the zone, so the level is already 0.2 at z = 100. At z = 95 the point
    // is halfway through the 10 units of fade, and halfway between 1 and 0.2 is 0.6. The far end
    // mirrors this at 205.
    LightProbes p{100, 200, 0.2f, 10};
    struct Case {
        float z, level;
    };
    for (Case c : {Case{0, 1}, Case{89, 1}, Case{90, 1}, Case{95, 0.6f}, Case{100, 0.2f}, Case{150, 0.2f},
                   Case{200, 0.2f}, Case{205, 0.6f}, Case{210, 1}, Case{500, 1}}) {
        EXPECT_NEAR(p.sample({3, 1, c.z}), c.level, 1e-5f) << "z = " << c.z;
    }
    EXPECT_EQ(LightProbes{}.sample({0, 0, 0}), 1.0f);  // no zone by default
    // With a fade of zero width the level jumps straight from 1 to 0.5, and the edge itself
    // belongs to the zone.
    LightProbes sharp{0, 10, 0.5f, 0};
    EXPECT_EQ(sharp.sample({0, 0, -0.01f}), 1.0f);
    EXPECT_EQ(sharp.sample({0, 0, 0}), 0.5f);
}

TEST_F(FrameQueueTest, UiCommandsAreCountedAsQuads) {
    UiDrawList ui;
    ui.vertices.resize(8);
    ui.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    // The last two values are the first index and the number of indices. Twelve indices at six to
    // a quad give the two quads counted below.
    ui.commands.push_back({nullptr, false, {0, 0, 1e9f, 1e9f}, 0, 12});
    ui.commands.push_back({nullptr, false, {0, 0, 1e9f, 1e9f}, 12, 0});  // empty: not a draw
    auto r = createNullRenderer();
    r->renderFrame(&ui);
    EXPECT_EQ(r->stats().uiQuads, 2);
    EXPECT_EQ(r->stats().drawCalls, 1);
    // No scene is built here, so the interface is drawn even when there is no camera.
    EXPECT_EQ(r->stats().cameras, 0);
}

TEST_F(FrameQueueTest, NullFramesAreOpaqueBlackOfTheRendererSize) {
    auto r = createNullRenderer(8, 4);
    r->renderFrame(nullptr);
    auto px = r->readPixels();
    ASSERT_EQ(px.size(), 8u * 4 * 4);
    // This is the last pixel of the 8 by 4 frame, so the buffer has to be filled to its end.
    EXPECT_EQ(pixelAt(px, 8, 7, 3).a, 255);
    EXPECT_EQ(pixelAt(px, 8, 7, 3).r, 0);
    r->resize(0, -3);  // never a zero-sized frame
    EXPECT_EQ(r->width(), 1);
    EXPECT_EQ(r->height(), 1);
}

}  // namespace
}  // namespace ks::testing
