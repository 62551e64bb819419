// Each consumer of a race's draws has a stream of its own: an extra strip of extra time laid, or one more
// lane change decided, leaves every traffic placement of the race as it was (kind, lane, speed, paint).
#include <sstream>
#include <string>
#include <vector>

#include "content/cars/player_cars.h"
#include "content/levels/level_scenes.h"
#include "race/extra_time_controller.h"
#include "race/race_random.h"
#include "race/race_scene.h"
#include "race/race_state.h"
#include "road_test_support.h"

namespace ks::testing {
namespace {

enum class Nudge { NONE, EXTRA_STRIP, LANE_CHANGE_DECIDED };

struct Placements {
    std::vector<std::string> log;
    RandomStream::State laneChangesAtTheEnd;  // read before the game goes: its teardown reseeds every stream
};

/// A seeded time-attack race on the city's four lanes, coasting straight ahead; returns its placements.
Placements placements(Nudge nudge) {
    resetRaceClassWideState();
    RaceData::resetForTests();
    RaceScene::resetForTests();
    HeadlessGame game(1.0 / 60.0);
    RaceData::setGameType(GameType::TIME_ATTACK);
    RaceData::setLaneType(LaneType::FOURLANES);
    RaceData::setSelectedLevel("city");
    RaceData::setSelectedCar("golf_r4");
    RaceData::setTutorialsPending(false);
    RaceData::setControlMode(ControlMode::JOYSTICK);
    PlayerCars::registerPrefabs();
    LevelScenes::registerContent();
    RaceScene::registerAllLevels();
    RaceScene::setSeed(2024);

    std::vector<std::string> log;
    Subscription placed = TrafficController::carPlaced.subscribe([&](AIController& ai) {
        const Color paint =
            ai.renderers.empty() || !ai.renderers[0]->material ? Color{} : ai.renderers[0]->material->color;
        std::ostringstream line;
        line << ai.gameObject().name << " lane " << ai.currentLaneIndex << " speed " << ai.speed << " paint "
             << paint.r << "," << paint.g << "," << paint.b << (ai.willSwitchLane ? " switching" : "");
        log.push_back(line.str());
    });
    if (!game.loadScene("city", 10)) return {{"the race scene did not load"}, {}};
    if (auto* input = InputController::instance()) input->readKeyboard = false;
    for (int frame = 0; frame < 60 * 40; ++frame) {
        if (frame == 60 * 8) {
            if (nudge == Nudge::EXTRA_STRIP) {
                ExtraTimeController* strips = ExtraTimeController::instance();
                CarController* car = GameController::carController.get();
                if (strips && car) strips->putExtraTimeAtZ(car->transform().position().z + 60, 12);
            }
            if (nudge == Nudge::LANE_CHANGE_DECIDED) {
                // A car in a middle lane picks a side: the one decision that draws.
                for (AIController* ai : TrafficController::instance()->activeAI)
                    if (ai->currentLaneIndex == 1 || ai->currentLaneIndex == 2) {
                        ai->findLaneToSwitch();
                        break;
                    }
            }
        }
        game.step();
    }
    return {log, RaceRandom::laneChanges.state()};
}

TEST(RaceRandomStreams, OtherConsumersDrawingMoreLeaveTheTrafficPlacementsAsTheyWere) {
    const Placements plain = placements(Nudge::NONE);
    ASSERT_GE(plain.log.size(), 10u) << "the race should place a good number of cars in 40 s";
    EXPECT_EQ(placements(Nudge::EXTRA_STRIP).log, plain.log)
        << "an extra strip of extra time moved the traffic";
    const Placements nudged = placements(Nudge::LANE_CHANGE_DECIDED);
    EXPECT_NE(nudged.laneChangesAtTheEnd, plain.laneChangesAtTheEnd) << "the nudge must really draw";
    EXPECT_EQ(nudged.log, plain.log) << "a lane change decided moved the traffic";
}

TEST(RaceRandomStreams, EachStreamStartsFromItsOwnSeedOfTheRaceSeed) {
    RaceRandom::seedAll(5);
    const RandomStream::State traffic = RaceRandom::traffic.state();
    EXPECT_EQ(traffic, RandomStream(RaceRandom::streamSeed(5, RaceRandom::Stream::TRAFFIC)).state());
    EXPECT_NE(traffic, RaceRandom::roadTiles.state());
    EXPECT_NE(RaceRandom::roadTiles.state(), RaceRandom::extraTime.state());
    EXPECT_NE(RaceRandom::extraTime.state(), RaceRandom::laneChanges.state());
    EXPECT_NE(RaceRandom::laneChanges.state(), RaceRandom::presentation.state());
    // Drawing from one stream leaves the others where they were.
    for (int i = 0; i < 100; ++i) RaceRandom::extraTime.next();
    EXPECT_EQ(RaceRandom::traffic.state(), traffic);
    // The same race seed gives the same streams again; another seed other ones.
    RaceRandom::seedAll(5);
    EXPECT_EQ(RaceRandom::traffic.state(), traffic);
    RaceRandom::seedAll(6);
    EXPECT_NE(RaceRandom::traffic.state(), traffic);
}

}  // namespace
}  // namespace ks::testing
