// The garage camera: each view's glide at chosen times, a new glide cancelling a running one, orbiting by
// drag that coasts and slows, zoom by pinch and wheel inside the car's limits, and the per-car limits.
#include "garage/garage_camera_controller.h"

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/input/scripted_input_backend.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

class GarageCameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto backend = std::make_unique<ScriptedInputBackend>();
        input = backend.get();
        Input::setBackend(std::move(backend));
        GameObject& centre = GameObject::create("centre");
        GameObject& go = GameObject::create("camera");
        cam = &go.addComponent<GarageCameraController>();
        cam->target = &centre.transform();
        game.step();
    }
    void TearDown() override { Input::reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            Input::poll(static_cast<float>(game.frameSeconds()));
            game.step();
        }
    }
    float yaw() const { return cam->transform().eulerAngles().y; }
    HeadlessGame game;
    ScriptedInputBackend* input = nullptr;
    GarageCameraController* cam = nullptr;
};

TEST_F(GarageCameraTest, GaragePlayNowGlidesEndAfterHalfASecond) {
    cam->setCameraType(CameraType::PLAYNOW);
    frames(15);  // a quarter second: half way
    EXPECT_FALSE(cam->canMove);
    EXPECT_NEAR(cam->target->localPosition.x, 1.3f, 0.1f);
    frames(20);
    EXPECT_EQ(cam->cameraType, CameraType::PLAYNOW);
    EXPECT_NEAR(cam->distance, 2.48f, 1e-4f);
    EXPECT_NEAR(yaw(), 327, 0.5f);
    cam->setCameraType(CameraType::GARAGE);
    frames(35);
    EXPECT_EQ(cam->cameraType, CameraType::GARAGE);
    EXPECT_TRUE(cam->canMove);
    EXPECT_NEAR(cam->distance, 5, 1e-4f);
    EXPECT_NEAR(yaw(), 220, 0.5f);
    EXPECT_NEAR(cam->target->localPosition.y, 0.4f, 1e-4f);
    // The camera stands behind the target by the distance, one unit farther out when seen from the side.
    const float gap = glm::length(cam->transform().position() - cam->target->position());
    EXPECT_GT(gap, 5.0f);
    EXPECT_LT(gap, 6.0f);
}

TEST_F(GarageCameraTest, ANewGlideCancelsTheRunningOne) {
    cam->setCameraType(CameraType::PLAYNOW);
    frames(35);
    // Play, then a quick back: the title view must not end movable nor zoomed out.
    cam->setCameraType(CameraType::GARAGE);
    frames(5);
    cam->setCameraType(CameraType::PLAYNOW);
    frames(28);  // past the moment the garage glide would have ended
    EXPECT_FALSE(cam->canMove) << "the abandoned garage glide turned orbiting on";
    EXPECT_NEAR(cam->targetDistance, 2.48f, 1e-4f);
    frames(32);
    EXPECT_EQ(cam->cameraType, CameraType::PLAYNOW);
    EXPECT_FALSE(cam->canMove);
    EXPECT_NEAR(cam->distance, 2.48f, 1e-4f);
    // Back, then a quick Play: the garage view wins and can be orbited.
    cam->setCameraType(CameraType::PLAYNOW);
    frames(5);
    cam->setCameraType(CameraType::GARAGE);
    frames(60);
    EXPECT_EQ(cam->cameraType, CameraType::GARAGE);
    EXPECT_TRUE(cam->canMove);
}

TEST_F(GarageCameraTest, DragOrbitsAndCoastsToAStop) {
    cam->setCameraType(CameraType::GARAGE);
    frames(35);
    const float before = yaw();
    input->mouseDown({600, 300});
    frames(1);
    for (int i = 1; i <= 5; ++i) {
        input->mouseMove({600 + 20.0f * i, 300});
        frames(1);
    }
    input->mouseUp({700, 300});
    frames(1);
    const float released = yaw();
    EXPECT_NE(released, before);
    const float speed = cam->cursorVelocity.x;
    EXPECT_GT(speed, 0);
    frames(10);
    EXPECT_NE(yaw(), released) << "the view keeps turning after the release";
    EXPECT_LT(cam->cursorVelocity.x, speed) << "and slows down";
    frames(600);
    EXPECT_NEAR(cam->cursorVelocity.x, 0, 1e-3f);
}

TEST_F(GarageCameraTest, ZoomStaysInsideTheCarsLimits) {
    struct Case {
        const char* model;
        float min, max;
    };
    for (const Case c : {Case{"golf_r4", 3.6f, 6}, Case{"actros", 5, 7.5f}}) {
        SCOPED_TRACE(c.model);
        cam->carChanged(c.model);
        cam->setCameraType(CameraType::GARAGE);
        frames(35);
        for (int i = 0; i < 30; ++i) {
            input->scrollWheel({0, 1});  // towards the car
            frames(1);
        }
        frames(60);
        EXPECT_NEAR(cam->distance, c.min, 1e-2f);
        for (int i = 0; i < 30; ++i) {
            input->scrollWheel({0, -1});
            frames(1);
        }
        frames(60);
        EXPECT_NEAR(cam->distance, c.max, 1e-2f);
        // Two fingers moving apart bring it closer, never past the limit.
        input->touchBegin(1, {500, 300});
        input->touchBegin(2, {600, 300});
        frames(1);
        for (int i = 1; i <= 40; ++i) {
            input->touchMove(1, {500 - 10.0f * i, 300});
            input->touchMove(2, {600 + 10.0f * i, 300});
            frames(1);
        }
        input->touchEnd(1, {100, 300});
        input->touchEnd(2, {1000, 300});
        frames(60);
        EXPECT_GE(cam->targetDistance, c.min);
        EXPECT_LT(cam->targetDistance, c.max);
    }
}

TEST_F(GarageCameraTest, NoOrbitOutsideTheGarageViews) {
    cam->setCameraType(CameraType::PLAYNOW);
    frames(35);
    const float before = yaw();
    input->mouseDown({600, 300});
    frames(1);
    input->mouseMove({800, 300});
    frames(5);
    EXPECT_NEAR(yaw(), before, 1e-3f);
    // The plate view only stops the drift.
    cam->setCameraType(CameraType::GARAGE);
    frames(35);
    cam->cursorVelocity = {50, 0, 0};
    cam->setCameraType(CameraType::PLATE);
    EXPECT_EQ(cam->cursorVelocity.x, 0);
    EXPECT_EQ(cam->cameraType, CameraType::GARAGE);
}

}  // namespace
}  // namespace ks::testing
