#pragma once
// A fresh headless engine per case with the scene-wide lighting put back, plus helpers to build small
// scenes by hand and to read pixels out of a frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/render/components.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/renderer.h"
#include "tests/support/headless_game.h"

namespace ks::testing {

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RenderSettings::current() = RenderSettings{};
        LightProbes::current() = LightProbes{};
        game_ = std::make_unique<HeadlessGame>();
    }
    void TearDown() override {
        game_.reset();
        RenderSettings::current() = RenderSettings{};
        LightProbes::current() = LightProbes{};
    }
    HeadlessGame& game() { return *game_; }
    /// A fresh engine within one case (tables of cases that each need an untouched engine).
    void restartGame() {
        game_.reset();
        game_ = std::make_unique<HeadlessGame>();
    }

    /// Builds `fn`'s objects as a scene and steps into it.
    template <class F>
    void buildScene(const char* name, F fn) {
        SceneManager::registerScene(name, fn);
        ASSERT_TRUE(game().loadScene(name));
    }

    static Camera& addCamera(Vec3 at, Vec3 euler = {0, 0, 0}) {
        GameObject& go = GameObject::create("camera");
        go.transform().localPosition = at;
        go.transform().localRotation = eulerToQuat(euler);
        return go.addComponent<Camera>();
    }

    static MeshRenderer& addRenderer(const char* name, MeshPtr mesh, MaterialPtr mat, Vec3 at) {
        GameObject& go = GameObject::create(name);
        go.transform().localPosition = at;
        auto& r = go.addComponent<MeshRenderer>();
        r.mesh = std::move(mesh);
        r.material = std::move(mat);
        return r;
    }

    static MeshPtr cube(float size = 1) {
        MeshBuilder b;
        b.box({0, 0, 0}, {size, size, size}, {1, 1, 1, 1});
        return b.build();
    }

    static MaterialPtr unlit(Color c) {
        auto m = std::make_shared<Material>("unlit");
        m->color = c;
        return m;
    }

  private:
    std::unique_ptr<HeadlessGame> game_;
};

struct Rgba {
    int r, g, b, a;
};

inline Rgba pixelAt(const std::vector<uint8_t>& px, int width, int x, int y) {
    size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

inline int to255(float v) { return static_cast<int>(v * 255.0f + 0.5f); }

/// Within `tol` of `c` in each colour channel.
inline ::testing::AssertionResult near(Rgba p, Color c, int tol) {
    int dr = std::abs(p.r - to255(c.r)), dg = std::abs(p.g - to255(c.g)), db = std::abs(p.b - to255(c.b));
    if (dr <= tol && dg <= tol && db <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << p.r << ", " << p.g << ", " << p.b << ") is not within " << tol << " of ("
           << to255(c.r) << ", " << to255(c.g) << ", " << to255(c.b) << ")";
}

/// An off-screen GL renderer; the case fails when none can be made (CI has Mesa's software renderer).
inline std::unique_ptr<Renderer> offscreenRenderer(int w, int h) {
    WindowOptions o;
    o.width = w;
    o.height = h;
    o.offscreen = true;
    return createGlRenderer(o);
}

}  // namespace ks::testing
