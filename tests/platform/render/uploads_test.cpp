// Edited meshes and textures reach the picture: what the game changes on the CPU side is what it sees.
#include "render_fixture.h"

namespace ks::testing {
namespace {

class UploadsTest : public RenderTest {
  protected:
    // A square facing the camera, filling the middle of a 32x32 picture.
    static MeshPtr facingQuad() {
        MeshBuilder b;
        b.quad({-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {1, 1, 1, 1});
        return b.build();
    }
    void SetUp() override {
        RenderTest::SetUp();
        renderer_ = offscreenRenderer(W, H);
        ASSERT_TRUE(renderer_);
    }
    Rgba draw(int x, int y) {
        renderer_->renderFrame(nullptr);
        return pixelAt(renderer_->readPixels(), W, x, y);
    }
    static constexpr int W = 32, H = 32;
    std::unique_ptr<Renderer> renderer_;
};

TEST_F(UploadsTest, EditedMeshShowsOnceMarkedChangedOrWhenDynamic) {
    MeshPtr quad = facingQuad();
    buildScene("edit", [&] {
        Camera& cam = addCamera({0, 0, -2});
        cam.clearFlags = Camera::Clear::SolidColor;
        cam.backgroundColor = {0, 0, 0, 1};
        addRenderer("quad", quad, unlit({1, 1, 1, 1}), {0, 0, 0});
    });
    EXPECT_TRUE(near(draw(16, 16), {1, 1, 1, 1}, 2));

    for (Color& c : quad->colors) c = {1, 0, 0, 1};
    EXPECT_TRUE(near(draw(16, 16), {1, 1, 1, 1}, 2)) << "an edit shows only once it is marked";
    quad->markChanged();
    EXPECT_TRUE(near(draw(16, 16), {1, 0, 0, 1}, 2));

    // A dynamic mesh streams every frame without being marked; here it shrinks to the left half.
    quad->dynamic = true;
    for (Vec3& v : quad->vertices) v.x = std::min(v.x, 0.0f);
    EXPECT_TRUE(near(draw(24, 16), {0, 0, 0, 1}, 2));
    EXPECT_TRUE(near(draw(8, 16), {1, 0, 0, 1}, 2));
}

TEST_F(UploadsTest, TexturesMapTopRowToTheTopAndReuploadWhenChanged) {
    auto tex = std::make_shared<Texture>(2, 2);
    tex->filterLinear = false;
    // Top row red, green; bottom row blue, white.
    tex->pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto mat = unlit({1, 1, 1, 1});
    mat->mainTexture = tex;
    buildScene("tex", [&] {
        Camera& cam = addCamera({0, 0, -2});
        cam.clearFlags = Camera::Clear::SolidColor;
        addRenderer("quad", facingQuad(), mat, {0, 0, 0});
    });
    // The quad starts at the bottom left and goes up first: its texture stands upright.
    EXPECT_TRUE(near(draw(10, 10), {1, 0, 0, 1}, 2));  // top left
    EXPECT_TRUE(near(draw(22, 10), {0, 1, 0, 1}, 2));  // top right
    EXPECT_TRUE(near(draw(10, 22), {0, 0, 1, 1}, 2));  // bottom left
    EXPECT_TRUE(near(draw(22, 22), {1, 1, 1, 1}, 2));  // bottom right

    tex->pixels[0] = 0;
    tex->pixels[1] = 255;
    tex->markChanged();
    EXPECT_TRUE(near(draw(10, 10), {0, 1, 0, 1}, 2));

    // A texture whose pixel array is too short is never read past its end: it shows as magenta.
    tex->pixels.resize(4);
    tex->markChanged();
    EXPECT_TRUE(near(draw(22, 22), {1, 0, 1, 1}, 2));
}

TEST_F(UploadsTest, ATextureMadeOnFirstUseIsMadeOnceWhenFirstDrawn) {
    auto tex = std::make_shared<Texture>(1, 1);
    int made = 0;
    tex->setPixelSource([&made](std::vector<uint8_t>& px) {
        ++made;
        px = {0, 0, 255, 255};
    });
    EXPECT_TRUE(tex->pixelsPending());
    EXPECT_TRUE(tex->pixels.empty()) << "nothing is made before it is needed";
    auto mat = unlit({1, 1, 1, 1});
    mat->mainTexture = tex;
    buildScene("lazy", [&] {
        Camera& cam = addCamera({0, 0, -2});
        cam.clearFlags = Camera::Clear::SolidColor;
        addRenderer("quad", facingQuad(), mat, {0, 0, 0});
    });
    EXPECT_TRUE(near(draw(16, 16), {0, 0, 1, 1}, 2));
    EXPECT_TRUE(near(draw(16, 16), {0, 0, 1, 1}, 2));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(tex->pixels.empty()) << "the GPU holds them: no CPU copy is kept";
    tex->ensurePixels();
    EXPECT_EQ(tex->pixels, (std::vector<uint8_t>{0, 0, 255, 255})) << "made again when read";
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(near(draw(16, 16), {0, 0, 1, 1}, 2)) << "unchanged, so nothing is uploaded again";
    EXPECT_EQ(made, 2);
}

TEST_F(UploadsTest, ReadingBackIntoABufferReusesItsRoom) {
    buildScene("readback", [&] {
        Camera& cam = addCamera({0, 0, -2});
        cam.clearFlags = Camera::Clear::SolidColor;
        cam.backgroundColor = {0, 1, 0, 1};
    });
    std::vector<uint8_t> px;
    renderer_->renderFrame(nullptr);
    renderer_->readPixels(px);
    ASSERT_EQ(px.size(), static_cast<size_t>(W) * H * 4);
    const uint8_t* room = px.data();
    renderer_->renderFrame(nullptr);
    renderer_->readPixels(px);
    EXPECT_EQ(px.data(), room) << "no new buffer for the next frame";
    EXPECT_EQ(px, renderer_->readPixels());
    EXPECT_TRUE(near(pixelAt(px, W, 3, 3), {0, 1, 0, 1}, 2));
}

TEST_F(UploadsTest, TrianglesWithIndicesPastTheVerticesAreLeftOut) {
    MeshPtr quad = facingQuad();
    quad->indices.insert(quad->indices.end(), {0, 1, 4000000});
    buildScene("bad", [&] {
        Camera& cam = addCamera({0, 0, -2});
        cam.clearFlags = Camera::Clear::SolidColor;
        addRenderer("quad", quad, unlit({0, 1, 0, 1}), {0, 0, 0});
    });
    EXPECT_TRUE(near(draw(16, 16), {0, 1, 0, 1}, 2));
}

}  // namespace
}  // namespace ks::testing
