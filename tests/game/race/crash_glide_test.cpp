// After a crash the camera glides on past the wreck; a traffic car in its way is passed over, never through.
#include <gtest/gtest.h>

#include "content/cars/traffic_vehicles.h"
#include "data/data_controller.h"
#include "tests/game/race/race_fixture.h"
#include "vehicles/ai_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {
namespace {

// Crashes the player's car with a stopped traffic car placed in the path of the camera's glide,
// then samples the eye each frame to see whether it enters that car. The race must be driven
// first, so that traffic exists and the camera has speed to glide with. The run continues until
// the realign, after which the lift has to be gone.
TEST(CrashGlide, TheCameraRisesOverATrafficCarInItsWayAndSettlesBack) {
    for (CameraMode mode : {CameraMode::BACK, CameraMode::TOP}) {
        SCOPED_TRACE(static_cast<int>(mode));
        RaceFixture race;
        TrafficVehicles::registerPrefabs();
        DataController::instance().setCameraMode(mode);
        race.start(GameType::ENDLESS, "golf_r4", LaneType::FOURLANES);
        race.car()->currentSpeed = race.car()->baseSpeed = 120;
        race.car()->currentGear = 7;
        race.drive(1.0);
        TrafficController* traffic = TrafficController::instance();
        ASSERT_TRUE(traffic && !traffic->activeAI.empty());
        CameraController* cam = CameraController::instance();
        // Height and position are read from the container when there is one, so that the eye's
        // real place is measured.
        Transform& eye = cam->containerTransform ? *cam->containerTransform : cam->transform();
        const float normalHeight = eye.position().y;
        // A stopped car right where the glide will carry the camera.
        AIController* blocker = traffic->activeAI.front();
        blocker->speed = 0;
        blocker->setEnabled(false);
        blocker->transform().setPosition({eye.position().x, 0, eye.position().z + 12});
        race.car()->hasExtraLife = true;
        race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
        int inside = 0;
        float highest = 0;
        for (int i = 0; i < 60; ++i) {
            race.game().step();
            const Vec3 e = eye.position(), b = blocker->transform().position();
            highest = std::max(highest, e.y);
            // Being over the car's footprint is allowed; it counts as inside only when the eye is
            // also more than 0.5 below the roof clearance.
            if (std::abs(e.x - b.x) < blocker->halfWidth && std::abs(e.z - b.z) < blocker->halfLength &&
                e.y < CameraController::trafficRoofClearance - 0.5f)
                ++inside;
        }
        EXPECT_EQ(inside, 0) << "the camera glided through the car in its way";
        // Only the low chase view has to climb. From above, it is enough that the eye stays out of
        // the car.
        if (mode == CameraMode::BACK) {
            EXPECT_GT(highest, normalHeight + 0.5f) << "the camera never rose";
        }
        ASSERT_TRUE(race.game().stepUntil([&] { return race.car()->carStatus == CarStatus::BLINKING; }, 200));
        race.game().stepSeconds(0.5);
        EXPECT_FLOAT_EQ(cam->glideRise, 0) << "the camera stayed lifted after the realign";
    }
}

}  // namespace
}  // namespace ks::testing
