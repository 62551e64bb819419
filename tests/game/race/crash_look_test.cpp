// A crash as a player sees it from the chase camera, rendered off-screen: sparks and glass burst out where
// the cars touched, and the windscreen cracks over the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "content/cars/player_cars.h"
#include "content/cars/traffic_vehicles.h"
#include "data/data_controller.h"
#include "menus/menu_backdrop.h"
#include "tests/game/race/screen_shots.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_contacts.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {
namespace {

TEST(CrashLook, SparksBurstOutAtTheContactAndTheWindscreenCracks) {
    // From above (a new profile's view) and from behind.
    for (auto [mode, name] : {std::pair{CameraMode::TOP, "top"}, std::pair{CameraMode::BACK, "back"}}) {
        SCOPED_TRACE(name);
        ScreensFixture f;
        ScreenShots shots(f);
        if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
        TrafficVehicles::registerPrefabs();
        RaceData::setQualityLevel(2);
        DataController::instance().setCameraMode(mode);
        f.race().start(GameType::ENDLESS, "golf_r4", LaneType::FOURLANES);
        CarController* car = f.race().car();
        ASSERT_NE(car, nullptr);
        car->currentSpeed = car->baseSpeed = 120;
        car->currentGear = 7;
        f.race().drive(1.0);
        TrafficController* traffic = TrafficController::instance();
        ASSERT_TRUE(traffic && !traffic->activeAI.empty());
        AIController* hit = traffic->activeAI.front();
        hit->speed = 0;
        hit->setEnabled(false);
        const Vec3 at = car->transform().position();
        hit->transform().setPosition({at.x, 0, at.z + car->halfLength + hit->halfLength});
        f.game().step();
        // Share of spark-hot pixels (bright yellow-white) in a box around where the front bumper meets the
        // other car, as the camera of that frame sees it.
        const Vec3 contact = at + Vec3(0, PlayerCars::crashBurstHeight, car->halfLength);
        ASSERT_NE(Camera::main(), nullptr);
        auto sparks = [&](const Frame& fr) {
            const Vec3 v = Camera::main()->worldToViewportPoint(contact, static_cast<float>(fr.w) / fr.h);
            EXPECT_GT(v.z, 0) << "the contact is behind the camera";
            const float x = std::clamp(v.x, 0.08f, 0.92f), y = std::clamp(1 - v.y, 0.12f, 0.94f);
            return fr.average(x - 0.08f, y - 0.12f, x + 0.08f, y + 0.06f, [](const uint8_t* p) {
                return p[0] > 220 && p[1] > 170 && p[2] > 60 && p[2] < 200 ? 1.0 : 0.0;
            });
        };
        const Frame before = shots.take(std::string("crash_before_") + name);
        const float sparksBefore = sparks(before);
        car->hasExtraLife = true;
        CarContacts::AIColliderEnter(*car, CollisionType::FRONT, *hit);
        f.game().stepSeconds(0.05);
        const Frame after = shots.take(std::string("crash_after_") + name);
        const float sparksAfter = sparks(after);
        // The cracks of the windscreen (on the right: the car ahead was not on the left) lie pale over the
        // grass and road beyond the wreck, fainter than from the hood but plain to see.
        auto cracks = [](const Frame& fr) {
            return fr.average(0.6f, 0.15f, 0.85f, 0.45f, [](const uint8_t* p) {
                return p[0] > 150 && p[1] > 160 && p[2] > 150 && std::abs(p[0] - p[1]) < 40 ? 1.0 : 0.0;
            });
        };
        EXPECT_GT(cracks(after), cracks(before) + 0.05f) << "no cracked windscreen over the chase view";
        EXPECT_LT(sparksBefore, 0.01f) << "spark colours around the bumper before any crash";
        EXPECT_GT(sparksAfter, 0.03f) << "no burst of sparks at the contact just after the crash";
    }
}

TEST(CrashLook, ARaceAfterTheMenuKeepsNoneOfTheBackdropsNightSky) {
    RaceFixture race;
    MenuBackdrop::build();
    const Color night = RenderSettings::current().skyTop;
    race.load(GameType::ENDLESS);
    const RenderSettings day;
    EXPECT_NE(RenderSettings::current().skyTop, night);
    EXPECT_EQ(RenderSettings::current().skyTop, day.skyTop);
    EXPECT_EQ(RenderSettings::current().fogEnd, day.fogEnd) << "the backdrop's short fog hides the road";
}

}  // namespace
}  // namespace ks::testing
