#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/engine.h"
#include "platform/render/components.h"
#include "platform/ui/canvas.h"

namespace ks {
namespace {

TEST(WorldProjectionTest, WorldPointsLandWhereTheCameraSeesThem) {
    Engine::create();
    {
        auto& go = GameObject::create("camera");
        auto& cam = go.addComponent<Camera>();
        cam.fieldOfView = 90;
        Canvas canvas;
        canvas.setScreenSize(1920, 1080);  // canvas 1280×720
        // Straight ahead: the middle of the canvas.
        Vec3 ahead = canvas.worldToCanvasPoint(cam, {0, 0, 10});
        EXPECT_NEAR(ahead.x, 640, 1e-2f);
        EXPECT_NEAR(ahead.y, 360, 1e-2f);
        EXPECT_NEAR(ahead.z, 10, 1e-3f);
        // At 45° up with a 90° field of view: the top edge.
        Vec3 up = canvas.worldToCanvasPoint(cam, {0, 10, 10});
        EXPECT_NEAR(up.y, 720, 1e-1f);
        // +x is to the right on screen.
        EXPECT_GT(canvas.worldToCanvasPoint(cam, {3, 0, 10}).x, 640);
        EXPECT_LT(canvas.worldToCanvasPoint(cam, {0, 0, -5}).z, 0) << "behind the camera";
        // A camera drawing into the left half maps its middle to the left quarter of the canvas.
        cam.viewport = {0, 0, 0.5f, 1};
        EXPECT_NEAR(canvas.worldToCanvasPoint(cam, {0, 0, 10}).x, 320, 1e-2f);
    }
    Engine::shutdown();
}

}  // namespace
}  // namespace ks
