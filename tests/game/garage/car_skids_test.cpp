// Skid marks and smoke of the player car: when a brake skid starts, goes on and ends; the steering skid's
// one-sided mark and single sound; smoke only above the lowest quality; every skid ended by a crash, a pause
// or a game over.
#include "vehicles/car_skids.h"

#include <gtest/gtest.h>

#include "platform/render/components.h"
#include "race/race_events.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

// Feeds CarSkids a run of speeds, brake states and steering values through handleSkid, as
// successive frames would, and checks the trails, the smoke and the events raised. The component
// remembers a running skid between calls, so the order of the calls matters and a test that tries
// several cases ends the old skid first. Every test has its own game and car, and the counters are
// raised by subscriptions to the static race events.
class CarSkidsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerRaceHooks();
        game = std::make_unique<HeadlessGame>();
        GameObject* go = Resources::instantiate("Cars/golf_r4");
        ASSERT_NE(go, nullptr);
        car = go->getComponent<CarController>();
        skids = &go->addComponent<CarSkids>();
        // Gives the component its car before the first handleSkid or lateUpdate of a test.
        skids->prepareSkids(*car);
        tokens += RaceEvents::brakeSkidStarted.subscribe([this] { ++brakeStarts; });
        tokens += RaceEvents::brakeSkidEnded.subscribe([this] { ++brakeEnds; });
        tokens += RaceEvents::steeringSkidStarted.subscribe([this] { ++skidSounds; });
    }
    // Side 0 is the left trail and side 1 the right one.
    bool marking(int side) const { return skids->trails[static_cast<size_t>(side)]->emitting; }
    std::unique_ptr<HeadlessGame> game;
    CarController* car = nullptr;
    CarSkids* skids = nullptr;
    Subscriptions tokens;
    int brakeStarts = 0, brakeEnds = 0, skidSounds = 0;
};

TEST_F(CarSkidsTest, ABrakeSkidLastsWhileTheBrakeIsHeldDownToThirty) {
    skids->handleSkid(90, true, 0);
    EXPECT_TRUE(marking(0) && marking(1));
    EXPECT_EQ(brakeStarts, 1);
    // Eleven calls from 85 down to 35 pass below 80, the speed needed to start, so they show that
    // a running skid has a lower limit than a new one. The start event must not be raised again on
    // the way.
    for (float v = 85; v >= 35; v -= 5) skids->handleSkid(v, true, 0);
    EXPECT_TRUE(marking(0) && marking(1)) << "the skid ended while the brake was still held above 30";
    EXPECT_EQ(brakeStarts, 1);
    // The speed stays at 35, still above the limit of 30, so it is the released brake that ends
    // the skid.
    skids->handleSkid(35, false, 0);
    EXPECT_FALSE(marking(0) || marking(1));
    EXPECT_EQ(brakeEnds, 1);
    EXPECT_EQ(skidSounds, 0) << "a brake skid is heard as the squeal, not the skid sound";
}

TEST_F(CarSkidsTest, BrakingFirstBelowEightyMarksNothing) {
    // The brake is held from 70 down to 35, a range in which a running skid would go on but a new
    // one may not begin.
    for (float v = 70; v > 30; v -= 5) skids->handleSkid(v, true, 0);
    EXPECT_FALSE(marking(0) || marking(1));
    EXPECT_EQ(brakeStarts, 0);
}

TEST_F(CarSkidsTest, FullLockAtSpeedMarksTheOuterWheelWithOneSound) {
    struct Case {
        float steering;
        bool left, right;
    };
    // Full lock to either side marks a single wheel, steering 1 the left and -1 the right, while
    // 0.9 falls short of full lock and marks none.
    for (const Case c : {Case{1, true, false}, Case{-1, false, true}, Case{0.9f, false, false}}) {
        // Ends the last case's skid before the count is zeroed; otherwise its marks would carry
        // over into the next case.
        skids->endSkids();
        skidSounds = 0;
        // Ten calls with the same input must raise the sound event once, at the start of the skid
        // and not on every frame.
        for (int i = 0; i < 10; ++i) skids->handleSkid(120, false, c.steering);
        EXPECT_EQ(marking(0), c.left) << "steering " << c.steering;
        EXPECT_EQ(marking(1), c.right) << "steering " << c.steering;
        EXPECT_EQ(skidSounds, c.left || c.right ? 1 : 0) << "steering " << c.steering;
    }
}

TEST_F(CarSkidsTest, SmokeOnlyAboveTheLowestQuality) {
    for (int quality : {0, 1}) {
        RaceData::setQualityLevel(quality);
        // Makes the next handleSkid begin a new skid, so that the smoke is decided under the
        // quality just set.
        skids->endSkids();
        skids->handleSkid(90, true, 0);
        EXPECT_EQ(skids->smoke[0]->isPlaying(), quality > 0) << "quality " << quality;
    }
}

TEST_F(CarSkidsTest, ACrashAPauseOrAGameOverEndsTheSkid) {
    const std::vector<std::function<void()>> endings = {[] { RaceEvents::crash.raise(CollisionType::FRONT); },
                                                        [] { RaceEvents::gamePaused.raise(); },
                                                        [] { RaceEvents::gameEnded.raise(); }};
    for (size_t i = 0; i < endings.size(); ++i) {
        // No endSkids is needed between rounds, because each event must itself have ended the skid
        // before.
        skids->handleSkid(100, true, 0);
        ASSERT_TRUE(marking(0));
        // The counter keeps growing over the three rounds, so each ending is checked as one more
        // than the count just before it.
        const int ends = brakeEnds;
        endings[i]();
        EXPECT_FALSE(marking(0) || marking(1)) << "ending " << i;
        EXPECT_FALSE(skids->isSkidding) << "ending " << i;
        EXPECT_EQ(brakeEnds, ends + 1) << "the squeal must be told to fade, ending " << i;
    }
}

TEST_F(CarSkidsTest, TheMarksFollowTheBackWheelsOnTheRoad) {
    car->transform().setPosition({1.5f, 0.3f, 40});
    // Called directly because no frame is stepped after the move.
    skids->lateUpdate();
    const Vec3 wheel = car->tireTransforms[2]->position();
    const Vec3 mark = skids->trails[0]->transform().position();
    EXPECT_FLOAT_EQ(mark.x, wheel.x);
    EXPECT_FLOAT_EQ(mark.z, wheel.z);
    // The height is a constant and not the wheel's own, so a mark lies at road level although the
    // car was raised to 0.3.
    EXPECT_FLOAT_EQ(mark.y, CarSkids::markHeight);
}

}  // namespace
}  // namespace ks::testing
