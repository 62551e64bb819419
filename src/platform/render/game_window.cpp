/*
 * Opens the game's drawing surface and runs the per-frame work around it. open() settles which
 * renderer is used, and pumping, drawing and resizing then go through that one renderer. SDL
 * events are drained one at a time into handleEvent(), which passes quit and pause on to the
 * engine if one exists and sends size changes to the renderer. paceFrame() is called once per
 * frame: it sleeps to hold the target rate and returns the time the engine should advance by.
 */
#include "platform/render/game_window.h"

#include <SDL.h>

#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/render/gl_renderer.h"

namespace ks {

std::unique_ptr<GameWindow> GameWindow::open(const WindowOptions& options, bool headless) {
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<GameWindow> w(new GameWindow());
    w->fullscreen_ = options.fullscreen;
    if (headless) {
        w->renderer_ = createNullRenderer(options.width, options.height);
        w->mode_ = Mode::Headless;
        w->description_ = "headless: null renderer";
        return w;
    }
    std::unique_ptr<Renderer> r = createGlRenderer(options);
    if (!r) {
        w->renderer_ = createNullRenderer(options.width, options.height);
        w->mode_ = Mode::Headless;
        w->description_ =
            "no OpenGL 3.3 context could be made; running with the null renderer (nothing is drawn)";
        return w;
    }
    // The raw pointer stays good after the move below, because the renderer itself does not move;
    // only its owner changes.
    auto* gl = static_cast<GlRenderer*>(r.get());
    w->renderer_ = std::move(r);
    std::string size = std::to_string(w->renderer_->width()) + "x" + std::to_string(w->renderer_->height());
    // An SDL off-screen context also reports no window here, so both it and EGL end up as
    // Offscreen.
    if (gl->sdlWindow()) {
        w->mode_ = Mode::Window;
        w->description_ = "window " + size + " (" + gl->deviceName() + ")";
    } else {
        w->mode_ = Mode::Offscreen;
        w->description_ =
            std::string(options.offscreen ? "off-screen" : "no display found; rendering off-screen") + " " +
            size + " through " + gl->surfaceKind() + " (" + gl->deviceName() + ")";
    }
    return w;
}

GameWindow::~GameWindow() { renderer_.reset(); }

void GameWindow::pumpEvents() {
    if (SDL_WasInit(0) == 0) return;  // headless or EGL: there is no SDL queue to drain
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(&e);
}

void GameWindow::handleEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    if (eventListener) eventListener(raw);
    switch (e.type) {
        case SDL_QUIT:
            if (Engine::exists()) Engine::get().requestQuit();
            break;
        case SDL_KEYDOWN:
            // Holding the key sends repeats, which would flip the mode back and forth.
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) toggleFullscreen();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    if (Engine::exists()) Engine::get().requestQuit();
                    break;
                // Each of these events changes one half of the state and hands the other back as
                // it was, so restoring a window that still lacks focus leaves the app paused.
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    setPaused(false, minimised_);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    setPaused(true, minimised_);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    setPaused(focused_, true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    setPaused(focused_, false);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    auto* gl = dynamic_cast<GlRenderer*>(renderer_.get());
                    SDL_Window* win = gl ? gl->sdlWindow() : nullptr;
                    int w = e.window.data1, h = e.window.data2;
                    // The event counts in window units, but the frame needs pixels, which can be
                    // more on a high-DPI screen.
                    if (win) SDL_GL_GetDrawableSize(win, &w, &h);
                    // A zero size is ignored and the frame keeps its last one.
                    if (w > 0 && h > 0) renderer_->resize(w, h);
                    break;
                }
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void GameWindow::setPaused(bool focused, bool minimised) {
    focused_ = focused;
    minimised_ = minimised;
    bool paused = !focused_ || minimised_;
    if (paused == paused_) return;  // losing focus and then minimising is one pause, not two
    paused_ = paused;
    if (Engine::exists()) Engine::get().notifyApplicationPause(paused);
}

void GameWindow::renderAndPresent(const UiDrawList* ui) {
    renderer_->renderFrame(ui);
    renderer_->present();
}

void GameWindow::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    renderer_->setFullscreen(fullscreen_);
}

double GameWindow::paceFrame(int targetFrameRate) {
    const auto now = Clock::now();
    if (!paceStarted_) {
        // The first call has no earlier frame to measure from, so it returns one nominal step
        // without sleeping: 1/50 s at a target of 50, 1/60 s with no target.
        paceStarted_ = true;
        lastFrameEnd_ = deadline_ = now;
        return 1.0 / (targetFrameRate > 0 ? targetFrameRate : 60);
    }
    if (targetFrameRate > 0) {
        auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetFrameRate));
        // Deadlines follow the schedule, not the moment the last sleep ended, so oversleeping never slows
        // the rate; after a long stall (a minimised window, a debugger) the schedule starts over instead
        // of racing to catch up.
        deadline_ += period;
        // At 50 fps the period is 20 ms. With the deadline moved to 120 ms, arriving at 135 keeps
        // it, so the sleep returns at once and the next frame is due at 140; arriving at 200 moves
        // it to 200.
        if (now > deadline_ + period) deadline_ = now;
        std::this_thread::sleep_until(deadline_);
    }
    // The clock gets the time that really passed, so game time keeps step with the wall clock.
    auto after = Clock::now();
    // Measured from the end of the previous call, so it covers both the frame's work and the
    // sleep.
    double seconds = std::chrono::duration<double>(after - lastFrameEnd_).count();
    lastFrameEnd_ = after;
    return seconds;
}

}  // namespace ks
