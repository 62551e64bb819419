// The brake-light flares: one per brake light, shown exactly while the lights are on, held in front of the
// light toward the camera.
#include "race/game_flare_controller.h"

#include <gtest/gtest.h>

#include "platform/render/components.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

TEST(GameFlares, FollowTheBrakeLightsAndSitInFrontOfThemTowardTheCamera) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.game().step();
    CarController* car = race.car();
    auto* flares = car->gameObject().getComponent<GameFlareController>();
    ASSERT_NE(flares, nullptr) << "the player car has no brake flares";
    ASSERT_EQ(flares->flares.size(), car->brakeLightRenderers.size());
    ASSERT_FALSE(flares->flares.empty());
    struct Step {
        bool brake;
        bool shown;
    };
    for (const Step& s : {Step{true, true}, Step{false, false}, Step{true, true}}) {
        // The car lights its brake lights itself while the brake is held.
        InputController::isGasPressed = !s.brake;
        InputController::isBrakePressed = s.brake;
        race.game().step(3);
        ASSERT_EQ(car->brakeLightsOn, s.brake);
        for (const GameStopFlare& f : flares->flares) EXPECT_EQ(f.renderer->visible, s.shown);
    }
    const Vec3 cam = Camera::main()->transform().position();
    for (const GameStopFlare& f : flares->flares) {
        const Vec3 light = f.container->position();
        const Vec3 flare = f.flare->transform().position();
        EXPECT_NEAR(glm::length(flare - light), GameFlareController::towardCamera, 1e-3f);
        EXPECT_LT(glm::length(cam - flare), glm::length(cam - light)) << "the flare hides behind its light";
    }
}

}  // namespace
}  // namespace ks::testing
