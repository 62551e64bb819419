// Real frames through the off-screen GL renderer, checked for what a player would see.
#include <cmath>

#include "content/placeholder/placeholder_scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_list.h"
#include "render_fixture.h"

namespace ks::testing {
namespace {

class PictureTest : public RenderTest {};

TEST_F(PictureTest, PlaceholderSceneShowsSkyRoadAndThePlayersCar) {
    constexpr int W = 640, H = 360;
    auto renderer = offscreenRenderer(W, H);
    ASSERT_TRUE(renderer);
    PlaceholderScene::animate = false;
    PlaceholderScene::registerScene();
    ASSERT_TRUE(game().loadScene(PlaceholderScene::name));
    renderer->renderFrame(nullptr);
    std::vector<uint8_t> px = renderer->readPixels();
    ASSERT_EQ(px.size(), static_cast<size_t>(W) * H * 4);

    // Sky at the top: a colour on the way from the horizon's to the zenith's, and plainly blue.
    Rgba top = pixelAt(px, W, W / 2, 2);
    Color zenith = PlaceholderScene::skyTop(), horizon = PlaceholderScene::skyHorizon();
    EXPECT_LT(top.r, to255(horizon.r) - 40);
    EXPECT_GT(top.r, to255(zenith.r));
    EXPECT_GT(top.b, top.r + 60);

    // The road at the bottom centre, between the lane marks: grey asphalt, lit but not white.
    Rgba road = pixelAt(px, W, W / 2 + 20, H - 4);
    EXPECT_TRUE(near(road, PlaceholderScene::asphalt(), 45));
    EXPECT_LT(std::abs(road.r - road.b), 40);

    // Towards the horizon the fog takes over: the far road is lighter than the near road.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    Vec3 far = cam->worldToViewportPoint({0.5f, 0, 250}, float(W) / H);
    Rgba farRoad = pixelAt(px, W, int(far.x * W), H - 1 - int(far.y * H));
    EXPECT_GT(farRoad.r + farRoad.g + farRoad.b, road.r + road.g + road.b + 90);

    // The player's red roof where the camera projects it.
    Vec3 roof = cam->worldToViewportPoint(PlaceholderScene::playerRoof(), float(W) / H);
    ASSERT_GT(roof.z, 0);
    Rgba paint = pixelAt(px, W, int(roof.x * W), H - 1 - int(roof.y * H));
    EXPECT_GT(paint.r, 150);
    EXPECT_LT(paint.g, 90);
    EXPECT_LT(paint.b, 90);

    // Grass on the left verge, half way down the picture.
    Rgba verge = pixelAt(px, W, 8, H * 2 / 3 - 40);
    EXPECT_GT(verge.g, verge.r);
    EXPECT_GT(verge.g, verge.b + 40);

    // Every pixel is opaque, as a window's would be.
    for (size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 255);
}

TEST_F(PictureTest, HudLineAndButtonDrawOverTheScene) {
    constexpr int W = 640, H = 360;
    auto renderer = offscreenRenderer(W, H);
    ASSERT_TRUE(renderer);
    Canvas canvas;
    canvas.setScreenSize(W, H);
    PlaceholderScene::animate = false;
    PlaceholderScene::registerScene();
    ASSERT_TRUE(game().loadScene(PlaceholderScene::name));
    Widget* button = canvas.find("playButton");
    ASSERT_NE(button, nullptr) << "the scene puts its HUD on the canvas";
    canvas.update(0, 0);
    canvas.layout();
    renderer->renderFrame(&canvas.buildDrawList());
    auto px = renderer->readPixels();

    // The top bar is dark and the race line's letters in it are bright: both show along its middle row.
    int bright = 0, dark = 0;
    const int barRow = int(32.0f / 720 * H);
    for (int x = 0; x < W; ++x) {
        Rgba p = pixelAt(px, W, x, barRow);
        bright += p.r > 200 && p.g > 200 && p.b > 200;
        dark += p.r + p.g + p.b < 300;  // the bar darkens the sky it lies over
    }
    EXPECT_GT(bright, 20) << "no text in the HUD bar";
    EXPECT_GT(dark, W / 3) << "no bar behind the HUD text";
    // The button's orange, at its lower left (clear of its label).
    Vec2 corner =
        canvas.canvasToWindow(button->canvasBounds().center()) - Vec2(100, 0) * canvas.scaleFactor();
    Rgba orange = pixelAt(px, W, int(corner.x), H - 1 - int(corner.y));
    EXPECT_GT(orange.r, 200);
    EXPECT_GT(orange.g, 100);
    EXPECT_LT(orange.b, 80);
}

TEST_F(PictureTest, WorldAxesLandWhereALeftHandedCameraSeesThem) {
    constexpr int W = 200, H = 200;
    auto renderer = offscreenRenderer(W, H);
    ASSERT_TRUE(renderer);
    buildScene("axes", [] {
        Camera& cam = addCamera({0, 0, -10});
        cam.clearFlags = Camera::Clear::SolidColor;
        cam.backgroundColor = {0, 0, 0, 1};
        addRenderer("right", cube(1.5f), unlit({1, 0, 0, 1}), {3, 0, 0});
        addRenderer("up", cube(1.5f), unlit({0, 1, 0, 1}), {0, 3, 0});
        // Behind the camera: must not show anywhere.
        addRenderer("behind", cube(4), unlit({0, 0, 1, 1}), {0, 0, -20});
    });
    renderer->renderFrame(nullptr);
    auto px = renderer->readPixels();
    Camera* cam = Camera::main();
    for (auto [pos, colour] :
         {std::pair{Vec3{3, 0, 0}, Color{1, 0, 0, 1}}, std::pair{Vec3{0, 3, 0}, Color{0, 1, 0, 1}}}) {
        Vec3 vp = cam->worldToViewportPoint(pos, 1);
        EXPECT_TRUE(near(pixelAt(px, W, int(vp.x * W), H - 1 - int(vp.y * H)), colour, 3));
    }
    // +x is on the right half of the picture and +y in the top half (row 0 is the top row).
    Vec3 right = cam->worldToViewportPoint({3, 0, 0}, 1), up = cam->worldToViewportPoint({0, 3, 0}, 1);
    EXPECT_GT(right.x, 0.6f);
    EXPECT_GT(up.y, 0.6f);
    int blue = 0;
    for (size_t i = 0; i < px.size(); i += 4) blue += px[i + 2] > 10;
    EXPECT_EQ(blue, 0);
}

TEST_F(PictureTest, UiQuadsDrawOverTheSceneInsideTheirClip) {
    constexpr int W = 160, H = 120;
    auto renderer = offscreenRenderer(W, H);
    ASSERT_TRUE(renderer);
    buildScene("ui", [] {
        Camera& cam = addCamera({0, 0, -10});
        cam.clearFlags = Camera::Clear::SolidColor;
        cam.backgroundColor = {0, 0, 1, 1};
    });
    UiDrawList ui;
    auto quad = [&ui](Rect r, Color c, TexturePtr tex, bool alpha, Rect clip) {
        auto base = static_cast<uint32_t>(ui.vertices.size());
        ui.vertices.push_back({{r.x, r.y}, {0, 0}, c});
        ui.vertices.push_back({{r.x + r.width, r.y}, {1, 0}, c});
        ui.vertices.push_back({{r.x + r.width, r.y + r.height}, {1, 1}, c});
        ui.vertices.push_back({{r.x, r.y + r.height}, {0, 1}, c});
        auto first = static_cast<uint32_t>(ui.indices.size());
        ui.indices.insert(ui.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        ui.commands.push_back({std::move(tex), alpha, clip, first, 6});
    };
    // A flat white panel in the top-left corner, clipped to its left half.
    quad({10, 10, 40, 20}, {1, 1, 1, 1}, nullptr, false, {0, 0, 30, 1e9f});
    // Glyph-like coverage: a texture whose alpha is solid in its left half only, drawn in yellow.
    auto coverage = std::make_shared<Texture>(2, 1);
    coverage->pixels = {255, 255, 255, 255, 255, 255, 255, 0};
    coverage->filterLinear = false;
    quad({80, 60, 40, 40}, {1, 1, 0, 1}, coverage, true, {0, 0, 1e9f, 1e9f});
    renderer->renderFrame(&ui);
    auto px = renderer->readPixels();

    EXPECT_TRUE(near(pixelAt(px, W, 15, 15), {1, 1, 1, 1}, 2));   // inside panel and clip
    EXPECT_TRUE(near(pixelAt(px, W, 40, 15), {0, 0, 1, 1}, 2));   // panel, but outside the clip
    EXPECT_TRUE(near(pixelAt(px, W, 15, 40), {0, 0, 1, 1}, 2));   // below the panel
    EXPECT_TRUE(near(pixelAt(px, W, 90, 80), {1, 1, 0, 1}, 2));   // covered half of the glyph
    EXPECT_TRUE(near(pixelAt(px, W, 110, 80), {0, 0, 1, 1}, 2));  // uncovered half shows the scene
    EXPECT_EQ(renderer->stats().uiQuads, 2);
}

TEST_F(PictureTest, ACarInADarkZoneIsDarkerThanInDaylight) {
    constexpr int W = 64, H = 64;
    auto renderer = offscreenRenderer(W, H);
    ASSERT_TRUE(renderer);
    RenderSettings::current().fog = false;
    buildScene("tunnel", [] {
        Camera& cam = addCamera({0, 0, -5});
        cam.clearFlags = Camera::Clear::SolidColor;
        cam.backgroundColor = {0, 0, 0, 1};
        auto lit = std::make_shared<Material>("lit");
        lit->color = {0.9f, 0.9f, 0.9f, 1};
        addRenderer("car", cube(3), lit, {0, 0, 0});
    });
    auto brightness = [&] {
        renderer->renderFrame(nullptr);
        auto px = renderer->readPixels();
        Rgba p = pixelAt(px, W, W / 2, H / 2);
        return p.r + p.g + p.b;
    };
    int day = brightness();
    LightProbes::current().darkStartZ = -10;
    LightProbes::current().darkEndZ = 10;
    LightProbes::current().darkLevel = 0.3f;
    int dark = brightness();
    EXPECT_GT(day, 60);
    EXPECT_NEAR(dark, day * 0.3, day * 0.05 + 3);
}

TEST_F(PictureTest, CarBodyShowsItsPaintDecalAndOpacity) {
    constexpr int W = 64, H = 64;
    auto renderer = offscreenRenderer(W, H);
    ASSERT_TRUE(renderer);
    RenderSettings::current().fog = false;
    // Light from above and behind the camera: the face is lit evenly, with no highlight towards the camera.
    RenderSettings::current().lightDirection = {0, -1, 1};
    RenderSettings::current().lightColor = {0.6f, 0.6f, 0.6f, 1};
    RenderSettings::current().ambientColor = {0.4f, 0.4f, 0.4f, 1};
    auto paint = std::make_shared<Material>("carBody");
    paint->setColor("paintColor", {0, 0.8f, 0, 1});
    buildScene("paint", [paint] {
        Camera& cam = addCamera({0, 0, -5});
        cam.clearFlags = Camera::Clear::SolidColor;
        cam.backgroundColor = {0, 0, 1, 1};
        addRenderer("body", cube(3), paint, {0, 0, 0});
    });
    auto centre = [&] {
        renderer->renderFrame(nullptr);
        return pixelAt(renderer->readPixels(), W, W / 2 + 6, H / 2 + 6);
    };
    Rgba green = centre();
    EXPECT_GT(green.g, 150);
    EXPECT_LT(green.r, 60);

    auto decal = std::make_shared<Texture>(1, 1);
    decal->pixels = {255, 0, 0, 255};
    paint->setTexture("decal", decal);
    Rgba red = centre();
    EXPECT_GT(red.r, 150);
    EXPECT_LT(red.g, 60);

    paint->textures.clear();
    paint->setFloat("opacity", 0.5f);
    paint->renderQueue = 3000;
    Rgba ghost = centre();
    EXPECT_NEAR(ghost.b, 128, 12);  // half the blue background, seen through one layer of paint only
    EXPECT_GT(ghost.g, 50);
}

TEST_F(PictureTest, SeeThroughQuadsShowOnlyTheSideTheyFace) {
    constexpr int W = 32, H = 32;
    auto renderer = offscreenRenderer(W, H);
    ASSERT_TRUE(renderer);
    auto shadow = std::make_shared<Material>("transparent");
    shadow->color = {0, 0, 0, 0.5f};
    shadow->renderQueue = 3000;
    MeshBuilder b;
    b.plane({0, 0, 0}, {10, 10}, {1, 1, 1, 1});  // faces up, like a blob shadow on the road
    MeshPtr plane = b.build();
    struct Case {
        const char* name;
        float y, pitch;
        int expectedRed;
    };
    for (const Case& c : {Case{"fromAbove", 5, 90, 128}, Case{"fromBelow", -5, -90, 255}}) {
        SCOPED_TRACE(c.name);
        buildScene(c.name, [&] {
            Camera& cam = addCamera({0, c.y, 0}, {c.pitch, 0, 0});
            cam.clearFlags = Camera::Clear::SolidColor;
            cam.backgroundColor = {1, 0, 0, 1};
            addRenderer("shadow", plane, shadow, {0, 0, 0});
        });
        renderer->renderFrame(nullptr);
        EXPECT_NEAR(pixelAt(renderer->readPixels(), W, W / 2, H / 2).r, c.expectedRed, 3);
    }
}

TEST_F(PictureTest, SkyGradientRunsFromHorizonToTop) {
    constexpr int W = 32, H = 128;
    auto renderer = offscreenRenderer(W, H);
    ASSERT_TRUE(renderer);
    RenderSettings::current().skyTop = {0, 0, 1, 1};
    RenderSettings::current().skyHorizon = {1, 1, 1, 1};
    buildScene("sky", [] { addCamera({0, 0, 0}).fieldOfView = 90; });
    renderer->renderFrame(nullptr);
    auto px = renderer->readPixels();
    // Looking level: the middle row is the horizon, the top row is 45 degrees up and bluer.
    Rgba mid = pixelAt(px, W, W / 2, H / 2), topRow = pixelAt(px, W, W / 2, 0),
         bottom = pixelAt(px, W, W / 2, H - 1);
    EXPECT_TRUE(near(mid, {1, 1, 1, 1}, 12));
    EXPECT_TRUE(near(bottom, {1, 1, 1, 1}, 2));
    EXPECT_LT(topRow.r, 90);
    EXPECT_GT(topRow.b, 240);
}

}  // namespace
}  // namespace ks::testing
