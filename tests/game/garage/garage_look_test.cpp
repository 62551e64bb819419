// The garage as a player sees it, rendered off-screen: every paint and every decal of a car changes what is
// on screen, rims differ from each other, and the plate carries its text. With KESTRUNE_SCREENSHOT_DIR set
// the frames are written there to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "garage/highlight_controller.h"
#include "tests/game/garage/garage_fixture.h"
#include "tests/game/race/screen_shots.h"

namespace ks::testing {
namespace {

// Share of the middle of the frame (where the car stands) whose pixels differ clearly between two frames.
float changed(const Frame& a, const Frame& b) {
    int n = 0, diff = 0;
    for (int y = a.h / 4; y < a.h * 3 / 4; ++y)
        for (int x = a.w / 4; x < a.w * 3 / 4; ++x) {
            const size_t i = (static_cast<size_t>(y) * a.w + x) * 4;
            const int d = std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                          std::abs(a.rgba[i + 2] - b.rgba[i + 2]);
            diff += d > 40;
            ++n;
        }
    return static_cast<float>(diff) / static_cast<float>(n);
}

TEST(GarageLook, EveryPaintDecalAndRimOfEveryCarShows) {
    GarageFixture f;
    ScreenShots shots(f.screens());
    if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
    f.open(10'000'000);
    for (const CarData& car : ApplicationController::instance()->cars) {
        SCOPED_TRACE(car.model);
        f.profile().setCarPurchased(car.model, true);  // items are tried on an owned car
        f.showModel(car.model);
        GarageController& g = f.garage();
        std::vector<Frame> looks;
        auto shoot = [&](const std::string& what) {
            f.game().step(2);
            looks.push_back(shots.take("garage_" + car.model + "_" + what));
        };
        g.tabClicked(GarageTabType::Color);
        for (const CarColor& c : car.availableColors) {
            g.buttonColorClicked(c);
            shoot("paint" + std::to_string(c.index));
        }
        g.buttonCancelClicked();
        g.tabClicked(GarageTabType::Decal);
        for (const CarDecal& d : car.availableDecals) {
            g.buttonDecalClicked(d);
            shoot("decal" + std::to_string(d.index));
        }
        g.buttonCancelClicked();
        g.tabClicked(GarageTabType::Tires);
        f.game().step(40);  // the wheel close-up
        for (const CarTire& t : car.availableTires) {
            g.buttonTireClicked(t);
            shoot("rim" + std::to_string(t.index));
        }
        g.buttonCancelClicked();
        g.tabClicked(GarageTabType::Tires);  // closes the tab
        for (size_t i = 0; i < looks.size(); ++i)
            for (size_t j = i + 1; j < looks.size(); ++j)
                EXPECT_GT(changed(looks[i], looks[j]), 0.0004f)
                    << "look " << i << " and look " << j << " are alike";
    }
}

TEST(GarageLook, ThePlateCarriesItsText) {
    GarageFixture f;
    ScreenShots shots(f.screens());
    if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
    f.open();
    f.showModel("golf_r4");
    CarController* car = f.garage().currentCar;
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->plateRenderer, nullptr);
    // Seen from behind, a little from above: the plate sits on the tail.
    GarageCameraController* cam = GarageCameraController::instance();
    ASSERT_NE(cam, nullptr);
    cam->transform().setRotation(eulerToQuat(10, 90, 0));
    cam->targetDistance = cam->distance = cam->minDistance;
    car->setPlate("KESTRUNE");
    f.game().step(2);
    const Frame a = shots.take("garage_plate_kestrune");
    car->setPlate("W 1");
    f.game().step(2);
    const Frame b = shots.take("garage_plate_w1");
    // The plate is small on screen; a change of its text must still show.
    int diff = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        diff += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) > 60;
    EXPECT_GT(diff, 20) << "the plate's text does not show";
}

TEST(GarageLook, TheFeaturePointerShadesAllButACircleRoundItsButton) {
    GarageFixture f;
    ScreenShots shots(f.screens());
    if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
    f.open();
    Button* next = f.screens().canvas().root().findAs<Button>("garageNextButton");
    ASSERT_NE(next, nullptr);
    const Frame before = shots.take("garage_before_pointer");
    HighlightController::show(*next, 60, "featureCarShareTitle", "featureCarShareDescription");
    f.game().stepSeconds(0.7);
    const Frame after = shots.take("garage_feature_pointer");
    // The button's middle keeps its brightness; the screen's far corner darkens.
    const Vec2 size = f.screens().canvas().root().size();
    const Vec2 p = HighlightController::targetPosition;
    const float fx = p.x / size.x, fy = 1 - p.y / size.y;  // frame rows run from the top
    auto patch = [&](const Frame& fr, float x, float y) {
        return fr.brightness(x - 0.01f, y - 0.01f, x + 0.01f, y + 0.01f);
    };
    EXPECT_NEAR(patch(after, fx, fy), patch(before, fx, fy), 12) << "the button under the circle was shaded";
    EXPECT_LT(patch(after, 0.2f, 0.5f), patch(before, 0.2f, 0.5f) * 0.6f)
        << "the rest of the screen is not shaded";
    HighlightController::hide();
}

}  // namespace
}  // namespace ks::testing
