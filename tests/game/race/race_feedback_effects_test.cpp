// The race's feedback beyond the numbers: near-pass callouts with the chain, nitro's wider view, slow
// motion's tint; all driven by the race's events and all off at the lowest quality level.
#include "race/race_feedback_effects.h"

#include <gtest/gtest.h>

#include "platform/render/components.h"
#include "race/race_events.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

float fov() { return CameraController::instance()->cam->fieldOfView; }

TEST(RaceFeedbackEffects, NearPassesNitroAndSlowMotionShowAndGoAgain) {
    RaceFixture race;
    RaceData::setQualityLevel(2);
    race.start(GameType::ENDLESS);
    race.drive(1.0);
    RaceFeedbackEffects* fx = RaceFeedbackEffects::instance();
    ASSERT_NE(fx, nullptr);

    // Two passes in a row: the second callout names the chain.
    GameController::playerMadeNearPass(1);
    race.game().step();
    GameController::playerMadeNearPass(-1);
    race.game().step();
    EXPECT_NE(fx->callout->text.find("x2"), std::string::npos) << fx->callout->text;
    EXPECT_GT(fx->callout->alpha, 0.9f);
    EXPECT_GT(fx->flash->alpha, 0.1f) << "no flash on the near pass";
    race.game().stepSeconds(1.0);
    EXPECT_FLOAT_EQ(fx->callout->alpha, 0) << "the callout stayed";
    EXPECT_FLOAT_EQ(fx->flash->alpha, 0);

    // Nitro widens the view while it burns, and gives back exactly what it took.
    const float baseFov = fov();
    GameController::nitroTimeLeft = 5;
    race.gc()->nitroPressed();
    race.game().stepSeconds(0.6);
    EXPECT_NEAR(fov(), baseFov + RaceFeedbackEffects::nitroExtraFov, 0.01f);
    EXPECT_TRUE(fx->streaks->activeSelf()) << "no speed streaks while nitro burns";
    race.gc()->nitroReleased();
    race.game().stepSeconds(0.6);
    EXPECT_NEAR(fov(), baseFov, 0.01f);
    EXPECT_FALSE(fx->streaks->activeSelf()) << "the streaks stayed after the nitro";

    // Slow motion tints the edges for as long as it runs, on real time (its pace does not slow).
    GameController::slowmotionTimeLeft = 1.5f;
    race.gc()->slowmotionPressed();
    race.game().stepSeconds(0.4);
    EXPECT_NEAR(fx->slowMotionTint->alpha, RaceFeedbackEffects::slowMotionTintAlpha, 0.01f);
    race.gc()->slowmotionPressed();
    race.game().stepSeconds(0.4);
    EXPECT_FLOAT_EQ(fx->slowMotionTint->alpha, 0);
}

// The wreck's model swings round while the wreck rolls out; the car the race reads stays straight, and the
// model is whole and straight again when the car comes back.
TEST(RaceFeedbackEffects, AWreckSwingsRoundAndComesBackStraight) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(1.0);
    CarController* car = race.car();
    Transform* body = car->transform().find("body");
    ASSERT_NE(body, nullptr);
    Transform* wheel = car->transform().find("tire_fr");
    const Vec3 wheelAt = wheel->localPosition;
    car->hasExtraLife = true;
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    RaceEvents::crash.raise(CollisionType::FRONT);  // what the contact raises with the crash
    race.game().stepSeconds(0.5);
    RaceFeedbackEffects* fx = RaceFeedbackEffects::instance();
    EXPECT_GT(std::abs(fx->wreckYaw()), 30) << "the wreck shows no hit";
    EXPECT_NEAR(eulerAngles(car->transform().rotation()).y, 0, 1e-3f)
        << "the race's car turned, not its model";
    EXPECT_GT(glm::length(wheel->localPosition - wheelAt), 0.3f)
        << "the wheels stayed behind the turned body";
    ASSERT_TRUE(race.game().stepUntil([&] { return car->carStatus == CarStatus::BLINKING; }, 200));
    race.game().step();
    EXPECT_FLOAT_EQ(fx->wreckYaw(), 0);
    EXPECT_EQ(wheel->localPosition, wheelAt) << "the realigned car's model is not whole again";
    EXPECT_NEAR(std::abs(body->localRotation.w), 1, 1e-5f);
}

TEST(RaceFeedbackEffects, TheLowestQualityShowsNone) {
    RaceFixture race;
    RaceData::setQualityLevel(0);
    race.start(GameType::ENDLESS);
    RaceFeedbackEffects* fx = RaceFeedbackEffects::instance();
    GameController::playerMadeNearPass(1);
    GameController::nitroTimeLeft = 5;
    race.gc()->nitroPressed();
    race.gc()->slowmotionPressed();
    race.game().stepSeconds(0.5);
    EXPECT_FLOAT_EQ(fx->callout->alpha, 0);
    EXPECT_FLOAT_EQ(fx->flash->alpha, 0);
    EXPECT_FLOAT_EQ(fx->slowMotionTint->alpha, 0);
    EXPECT_FLOAT_EQ(fx->appliedFov(), 0) << "nitro widened the view";
    EXPECT_FALSE(fx->streaks->activeSelf()) << "speed streaks at the lowest quality";
}

}  // namespace
}  // namespace ks::testing
