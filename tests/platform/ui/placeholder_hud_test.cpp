/*
 * Checks the placeholder HUD twice: built straight onto a canvas, where a press and release must
 * play the click sound, and owned by a scene behaviour, where it must appear, survive a reload as
 * a single copy and vanish with its scene. The second test never passes its canvas to the
 * behaviour, so that canvas has to exist before the scene loads.
 */
#include "content/placeholder/placeholder_hud.h"

#include <gtest/gtest.h>

#include "platform/audio/null_audio_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace ks {
namespace {

TEST(PlaceholderHudTest, ShowsTheRaceLineAndItsButtonClicks) {
    auto backend = std::make_unique<NullAudioBackend>();
    // The reference is taken before the pointer is moved away, and stays usable until the audio
    // shutdown at the end.
    NullAudioBackend& audio = *backend;
    Audio::setBackend(std::move(backend));
    {
        Canvas canvas;
        PlaceholderHud hud = buildPlaceholderHud(canvas);
        ASSERT_NE(hud.hudLine, nullptr);
        EXPECT_FALSE(hud.hudLine->glyphQuads().empty()) << "the HUD line draws no letters";
        EXPECT_EQ(canvas.find("playButton"), hud.button);

        canvas.layout();
        Vec2 at = canvas.canvasToWindow(hud.button->canvasBounds().center());
        canvas.pointerDown(0, at);
        canvas.pointerUp(0, at);
        EXPECT_EQ(audio.playCount("ui_click"), 1);

        // The bar over the top of the screen lets touches through to whatever lies beneath.
        EXPECT_EQ(canvas.hitTest({640, 700}), nullptr);
    }
    Audio::shutdown();
}

TEST(PlaceholderHudTest, ComesAndGoesWithItsScene) {
    Engine::create();
    {
        Canvas canvas;
        SceneManager::registerScene(
            "hudScene", [] { GameObject::create("hud").addComponent<PlaceholderHudBehaviour>(); });
        SceneManager::registerScene("empty", [] {});
        SceneManager::loadScene("hudScene");
        Engine::get().frame();
        EXPECT_NE(canvas.find("playButton"), nullptr);
        SceneManager::reloadScene();
        Engine::get().frame();
        int huds = 0;
        // A leftover HUD would be a second root child with this name, which find alone would not
        // reveal because it returns one match.
        for (auto& c : canvas.root().children()) huds += c->name == "placeholderHud" ? 1 : 0;
        EXPECT_EQ(huds, 1) << "a reload must not stack a second HUD";
        // Leaving the HUD's scene here also removes its widgets while the canvas is still alive.
        SceneManager::loadScene("empty");
        Engine::get().frame();
        EXPECT_EQ(canvas.find("playButton"), nullptr);
    }
    Engine::shutdown();
}

}  // namespace
}  // namespace ks
