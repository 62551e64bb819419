#pragma once
// The game's window and frame loop helpers, for main(): it picks the renderer (a GL window, GL off-screen
// when there is no display, the null renderer headless), pumps the window's SDL events in the one place
// they are pumped, and paces frames to the engine's target frame rate whatever the screen's refresh.
//
//   auto window = GameWindow::open(options, headless);
//   window->eventListener = [&](const void* e) { sdlInput.handleEvent(e); };
//   Engine::create({.pollInput = [&] { window->pumpEvents(); },
//                   .render = [&] { window->renderAndPresent(canvasDrawList); },
//                   .realFrameSeconds = [&] { return
//                   window->paceFrame(Engine::get().settings.targetFrameRate); }});
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/render/renderer.h"

namespace ks {

class GameWindow {
  public:
    enum class Mode { Window, Offscreen, Headless };

    /// Never fails: with no display the GL renderer draws off-screen, and when no GL context can be made
    /// at all the null renderer stands in (both said in description()).
    static std::unique_ptr<GameWindow> open(const WindowOptions& options, bool headless);
    ~GameWindow();

    Renderer& renderer() { return *renderer_; }
    Mode mode() const { return mode_; }
    /// One line for the log: what is drawing and why ("a window", "off-screen: no display", ...).
    const std::string& description() const { return description_; }

    /// Every raw SDL event (an SDL_Event*) reaches this before the window handles its own.
    std::function<void(const void* sdlEvent)> eventListener;

    /// Drains SDL's queue: close asks the engine to quit, focus loss and minimising pause the app (and
    /// coming back resumes it), resizes resize the frame, F11 toggles fullscreen.
    void pumpEvents();
    void renderAndPresent(const UiDrawList* ui);
    /// Sleeps until 1/targetFrameRate after the previous frame ended; returns the real seconds since then.
    double paceFrame(int targetFrameRate);
    void toggleFullscreen();
    bool fullscreen() const { return fullscreen_; }
    bool paused() const { return paused_; }

    /// What pumpEvents does with one event; public so the pause and quit rules can be driven in tests.
    void handleEvent(const void* sdlEvent);

  private:
    GameWindow() = default;
    void setPaused(bool focused, bool minimised);

    std::unique_ptr<Renderer> renderer_;
    Mode mode_ = Mode::Headless;
    std::string description_;
    bool fullscreen_ = false;
    bool focused_ = true, minimised_ = false, paused_ = false;
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastFrameEnd_{}, deadline_{};
    bool paceStarted_ = false;
};

}  // namespace ks
