// Where a car starts across the road, and comes back after a crash: on the two-way road a player who does
// not steer must not sit in the oncoming traffic's lane.
#include <gtest/gtest.h>

#include "content/cars/traffic_vehicles.h"
#include "tests/game/race/race_fixture.h"
#include "vehicles/ai_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {
namespace {

// Frames of an unsteered race; counts those in which an oncoming car's width overlaps the player's.
int framesSharingAnOncomingLane(RaceFixture& race, double seconds) {
    int shared = 0;
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
        InputController::isGasPressed = true;
        InputController::steeringAngle = 0;
        race.game().step();
        CarController* car = race.car();
        TrafficController* traffic = TrafficController::instance();
        if (!car || !traffic) continue;
        const float x = car->transform().position().x;
        for (AIController* ai : traffic->activeAI) {
            if (ai->isSameDirection) continue;
            const float ax = ai->transform().position().x;
            if (std::abs(ax - x) < ai->halfWidth + car->halfWidth) ++shared;
        }
    }
    return shared;
}

TEST(TwoWayStart, AnUnsteeredCarStartsAndComesBackClearOfTheOncomingLanes) {
    for (const char* model : {"golf_r4", "actros"}) {
        SCOPED_TRACE(model);
        RaceFixture race;
        TrafficVehicles::registerPrefabs();
        race.start(GameType::ENDLESS, model, LaneType::TWOLANES);
        EXPECT_GT(race.car()->transform().position().x, 0) << "the car starts on the oncoming half's edge";
        EXPECT_EQ(framesSharingAnOncomingLane(race, 6), 0) << "an oncoming car drove through the start lane";

        ASSERT_NE(race.car()->carStatus, CarStatus::CRASHED);
        race.car()->hasExtraLife = true;  // the crash is realigned rather than ending the race
        race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
        ASSERT_TRUE(race.game().stepUntil([&] { return race.car()->carStatus == CarStatus::BLINKING; }, 200));
        EXPECT_FLOAT_EQ(race.car()->transform().position().x, race.car()->startX());
        EXPECT_EQ(framesSharingAnOncomingLane(race, 6), 0)
            << "an oncoming car drove through the realign lane";
    }
}

TEST(TwoWayStart, OneWayRoadsAndMultiplayerKeepTheirStarts) {
    RaceFixture race;
    race.start(GameType::ENDLESS, "golf_r4", LaneType::FOURLANES);
    EXPECT_FLOAT_EQ(race.car()->startX(), 0) << "the one-way road starts in the middle";
    RaceData::setGameType(GameType::MULTIPLAYER);
    RaceData::setLaneType(LaneType::TWOLANES);
    EXPECT_FLOAT_EQ(race.car()->startX(), 0) << "a multiplayer race places its cars on its own sides";
}

}  // namespace
}  // namespace ks::testing
