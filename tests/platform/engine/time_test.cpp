/*
 * Steps a headless game by chosen frame lengths and checks the clocks that Time keeps as static
 * state: scaled game time, unscaled time, real time since startup and the frame count. Every test
 * builds its own game, and a new game is expected to reset those clocks, so one test's scale or
 * time does not leak into the next.
 */
#include "platform/engine/time.h"

#include <gtest/gtest.h>

#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

TEST(Time, GameTimeFollowsTheScaleAndRealTimeDoesNot) {
    struct Case {
        float scale;
        double frame;
        int frames;
        float gameTime, deltaTime;
    };
    const Case cases[] = {
        {1.0f, 0.1, 10, 1.0f, 0.1f},
        {0.25f, 0.1, 10, 0.25f, 0.025f},
        {0.0f, 0.1, 10, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        HeadlessGame game;
        Time::setTimeScale(c.scale);
        game.step(c.frames, c.frame);
        SCOPED_TRACE("time scale " + std::to_string(c.scale));
        EXPECT_NEAR(Time::time(), c.gameTime, 1e-5);
        EXPECT_NEAR(Time::deltaTime(), c.deltaTime, 1e-6);
        EXPECT_NEAR(Time::unscaledDeltaTime(), c.frame, 1e-6);
        EXPECT_NEAR(Time::unscaledTime(), c.frame * c.frames, 1e-5);
        EXPECT_NEAR(Time::realtimeSinceStartup(), c.frame * c.frames, 1e-5);
        EXPECT_EQ(Time::frameCount(), c.frames);
    }
}

TEST(Time, AHitchCountsAsAtMostAThirdOfASecondButRealTimePasses) {
    HeadlessGame game;
    // The arguments are the number of frames and the length of each in seconds.
    game.step(1, 2.0);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(Time::time(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 2.0f);
    Time::setTimeScale(0.5f);
    game.step(1, 1.0);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 6.0f) << "the cap applies before the scale";
    // 1/3 from the first frame plus 1/6 from this one: the 1 s frame is cut to 1/3 and then halved
    // by the scale.
    EXPECT_FLOAT_EQ(Time::time(), 0.5f);
    game.step(1, 0.2);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f) << "frames under the cap are untouched";
}

TEST(Time, ClocksStartAtZeroForEachGameAndSurviveSceneLoads) {
    {
        HeadlessGame game;
        Time::setTimeScale(0.0f);
        // Leaves a scale of 0 and five counted frames behind, which the next game must not
        // inherit.
        game.step(5, 0.1);
    }
    HeadlessGame game;
    EXPECT_EQ(Time::time(), 0.0f);
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    SceneManager::registerScene("a", [] {});
    game.setFrameSeconds(0.1);
    game.step(3);
    ASSERT_TRUE(game.loadScene("a"));
    // Three frames of 0.1 s and the one that carries out the load.
    EXPECT_NEAR(Time::time(), 0.4f, 1e-6) << "a scene load must not restart the clocks";
}

TEST(Time, NegativeTimeScaleAndBackwardClockAreIgnored) {
    HeadlessGame game;
    Time::setTimeScale(-2.0f);
    // A negative scale ends up as 0, not as the 1 that stood before.
    EXPECT_EQ(Time::timeScale(), 0.0f);
    // Back to 1, so that a game time of 0 below is due to the backward clock and not to a stopped
    // scale.
    Time::setTimeScale(1.0f);
    game.step(1, -0.5);
    EXPECT_EQ(Time::time(), 0.0f);
    EXPECT_EQ(Time::realtimeSinceStartup(), 0.0f);
    // The frame still counts, though no time passed in it.
    EXPECT_EQ(Time::frameCount(), 1);
}

TEST(Time, FixedDeltaTimeIsStored) {
    HeadlessGame game;
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
    Time::setFixedDeltaTime(0.01f);
    game.step(2);
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.01f);
}

}  // namespace
}  // namespace ks::testing
