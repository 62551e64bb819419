// The race camera in a headless race: viewpoint pitch, shakes, the road limits it publishes, what it does
// while time stands still and after a crash, and the viewpoint changes of slow motion and the settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/data_controller.h"
#include "platform/render/components.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

// Starts a race in a headless fixture, advances it by frames or seconds, and reads the camera's
// public state back after each stretch. The two static helpers, for pitch and shake strength, are
// checked from tables without a race. Elsewhere the order is fixture, start or load, some driving,
// then the event under test, because the camera needs a race to follow. Camera, input, saved view
// mode and time scale are reached through shared instances or statics, so a change made through
// one is seen by the others.
CameraController* camera() { return CameraController::instance(); }

TEST(CameraController, PitchEasesWithSpeedWithinItsClamp) {
    CameraSettings top;
    top.angle = 28;
    top.fixedAngle = false;
    struct Case {
        float speed, pitch;
    };
    // Above a speed of 50 the expected pitch falls by 0.0166 for each unit: at 200 it is 28 - 150
    // x 0.0166 = 25.51. At 250 the same line would give 24.68, so the lower clamp of 25.5 applies;
    // at 40 it would rise above 28, so the set angle caps it.
    const Case cases[] = {{100, 27.17f}, {200, 25.51f}, {250, 25.5f}, {40, 28}, {50, 28}};
    for (const Case& c : cases)
        EXPECT_NEAR(CameraController::pitchFor(top, c.speed), c.pitch, 0.005f) << c.speed;
    // A fixed viewpoint keeps its angle, even outside the clamp.
    CameraSettings hood = top;
    hood.fixedAngle = true;
    hood.angle = 3;
    EXPECT_FLOAT_EQ(CameraController::pitchFor(hood, 250), 3);
}

TEST(CameraController, ShakeGrowsWithTheSpeedOfTheHit) {
    struct Case {
        float speed, intensity, duration;
    };
    // Both results follow speed / 160, each with its own clamp: 0.1 to 1 for the intensity, 0.2 to
    // 0.4 for the duration. A hit at 40 gives 0.25 for both; at 10 the quotient 0.0625 is lifted
    // to 0.1 and 0.2, and at 200 the quotient 1.25 is cut to 1 and 0.4.
    const Case cases[] = {
        {40, 0.25f, 0.25f}, {200, 1, 0.4f}, {10, 0.1f, 0.2f}, {64, 0.4f, 0.4f}, {0, 0.1f, 0.2f}};
    for (const Case& c : cases) {
        float intensity = 0, duration = 0;
        CameraController::shakeParameters(c.speed, intensity, duration);
        EXPECT_FLOAT_EQ(intensity, c.intensity) << c.speed;
        EXPECT_FLOAT_EQ(duration, c.duration) << c.speed;
    }
}

TEST(CameraController, ShakeStaysWithinItsReachAndSettles) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(0.5);
    camera()->shakeCamera(200);  // intensity 1 for 0.4 s
    float largest = 0;
    // Twenty frames at 60 a second last 0.33 s, so the samples all fall inside the 0.4 s shake.
    // The 0.2 s stepped after the loop carries the race past its end.
    for (int i = 0; i < 20; ++i) {
        race.game().step();
        const Vec3 s = camera()->shakePosition;
        largest = std::max({largest, std::fabs(s.x), std::fabs(s.y)});
        EXPECT_LE(std::fabs(s.x), 0.2f + 1e-5f);
        EXPECT_LE(std::fabs(s.y), 0.2f + 1e-5f);
        EXPECT_FLOAT_EQ(s.z, 0);
    }
    // Without this lower bound a camera that ignored the shake would pass the reach checks above.
    EXPECT_GT(largest, 0.01f) << "the camera never moved";
    race.game().stepSeconds(0.2);
    EXPECT_EQ(camera()->shakePosition, Vec3(0, 0, 0));
}

