/*
 * Builds the interface host on a window and checks what a player would notice: buttons that click,
 * a HUD that is drawn, silence when sound is unwanted, and labels in the chosen language. Where a
 * scene runs, the host is wired into the engine by frame hooks, so one engine frame polls the
 * scripted input and then renders the canvas. Results are read back from the null audio backend's
 * play counts, the canvas draw list and the renderer's statistics. Audio, input, the engine and
 * localization are reached through global state, so teardown order matters.
 */
#include "platform/ui/interface_host.h"

#include <gtest/gtest.h>

#include "content/placeholder/placeholder_scene.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/input/scripted_input_backend.h"
#include "platform/l10n/localization.h"
#include "platform/render/game_window.h"
#include "platform/ui/text.h"

namespace ks {
namespace {

TEST(InterfaceHostTest, AHeadlessGameShowsTheHudAndItsButtonClicks) {
    // The host takes the window by reference, so the window is declared outside the block and
    // outlives it.
    auto window = GameWindow::open(WindowOptions{}, true);
    {
        InterfaceHost io(*window, {.headless = true, .drawHeadless = true});
        ASSERT_NE(io.scriptedInput(), nullptr);
        auto* audio = dynamic_cast<NullAudioBackend*>(&Audio::backend());
        ASSERT_NE(audio, nullptr) << "a headless run must stay silent";
        FrameHooks hooks;
        // The hooks capture the host by reference, which is why the engine is shut down before the
        // block ends and destroys it.
        hooks.pollInput = [&] { io.pollInput(); };
        hooks.render = [&] { io.render(); };
        Engine::create(std::move(hooks));
        PlaceholderScene::animate = false;
        PlaceholderScene::registerScene();
        SceneManager::loadScene(PlaceholderScene::name);
        Engine::get().frame();

        Widget* button = io.canvas().find("playButton");
        ASSERT_NE(button, nullptr) << "the placeholder scene shows its HUD";
        EXPECT_FALSE(io.canvas().drawList().commands.empty()) << "the HUD is drawn over the scene";
        // Scripted pointers speak window coordinates, so the button's centre is converted from
        // canvas space first.
        Vec2 at = io.canvas().canvasToWindow(button->canvasBounds().center());
        io.scriptedInput()->mouseDown(at);
        // Press and release get a frame apiece, so input is polled once with the button down and
        // once with it up.
        Engine::get().frame();
        io.scriptedInput()->mouseUp(at);
        Engine::get().frame();
        EXPECT_EQ(audio->playCount("ui_click"), 1);
        Engine::shutdown();
    }
    EXPECT_EQ(Input::backend(), nullptr);
}

TEST(InterfaceHostTest, AHeadlessRunThatDrawsNothingStillPressesItsButtons) {
    auto window = GameWindow::open(WindowOptions{}, true);
    {
        InterfaceHost io(*window, {.headless = true});
        auto* audio = dynamic_cast<NullAudioBackend*>(&Audio::backend());
        ASSERT_NE(audio, nullptr);
        FrameHooks hooks;
        hooks.pollInput = [&] { io.pollInput(); };
        hooks.render = [&] { io.render(); };
        Engine::create(std::move(hooks));
        PlaceholderScene::animate = false;
        PlaceholderScene::registerScene();
        SceneManager::loadScene(PlaceholderScene::name);
        Engine::get().frame();

        EXPECT_TRUE(io.canvas().drawList().commands.empty()) << "no draw list is built for nobody";
        EXPECT_EQ(window->renderer().stats().cameras, 0) << "the scene is not collected";
        Widget* button = io.canvas().find("playButton");
        ASSERT_NE(button, nullptr);
        // Nothing was drawn, so layout is asked for explicitly before the button's bounds are
        // read.
        io.canvas().layout();
        Vec2 at = io.canvas().canvasToWindow(button->canvasBounds().center());
        io.scriptedInput()->mouseDown(at);
        Engine::get().frame();
        io.scriptedInput()->mouseUp(at);
        Engine::get().frame();
        EXPECT_EQ(audio->playCount("ui_click"), 1) << "pointers still find the laid-out button";
        Engine::shutdown();
    }
}

TEST(InterfaceHostTest, AMutedGameOpensNoSoundDevice) {
    WindowOptions options;
    options.offscreen = true;
    options.width = 64;
    options.height = 36;
    auto window = GameWindow::open(options, false);
    // Here the host is muted but not headless, so the null backend can come from the mute option
    // alone.
    InterfaceHost io(*window, {.mute = true});
    EXPECT_NE(dynamic_cast<NullAudioBackend*>(&Audio::backend()), nullptr);
}

TEST(InterfaceHostTest, TextsBoundToTermsFollowTheLanguage) {
    auto window = GameWindow::open(WindowOptions{}, true);
    InterfaceHost io(*window, {.headless = true});
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.addLanguage(R"({"code": "en", "name": "English", "terms": {"pausetitle": "Paused"}})"));
    ASSERT_TRUE(l10n.addLanguage(R"({"code": "de", "name": "Deutsch", "terms": {"pausetitle": "Pause"}})"));
    ASSERT_TRUE(l10n.setLanguage("en"));
    auto& title = io.canvas().root().add<Text>("title");
    title.setTerm("pausetitle");
    EXPECT_EQ(title.text, "Paused");
    ASSERT_TRUE(l10n.setLanguage("de"));
    // The label is checked after a render, the point by which a bound text must have picked up the
    // new language.
    io.render();
    EXPECT_EQ(title.text, "Pause");
    // The localization object is shared by the whole process, so English is put back for whatever
    // runs next.
    l10n.setLanguage("en");
}

}  // namespace
}  // namespace ks
