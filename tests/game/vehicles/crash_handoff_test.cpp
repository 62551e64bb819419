// A crash in a real race: the traffic car's contact test hands the crash to the race controller, the car
// comes back blinking a second later and cannot be crashed again until the blinking ends.
#include "content/cars/player_cars.h"
#include "content/levels/level_scenes.h"
#include "race/race_scene.h"
#include "race/race_state.h"
#include "road_test_support.h"
#include "support/streamed_levels.h"

namespace ks::testing {
namespace {

class CrashHandoffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRaceClassWideState();
        RaceData::resetForTests();
        RaceScene::resetForTests();
        RaceData::setGameType(GameType::FREE_RIDE);  // crashes never end a free ride
        RaceData::setLaneType(LaneType::FOURLANES);
        RaceData::setSelectedCar("viper_gts");
        RaceData::setSelectedLevel("winter");
        RaceData::setTutorialsPending(false);
        RaceData::setControlMode(ControlMode::JOYSTICK);
        PlayerCars::registerPrefabs();
        LevelScenes::registerContent();
        testing_support::loadStreamedLevels();
        RaceScene::registerAllLevels();
        RaceScene::setSeed(3);
        contacts_ = CarContacts::contactRecorded.subscribe(
            [this](CollisionType, AIController&, bool crashed) { crashes += crashed ? 1 : 0; });
        ASSERT_TRUE(game.loadScene("winter", 10));
        if (auto* input = InputController::instance()) input->readKeyboard = false;
        game.step();
        GameController* gc = GameController::instance();
        ASSERT_NE(gc, nullptr);
        gc->freeModeSettingsCompleted(0.5f, 0);  // no traffic of its own: the test places the cars
        ASSERT_TRUE(game.stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 600));
        car = GameController::carController.get();
        traffic = TrafficController::instance();
        ASSERT_NE(car, nullptr);
        ASSERT_NE(traffic, nullptr);
    }

    /// An oncoming car dropped right in front of the player car, in its lane.
    AIController& oncomingAhead(float dz) {
        AIController& ai = *traffic->usableAI.front();
        traffic->placeCar(ai, 1, 30, dz);
        ai.setSameDirection(false);
        ai.transform().setPosition(car->transform().position() + Vec3{0, 0, dz});
        return ai;
    }

    HeadlessGame game;
    CarController* car = nullptr;
    TrafficController* traffic = nullptr;
    int crashes = 0;

  private:
    Subscription contacts_;
};

TEST_F(CrashHandoffTest, AHeadOnCrashStopsTheCarThenItComesBackBlinkingAndInvulnerable) {
    AIController& first = oncomingAhead(6);
    ASSERT_TRUE(game.stepUntil([&] { return crashes > 0; }, 120))
        << "driving into an oncoming car must crash";
    EXPECT_EQ(car->carStatus, CarStatus::CRASHED) << "the race controller takes over the crashed car";
    EXPECT_TRUE(first.isCrashed());
    EXPECT_LE(car->currentSpeed, 0) << "a head-on crash carries the car backwards";

    ASSERT_TRUE(game.stepUntil([&] { return car->carStatus == CarStatus::BLINKING; }, 90))
        << "a free ride puts the car back on the road a second after a crash";
    oncomingAhead(6);
    game.stepSeconds(0.4);
    EXPECT_EQ(crashes, 1) << "a blinking car must not crash again";
    ASSERT_TRUE(game.stepUntil([&] { return car->carStatus == CarStatus::NORMAL; }, 90));
    for (MeshRenderer* r : car->renderers)
        if (!CarContacts::neverBlinks(r->gameObject().name)) {
            EXPECT_TRUE(r->visible) << r->gameObject().name << " stayed hidden after the blinking";
        }
}

}  // namespace
}  // namespace ks::testing