TEST(CameraController, ACrashKicksTheCameraHarderThanAScrapeAndTheKickDiesAway) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(0.5);
    // Each call advances the race, so successive calls measure successive windows of time, not the
    // same one. Jolt and shake are added before measuring because either may be moving the view.
    auto largestKick = [&](double seconds) {
        float largest = 0;
        const int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            race.game().step();
            const Vec3 k = camera()->crashJoltPosition + camera()->shakePosition;
            largest = std::max({largest, std::fabs(k.x), std::fabs(k.y)});
        }
        return largest;
    };
    camera()->shakeCamera(200);  // the hardest scrape
    // Half a second outlasts the 0.4 s of the hardest shake, so nothing of the scrape is left to
    // be counted into the crash measured next.
    const float scrape = largestKick(0.5);
    EXPECT_LE(scrape, CameraController::shakeReach + 1e-5f);
    RaceEvents::crash.raise(CollisionType::FRONT);
    const float early = largestKick(0.15);
    EXPECT_GT(early, 2 * CameraController::shakeReach) << "a crash shakes no harder than a scrape";
    EXPECT_LE(early, CameraController::crashJoltReach + 1e-5f);
    const float late = largestKick(0.3);
    EXPECT_LT(late, early) << "the kick does not die away";
    race.game().stepSeconds(0.3);
    EXPECT_EQ(camera()->crashJoltPosition, Vec3(0, 0, 0)) << "the kick outlived its time";
}

TEST(CameraController, LimitsFollowTheCamera) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(3.0);
    // Taken before the extra step: the published limit has to lie between the value for this
    // position and the value for the position after the step.
    const float z = camera()->transform().position().z;
    EXPECT_GT(z, 20) << "the camera did not follow the car";
    race.game().step();
    const float now = camera()->transform().position().z;
    // Published at the start of the camera's step, from where the camera stood then.
    EXPECT_GE(CameraController::cameraNearLimit, z - 7 - 1e-3f);
    EXPECT_LE(CameraController::cameraNearLimit, now - 7 + 1e-3f);
    // With the near limit 7 behind the camera, a span of 107 puts the far limit 100 ahead of it.
    EXPECT_FLOAT_EQ(CameraController::cameraFarLimit - CameraController::cameraNearLimit, 107);
}

TEST(CameraController, CameraSpeedKeepsItsValueWhileTimeStandsStill) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(3.0);
    // A tutorial page stops time while the race status stays INGAME; from the next frame on the frame
    // time is 0.
    Time::setTimeScale(0);
    race.game().step();
    const float moving = camera()->cameraSpeed;
    // The camera's speed is on a smaller scale than the car's: at a car speed of 100 it should
    // read about 52.
    EXPECT_NEAR(moving, race.car()->currentSpeed * 0.52f, 2.0f);
    race.game().step(5);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0);
    // Distance moved divided by a frame time of 0 would give NaN or infinity, so the last moving
    // value has to be held through the stopped frames.
    EXPECT_TRUE(std::isfinite(camera()->cameraSpeed));
    EXPECT_FLOAT_EQ(camera()->cameraSpeed, moving);
    Time::setTimeScale(1);
    race.drive(0.5);
    EXPECT_NEAR(camera()->cameraSpeed, race.car()->currentSpeed * 0.52f, 2.0f);
}

TEST(CameraController, GlidesOnPastAWreckAndComesToRest) {
    RaceFixture race;
    race.start(GameType::FREE_RIDE);
    race.drive(3.0);
    const float speed = camera()->cameraSpeed;
    ASSERT_GT(speed, 10);
    race.car()->carStatus = CarStatus::CRASHED;
    race.car()->stopCar();
    const float z0 = camera()->carPosition.z;
    // Losing 50 a second, the camera needs speed / 50 seconds to stop, and 0.2 s is added as
    // margin. From 52 that is 1.04 s and a glide of about 27 units.
    race.game().stepSeconds(speed / 50 + 0.2);
    EXPECT_FLOAT_EQ(camera()->cameraSpeed, 0);
    // Gliding to a stop from v at 50 a second covers v^2 / 100.
    EXPECT_NEAR(camera()->carPosition.z - z0, speed * speed / 100, speed * 0.05f);
}

