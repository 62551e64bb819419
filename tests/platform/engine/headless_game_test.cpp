/*
 * Tests the harness that gives each test a fresh game. The cases follow its private home folder,
 * the hooks that run around a game's life, and the clock that decides how long each step lasts.
 * Several games are made in inner scopes, because leaving the scope is what triggers the cleanup
 * being checked.
 */
#include "tests/support/headless_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/engine/random.h"
#include "platform/engine/time.h"

namespace ks::testing {
namespace {

TEST(HeadlessGame, PrivateHomeExistsForTheGameAndIsRemovedAfter) {
    std::filesystem::path home;
    {
        HeadlessGame game;
        home = game.home();
        ASSERT_TRUE(std::filesystem::is_directory(home));
        ASSERT_NE(std::getenv("KESTRUNE_HOME"), nullptr);
        EXPECT_EQ(std::filesystem::path(std::getenv("KESTRUNE_HOME")), home);
        std::filesystem::create_directories(home / "saves");
        HeadlessGame second;  // parallel cases never share a folder
        EXPECT_NE(second.home(), home);
    }
    EXPECT_FALSE(std::filesystem::exists(home));
}

TEST(HeadlessGame, ResetAndSetupHooksRunAroundEachGame) {
    // Static, so the captureless hooks can use them and they outlive each game.
    static int resets = 0;
    static int setups = 0;
    HeadlessGame::addResetHook("test.counter", [] { ++resets; });
    HeadlessGame::addSetupHook("test.scene", [](HeadlessGame&) {
        ++setups;
        SceneManager::registerScene("hooked", [] {});
    });
    {
        HeadlessGame game;
        EXPECT_EQ(resets, 1);
        EXPECT_EQ(setups, 1);
        EXPECT_TRUE(game.loadScene("hooked")) << "a setup hook runs after the fresh engine exists";
        // Moves the generator off its starting state, so the comparison at the end proves a reset.
        Random::initState(5);
    }
    EXPECT_EQ(resets, 2) << "reset hooks also run when a game ends";
    HeadlessGame::addResetHook("test.counter", [] {});  // same name replaces
    HeadlessGame::addSetupHook("test.scene", [](HeadlessGame&) {});
    HeadlessGame game;
    // Still 2: the replaced hook no longer counts when this game starts.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(Random::state(), (Random::State{123456789u, 362436069u, 521288629u, 88675123u}))
        << "the generator starts every game from the same state";
}

TEST(HeadlessGame, ScriptedFrameTimesComeFirstThenTheDefault) {
    HeadlessGame game(0.05);
    game.scriptFrameTimes({0.5, 0.1});
    game.step(3);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 0.65, 1e-6);
    // Game time caps the 0.5 s frame at 1/3 s, while real time above counts it in full: 0.5 + 0.1
    // + 0.05 = 0.65.
    EXPECT_NEAR(Time::time(), 1.0 / 3.0 + 0.1 + 0.05, 1e-6);
    EXPECT_EQ(game.stepSeconds(1.0), 20);
    EXPECT_EQ(game.stepSeconds(0.01), 1) << "a part of a frame still takes a whole frame";
    // 3 scripted or default steps, then 20 and 1, make 24.
    EXPECT_EQ(game.frameCount(), 24);
}

}  // namespace
}  // namespace ks::testing
