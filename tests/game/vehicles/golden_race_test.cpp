// Golden headless races: a fixed seed, a fixed frame time and scripted steering on each level, with the log
// of every traffic placement, near pass and contact compared against a checked-in file. A change of the
// draw order of the road or the traffic (or of the rules they follow) shows up here as a diff.
//
// To accept a deliberate change, regenerate the files and review the diff:
//   KESTRUNE_UPDATE_GOLDEN=1 build/bin/game_tests --gtest_filter='GoldenRace*'
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/cars/player_cars.h"
#include "content/levels/level_scenes.h"
#include "race/race_scene.h"
#include "race/race_state.h"
#include "road_test_support.h"
#include "support/streamed_levels.h"

namespace ks::testing {
namespace {

std::filesystem::path goldenDir() {
    return std::filesystem::path(KESTRUNE_TESTS_DIR) / "game/vehicles/golden";
}

std::string fixed(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

struct GoldenCase {
    const char* level;
    GameType type;
    LaneType lanes;
    int seed;
    const char* car;
    const char* file;
    bool steers = true;  // false: full gas straight ahead from the start line, into whatever comes
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.level << " seed " << c.seed; }

/// Drives one scripted race and returns its event log.
std::string runRace(const GoldenCase& gc) {
    resetRaceClassWideState();
    RaceData::resetForTests();
    RaceScene::resetForTests();
    HeadlessGame game(1.0 / 60.0);
    RaceData::setGameType(gc.type);
    RaceData::setLaneType(gc.lanes);
    RaceData::setSelectedLevel(gc.level);
    RaceData::setSelectedCar(gc.car);  // pinned: the traffic's speeds follow the player car's top speed
    // Pinned too: a tutorial or another control scheme would change the race's timing.
    RaceData::setTutorialsPending(false);
    RaceData::setControlMode(ControlMode::JOYSTICK);
    PlayerCars::registerPrefabs();
    LevelScenes::registerContent();
    testing_support::loadStreamedLevels();
    RaceScene::registerAllLevels();
    RaceScene::setSeed(gc.seed);

    std::ostringstream log;
    // Frames are counted from the first "GO", so a change in how long the scene takes to load does not shift
    // the log.
    int64_t goFrame = -1;
    Subscription started = RaceEvents::gameStarted.subscribe([&] {
        if (goFrame < 0) goFrame = game.frameCount();
    });
    auto frame = [&] { return "f" + std::to_string(goFrame < 0 ? -1 : game.frameCount() - goFrame) + " "; };
    auto carZ = [&] {
        CarController* car = GameController::carController.get();
        return car ? car->transform().position().z : 0.0f;
    };
    Subscription placed = TrafficController::carPlaced.subscribe([&](AIController& ai) {
        log << frame() << "spawn " << ai.gameObject().name << " lane " << ai.currentLaneIndex << " z "
            << fixed(ai.transform().position().z) << " speed " << fixed(ai.speed)
            << (ai.willSwitchLane ? " switching" : "") << "\n";
    });
    Subscription nearPasses = RaceEvents::nearPass.subscribe(
        [&](int, int) { log << frame() << "near pass at z " << fixed(carZ()) << "\n"; });
    Subscription contacts =
        CarContacts::contactRecorded.subscribe([&](CollisionType t, AIController& ai, bool crashed) {
            log << frame() << (crashed ? "crash " : "hit ") << static_cast<int>(t) << " with "
                << ai.gameObject().name << " at z " << fixed(carZ()) << "\n";
        });

    if (!game.loadScene(gc.level, 10)) return "the race scene did not load";
    if (auto* input = InputController::instance()) input->readKeyboard = false;  // the script steers
    // Scripted driver: a lane of its own side of the road with the most room ahead, kept until the car ahead
    // in it comes within 110 units; full gas while there is room, braking when boxed in.
    const std::vector<int> lanes =
        gc.lanes == LaneType::TWOLANES ? std::vector<int>{2, 3} : std::vector<int>{0, 1, 2, 3};
    int target = lanes.back();
    for (int i = 0; i < 60 * 75; ++i) {
        CarController* car = GameController::carController.get();
        TrafficController* traffic = TrafficController::instance();
        if (car && traffic && gc.steers) {
            Vec3 p = car->transform().position();
            // Room ahead in a lane; a lane with a car alongside has none to move into.
            auto room = [&](int lane) {
                float best = 1e9f;
                for (const AIController* ai : traffic->activeAI) {
                    float dz = ai->transform().position().z - p.z;
                    if (ai->currentLaneIndex != lane || dz < -9) continue;
                    if (dz < 12 && lane != target) return -100.0f;
                    best = std::min(best, dz);
                }
                return best;
            };
            if (room(target) < 110)
                for (int lane : lanes)
                    if (std::abs(lane - target) == 1 && room(lane) > room(target) + 5) target = lane;
            // It hugs the side of its lane toward the paired lane (0 with 1, 2 with 3), close enough to pass
            // the cars there for a near pass without touching them.
            float targetX =
                traffic->lanePositions[static_cast<size_t>(target)] + (target % 2 == 0 ? 0.8f : -0.8f);
            InputController::steeringAngle = clamp((targetX - p.x) * 0.6f, -1.0f, 1.0f);
            // Boxed in: lift off, and brake when it gets close.
            InputController::isGasPressed = room(target) > 60;
            InputController::isBrakePressed = room(target) < 40;
        } else {
            InputController::isGasPressed = true;
        }
        game.step();
    }
    LevelController* level = LevelController::instance();
    log << "end z " << fixed(carZ()) << " tiles laid " << (level ? level->activeTiles.size() : 0) << "\n";
    return log.str();
}

class GoldenRaceTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRaceTest, EventLogMatchesTheCheckedInRun) {
    const GoldenCase& gc = GetParam();
    const std::string got = runRace(gc);

    const std::filesystem::path file = goldenDir() / gc.file;
    const char* update = std::getenv("KESTRUNE_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(goldenDir());
        std::ofstream(file) << got;
        GTEST_SKIP() << "wrote " << file;
    }
    std::ifstream in(file);
    ASSERT_TRUE(in.good()) << "no golden file " << file << " (KESTRUNE_UPDATE_GOLDEN=1 writes it)";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << "the race on " << gc.level << " no longer plays out as recorded";
    EXPECT_NE(got.find("spawn"), std::string::npos) << "a race without traffic proves nothing";
}

TEST(GoldenRaceReplayTest, TheSameSeedPlaysTheSameRaceAndAnotherSeedDoesNot) {
    GoldenCase c{"village", GameType::ENDLESS, LaneType::FOURLANES, 77, "viper_gts", ""};
    const std::string first = runRace(c), second = runRace(c);
    EXPECT_EQ(first, second) << "two races from one seed must meet the same traffic";
    c.seed = 78;
    EXPECT_NE(runRace(c), first) << "the seed must shape the traffic";
}

INSTANTIATE_TEST_SUITE_P(Levels, GoldenRaceTest,
                         ::testing::Values(GoldenCase{"desert", GameType::ENDLESS, LaneType::TWOLANES, 1234,
                                                      "viper_gts", "desert_endless_twolanes.txt"},
                                           GoldenCase{"city", GameType::TIME_ATTACK, LaneType::FOURLANES, 99,
                                                      "phantom_v12", "city_timeattack_fourlanes.txt"},
                                           GoldenCase{"winter", GameType::ENDLESS, LaneType::TWOLANES, 5,
                                                      "actros", "winter_endless_straight.txt", false}),
                         [](const auto& info) { return std::string(info.param.level); });

}  // namespace
}  // namespace ks::testing
