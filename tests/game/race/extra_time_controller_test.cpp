// The extra-time strips of a time-attack race: where they are laid, how the car's contact with them starts
// and ends extra time, and that a restart leaves no strip behind that still hands out time.
#include "race/extra_time_controller.h"

#include <gtest/gtest.h>

#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

ExtraTimeController* strips() { return ExtraTimeController::instance(); }

TEST(ExtraTimeStrips, LaidFromOneHundredWithGapsOfOneToFiveHundred) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    race.game().step();
    ASSERT_FALSE(strips()->extraTimes.empty());
    // The first strip laid is now the last of the rotation.
    ExtraTime* first = strips()->extraTimes.back();
    EXPECT_FLOAT_EQ(first->transform().position().z, 100);
    EXPECT_FLOAT_EQ(first->rect.y, 100);
    EXPECT_GE(first->length, 5);
    EXPECT_LE(first->length, 100);
    const float next = strips()->nextExtraTimeStartingZ;
    EXPECT_GE(next - 100, first->length + 100);
    EXPECT_LE(next - 100, first->length + 500);
    const auto& lanes = strips()->lanePositions;
    EXPECT_NE(std::find(lanes.begin(), lanes.end(), first->transform().position().x), lanes.end());
    // The mesh follows the strip's length: body to the length, end cap 0.4 beyond, texture every 4 units.
    EXPECT_FLOAT_EQ(first->mesh->vertices[2].z, first->length);
    EXPECT_FLOAT_EQ(first->mesh->vertices[7].z, first->length + 0.4f);
    EXPECT_FLOAT_EQ(first->mesh->uvs[3].y, first->length * 0.25f);
}

TEST(ExtraTimeStrips, OnlyInTimeAttack) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    EXPECT_FALSE(strips()->gameObject().activeInHierarchy());
}

TEST(ExtraTimeStrips, DrivingOnAStripAddsTimeAndLeavingSidewaysEndsIt) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    CarController* car = race.car();
    car->setEnabled(false);
    ExtraTime* strip = strips()->extraTimes.front();
    strip->transform().setPosition({1.7f, 0.02f, car->transform().position().z - 5});
    strip->changeSize(20);
    car->currentSpeed = 100;
    const float clock = GameController::timeAttackLeftTime;
    race.game().stepSeconds(1.0);
    EXPECT_TRUE(GameController::isInExtraTime);
    EXPECT_NEAR(GameController::timeAttackLeftTime, clock + 4, 0.1f) << "speed 100 adds 4 s per second";
    // Sideways off the strip: extra time ends at once; back on: it starts again.
    Vec3 p = car->transform().position();
    car->transform().setPosition({1.7f - 1.59f - car->rect().width / 2, p.y, p.z});  // edges touching
    race.game().step();
    EXPECT_FALSE(GameController::isInExtraTime) << "touching edges are no contact";
    car->transform().setPosition({1.7f, p.y, p.z});
    race.game().step();
    EXPECT_TRUE(GameController::isInExtraTime);
}

// ---- mended fault: parked strips must not hand out time after a restart ----

TEST(ExtraTimeStripsFaults, ARestartParksEveryStripWithItsFootprintAndContactReset) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    CarController* car = race.car();
    ExtraTime* strip = strips()->extraTimes.front();
    // A strip right under the start line, the car on it.
    strip->transform().setPosition({0, 0.02f, -10});
    strip->changeSize(40);
    race.game().step();
    ASSERT_TRUE(strip->wasColliding);
    ASSERT_TRUE(GameController::isInExtraTime);

    race.gc()->pauseButtonClicked();
    GameController::playAgain();
    ASSERT_TRUE(race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
    for (ExtraTime* s : strips()->extraTimes) {
        if (s->rect.y > 90) continue;  // laid again ahead of the camera since the restart
        EXPECT_FLOAT_EQ(s->transform().position().z, -2000);
        EXPECT_FLOAT_EQ(s->rect.y, -2000) << "a parked strip kept its old footprint on the road";
        EXPECT_FALSE(s->wasColliding);
    }
    EXPECT_FALSE(GameController::isInExtraTime) << "the restarted car is on plain road";
    EXPECT_FLOAT_EQ(strips()->extraTimes.back()->rect.y, 100)
        << "the restarted race lays its first strip at 100";
    const float clock = GameController::timeAttackLeftTime;
    car->currentSpeed = 100;
    race.drive(0.5);
    EXPECT_LT(GameController::timeAttackLeftTime, clock) << "the clock must run down at the start line";
}

}  // namespace
}  // namespace ks::testing