TEST(CameraController, SlowMotionAndTheSettingsChangeTheViewpoint) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(1.0);
    EXPECT_EQ(camera()->currentCameraSettings.mode, CameraMode::TOP);
    race.gc()->slowmotionPressed();
    race.game().step();
    EXPECT_EQ(camera()->currentCameraSettings.mode, CameraMode::SLOWMOTION);
    EXPECT_GT(camera()->animationStart, 0) << "the change blends";
    race.gc()->slowmotionPressed();
    race.game().step();
    EXPECT_EQ(camera()->currentCameraSettings.mode, CameraMode::TOP);

    struct Case {
        CameraMode mode;
        float carRotation;
    };
    // The rows follow the order in which the toggle cycles from TOP, one press for each row, so
    // they can't be rearranged. Mode and car rotation are checked before any frame runs: both must
    // change with the press, while the blend takes time.
    for (const Case& c :
         {Case{CameraMode::HOOD, 0.35f}, Case{CameraMode::BACK, 1}, Case{CameraMode::TOP, 1}}) {
        InputController::instance()->toggleCamera();
        EXPECT_EQ(DataController::instance().cameraMode(), c.mode);
        EXPECT_EQ(camera()->currentCameraSettings.mode, c.mode);
        EXPECT_FLOAT_EQ(race.car()->zRotationCameraMultiplier, c.carRotation);
        race.game().stepSeconds(0.6);
        EXPECT_EQ(camera()->animationStart, 0) << "the blend is over after half a second";
    }
}

TEST(CameraController, NoFogOnTheLowestQuality) {
    RaceFixture race;
    RaceData::setQualityLevel(0);
    race.start(GameType::ENDLESS);
    for (CameraMode mode : {CameraMode::TOP, CameraMode::HOOD, CameraMode::BACK}) {
        DataController::instance().setCameraMode(mode);
        EXPECT_FALSE(RenderSettings::current().fog);
    }
    RaceData::setQualityLevel(2);
    // The loop left BACK selected, a view that had no fog at quality 0. Applying the viewpoint
    // again at quality 2 must bring the fog back.
    camera()->changeCamera(false);
    EXPECT_TRUE(RenderSettings::current().fog);
}

TEST(CameraController, IntroFliesInOncePerRaceAndAgainAfterARestart) {
    RaceFixture race;
    race.load(GameType::ENDLESS);
    // Two frames are enough for the intro to show its offset. The same two frames are used after
    // the resume and the restart below, so the three readings compare like with like.
    race.game().step(2);
    EXPECT_TRUE(camera()->cameraAnimated);
    EXPECT_GT(camera()->animationZOffset, 5) << "the intro starts ahead of the car";
    race.game().stepSeconds(3.2);
    EXPECT_FLOAT_EQ(camera()->animationZOffset, 0);
    EXPECT_FALSE(camera()->cameraEnumerator.isRunning());
    // A pause and its resume countdown do not fly in again.
    ASSERT_TRUE(race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 400));
    race.input()->pauseClicked();
    race.gc()->resumeButtonClicked();
    race.game().step(2);
    EXPECT_FLOAT_EQ(camera()->animationZOffset, 0);
    // A restart does.
    GameController::gameStatus = GameStatus::STARTING;
    GameController::playAgain();
    race.game().step(2);
    EXPECT_GT(camera()->animationZOffset, 5);
}

TEST(CameraController, SnowFallsWithTheCameraOnlyOnWinterAboveTheLowestQuality) {
    struct Case {
        const char* level;
        int quality;
        bool snow;
    };
    // The second and third rows each change one condition of the first, so quality and level are
    // both shown to matter.
    const Case cases[] = {{"winter", 2, true}, {"winter", 0, false}, {"desert", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " quality " + std::to_string(c.quality));
        RaceFixture race;
        // A bare object stands in for the effect, and its name is what the search below looks for.
        // It has to be registered before the race loads, when the camera would create its snow.
        Resources::registerPrefab("Effects/snow",
                                  []() -> GameObject& { return GameObject::create("snowFall"); });
        RaceData::setQualityLevel(c.quality);
        race.load(GameType::ENDLESS, "golf_r4", LaneType::TWOLANES, c.level);
        bool found = false;
        // Searching the camera's own children proves that the snow travels with the view, not just
        // that it exists somewhere in the scene.
        for (Transform* child : camera()->cam->transform().children())
            if (child->gameObject().name == "snowFall") found = true;
        EXPECT_EQ(found, c.snow);
    }
}

}  // namespace
}  // namespace ks::testing
