// Camera projection of known points, render textures sampled and read back after a frame, PNG files.
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "render_fixture.h"

namespace ks::testing {
namespace {

class CameraTest : public RenderTest {};

TEST_F(CameraTest, PerspectiveProjectsKnownPoints) {
    Camera* cam = nullptr;
    buildScene("cam", [&] {
        cam = &addCamera({0, 0, 0});
        cam->fieldOfView = 90;
    });
    struct Case {
        const char* name;
        Vec3 world;
        Vec3 viewport;
    };
    // With a 90 degree vertical field of view and a square picture, a point as far up as it is ahead sits
    // on the top edge.
    for (const Case& c :
         {Case{"ahead", {0, 0, 10}, {0.5f, 0.5f, 10}}, Case{"topEdge", {0, 10, 10}, {0.5f, 1, 10}},
          Case{"rightEdge", {5, 0, 5}, {1, 0.5f, 5}}, Case{"bottomLeft", {-2, -2, 4}, {0.25f, 0.25f, 4}}}) {
        Vec3 v = cam->worldToViewportPoint(c.world, 1);
        EXPECT_NEAR(v.x, c.viewport.x, 1e-4f) << c.name;
        EXPECT_NEAR(v.y, c.viewport.y, 1e-4f) << c.name;
        EXPECT_NEAR(v.z, c.viewport.z, 1e-4f) << c.name;
    }
    EXPECT_LT(cam->worldToViewportPoint({0, 0, -3}, 1).z, 0);  // behind
    // A wider picture shows more sideways: the same point moves towards the centre.
    EXPECT_NEAR(cam->worldToViewportPoint({5, 0, 5}, 2).x, 0.75f, 1e-4f);
}

TEST_F(CameraTest, MovedAndTurnedCameraSeesFromWhereItIs) {
    Camera* cam = nullptr;
    buildScene("turned", [&] {
        // At x = 10 looking along -x (turned 270 degrees about y): the origin is straight ahead.
        cam = &addCamera({10, 0, 0}, {0, 270, 0});
    });
    Vec3 v = cam->worldToViewportPoint({0, 0, 0}, 1.5f);
    EXPECT_NEAR(v.x, 0.5f, 1e-4f);
    EXPECT_NEAR(v.y, 0.5f, 1e-4f);
    EXPECT_NEAR(v.z, 10, 1e-4f);
    // Looking along -x, +z is on the camera's right.
    EXPECT_GT(cam->worldToViewportPoint({0, 0, 2}, 1.5f).x, 0.5f);
}

TEST_F(CameraTest, OrthographicKeepsSizeWithDistance) {
    Camera* cam = nullptr;
    buildScene("ortho", [&] {
        cam = &addCamera({0, 0, -5});
        cam->projection = Camera::Projection::Orthographic;
        cam->orthographicSize = 2;
    });
    for (float z : {1.0f, 50.0f}) {
        Vec3 v = cam->worldToViewportPoint({4, 1, z}, 2);
        EXPECT_NEAR(v.x, 1, 1e-4f);
        EXPECT_NEAR(v.y, 0.75f, 1e-4f);
    }
}

TEST_F(CameraTest, MainIsTheTaggedEnabledCameraElseTheFirst) {
    Camera *a = nullptr, *b = nullptr;
    buildScene("mains", [&] {
        a = &addCamera({0, 0, 0});
        b = &addCamera({0, 0, 0});
    });
    EXPECT_EQ(Camera::main(), a);
    b->isMain = true;
    EXPECT_EQ(Camera::main(), b);
    b->setEnabled(false);
    EXPECT_EQ(Camera::main(), a);
    a->gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, RenderTextureHoldsWhatItsCameraDrewAfterTheFrame) {
    auto renderer = offscreenRenderer(64, 64);
    ASSERT_TRUE(renderer);
    auto picture = std::make_shared<RenderTexture>(32, 16);
    buildScene("picture", [&] {
        Camera& screen = addCamera({0, 0, -10});
        screen.clearFlags = Camera::Clear::SolidColor;
        screen.backgroundColor = {0, 0, 1, 1};
        screen.cullingMask = 1u << 0;
        Camera& shot = addCamera({0, 0, -10});
        shot.targetTexture = picture;
        shot.clearFlags = Camera::Clear::SolidColor;
        shot.backgroundColor = {0, 1, 0, 1};
        shot.cullingMask = 1u << 4;
        shot.viewport = {0, 0, 0.5f, 1};  // the left half only
        addRenderer("subject", cube(2), unlit({1, 0, 0, 1}), {0, 0, 0}).gameObject().layer = 4;
    });
    renderer->renderFrame(nullptr);
    auto px = picture->readPixels();
    ASSERT_EQ(px.size(), 32u * 16 * 4);
    EXPECT_TRUE(near(pixelAt(px, 32, 8, 8), {1, 0, 0, 1}, 2));  // the subject, centred in the left half
    EXPECT_TRUE(near(pixelAt(px, 32, 1, 1), {0, 1, 0, 1}, 2));  // the shot's background
    EXPECT_EQ(pixelAt(px, 32, 28, 8).g, 0);                     // right half never drawn
    // The screen saw neither the subject nor the picture's background.
    auto screen = renderer->readPixels();
    EXPECT_TRUE(near(pixelAt(screen, 64, 32, 32), {0, 0, 1, 1}, 2));
    // The picture is a texture other materials can show.
    TexturePtr tex = picture->asTexture();
    EXPECT_EQ(tex->width(), 32);
    EXPECT_EQ(tex->pixels, px);
}

// The picture is sampled straight from the GPU: upright, one frame behind its camera, and read back to the
// CPU only when read (once per frame that drew it), keeping its pixels when the renderer goes.
TEST_F(CameraTest, MaterialsShowAPictureUprightAndItsPixelsAreReadOnlyWhenRead) {
    auto renderer = offscreenRenderer(32, 32);
    ASSERT_TRUE(renderer);
    auto picture = std::make_shared<RenderTexture>(16, 16);
    auto shown = unlit({1, 1, 1, 1});
    shown->mainTexture = picture->asTexture();
    picture->asTexture()->filterLinear = false;
    buildScene("sampled", [&] {
        Camera& screen = addCamera({0, 0, -2});
        screen.clearFlags = Camera::Clear::SolidColor;
        screen.backgroundColor = {0, 0, 0, 1};
        screen.cullingMask = 1u << 0;
        MeshBuilder b;  // fills the screen, upright as in UploadsTest
        b.quad({-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {1, 1, 1, 1});
        addRenderer("screenQuad", b.build(), shown, {0, 0, 0}).transform().localScale = {2, 2, 1};
        Camera& shot = addCamera({0, 0, -10});
        shot.targetTexture = picture;
        shot.clearFlags = Camera::Clear::SolidColor;
        shot.backgroundColor = {0, 1, 0, 1};
        shot.cullingMask = 1u << 4;
        shot.depth = -1;
        shot.projection = Camera::Projection::Orthographic;
        shot.orthographicSize = 1;
        // Red in the top half of the shot only.
        addRenderer("top", cube(2), unlit({1, 0, 0, 1}), {0, 1, 0}).gameObject().layer = 4;
    });
    renderer->renderFrame(nullptr);
    // The screen drew before the picture was ever made: it shows the cleared (transparent black) picture.
    EXPECT_TRUE(near(pixelAt(renderer->readPixels(), 32, 16, 4), {0, 0, 0, 1}, 2));
    EXPECT_TRUE(picture->asTexture()->pixelsPending());
    renderer->renderFrame(nullptr);
    auto screen = renderer->readPixels();
    EXPECT_TRUE(near(pixelAt(screen, 32, 16, 4), {1, 0, 0, 1}, 2));   // top of the screen: the red half
    EXPECT_TRUE(near(pixelAt(screen, 32, 16, 28), {0, 1, 0, 1}, 2));  // bottom: the shot's background

    auto px = picture->readPixels();
    EXPECT_FALSE(picture->asTexture()->pixelsPending());
    EXPECT_TRUE(near(pixelAt(px, 16, 8, 2), {1, 0, 0, 1}, 2));
    EXPECT_TRUE(near(pixelAt(px, 16, 8, 13), {0, 1, 0, 1}, 2));
    EXPECT_EQ(picture->readPixels(), px);

    renderer->renderFrame(nullptr);
    EXPECT_TRUE(picture->asTexture()->pixelsPending()) << "a new frame drew it: the copy is stale";
    renderer.reset();
    EXPECT_EQ(picture->readPixels(), px) << "the picture outlives its renderer";
    EXPECT_FALSE(picture->asTexture()->pixelsPending());
}

TEST(Png, WrittenFileReadsBackTheSamePixels) {
    std::vector<uint8_t> rgba = {255, 0,  0,  255, 0, 255, 0, 255, 0, 0, 255, 255,
                                 10,  20, 30, 128, 1, 2,   3, 255, 4, 5, 6,   255};
    std::string path =
        (std::filesystem::temp_directory_path() / ("kestrune-png-" + std::to_string(::getpid()) + ".png"))
            .string();
    ASSERT_TRUE(writePng(path, 3, 2, rgba));
    int w = 0, h = 0, n = 0;
    uint8_t* back = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::vector<uint8_t>(back, back + rgba.size()), rgba);
    stbi_image_free(back);
    std::filesystem::remove(path);
}

TEST(Png, RefusesShortPixelsAndUnwritablePaths) {
    EXPECT_FALSE(writePng("/tmp/never.png", 4, 4, std::vector<uint8_t>(10)));
    EXPECT_FALSE(writePng("/tmp/never.png", 0, 4, {}));
    EXPECT_FALSE(writePng("/nonexistent-folder/x.png", 1, 1, {1, 2, 3, 4}));
    auto r = createNullRenderer(2, 2);
    EXPECT_FALSE(r->saveScreenshot("/nonexistent-folder/shot.png"));
}

}  // namespace
}  // namespace ks::testing
