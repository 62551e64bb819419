// The window's own event rules, driven with hand-made SDL events on a headless window.
#include "platform/render/game_window.h"

#include <SDL.h>

#include "render_fixture.h"

namespace ks::testing {
namespace {

class PauseProbe : public BehaviourOf<PauseProbe> {
  public:
    std::vector<bool> pauses;
    void onApplicationPause(bool paused) override { pauses.push_back(paused); }
};

SDL_Event windowEvent(Uint8 what) {
    // The braces zero the whole event, so fields a test leaves unset, such as data1 and data2, are
    // 0 and not leftover memory.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

class GameWindowTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The probe has to live in a scene, as the engine delivers pauses to its behaviours. Its
        // GameObject owns it, and probe_ only points to it.
        buildScene("probe", [this] { probe_ = &GameObject::create("probe").addComponent<PauseProbe>(); });
        window_ = GameWindow::open(WindowOptions{}, true);
    }
    void send(const SDL_Event& e) { window_->handleEvent(&e); }
    PauseProbe* probe_ = nullptr;
    std::unique_ptr<GameWindow> window_;
};

TEST_F(GameWindowTest, HeadlessUsesTheNullRendererAtTheAskedSize) {
    WindowOptions o;
    o.width = 640;
    o.height = 360;
    auto w = GameWindow::open(o, true);
    EXPECT_EQ(w->mode(), GameWindow::Mode::Headless);
    EXPECT_EQ(w->renderer().backendName(), "null");
    EXPECT_EQ(w->renderer().width(), 640);
    EXPECT_EQ(w->renderer().height(), 360);
}

TEST_F(GameWindowTest, FocusAndMinimisingPauseOnceAndResumeWhenBothAreBack) {
    struct Step {
        Uint8 event;
        // Each step lists the whole history, so a repeated callback fails the test just as a
        // missing one does.
        std::vector<bool> pausesSoFar;
    };
    // The game counts as paused while it is unfocused or minimised, and a callback comes only when
    // that combined state changes. Restoring the window in the third step therefore resumes
    // nothing until focus returns in the fourth.
    const std::vector<Step> steps = {
        {SDL_WINDOWEVENT_FOCUS_LOST, {true}},
        {SDL_WINDOWEVENT_MINIMIZED, {true}},  // already paused
        {SDL_WINDOWEVENT_RESTORED, {true}},   // still without focus
        {SDL_WINDOWEVENT_FOCUS_GAINED, {true, false}},
        {SDL_WINDOWEVENT_FOCUS_GAINED, {true, false}},  // no change, no callback
        {SDL_WINDOWEVENT_MINIMIZED, {true, false, true}},
        {SDL_WINDOWEVENT_RESTORED, {true, false, true, false}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        send(windowEvent(steps[i].event));
        game().step();  // the engine delivers pauses at the start of a frame
        EXPECT_EQ(probe_->pauses, steps[i].pausesSoFar) << "after step " << i;
    }
}

TEST_F(GameWindowTest, ClosingTheWindowAsksTheEngineToQuit) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (SDL_Event e : {windowEvent(SDL_WINDOWEVENT_CLOSE), quit}) {
        // The request stays set once made, so the second event would pass without proving anything
        // on the same engine. The window was opened before the restart, so its request has to
        // reach the engine that is current when the event arrives.
        restartGame();  // an engine that has not been asked yet
        ASSERT_FALSE(Engine::get().quitRequested());
        send(e);
        EXPECT_TRUE(Engine::get().quitRequested());
    }
}

TEST_F(GameWindowTest, EveryEventReachesTheListenerAndF11TogglesFullscreen) {
    std::vector<Uint32> seen;
    // The listener receives the event as an untyped pointer and has to cast it back. It holds seen
    // by reference, so it must not be called once this test body has ended.
    window_->eventListener = [&](const void* raw) {
        seen.push_back(static_cast<const SDL_Event*>(raw)->type);
    };
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F11;
    send(key);
    EXPECT_TRUE(window_->fullscreen());
    key.key.repeat = 1;  // held down: no flicker
    send(key);
    EXPECT_TRUE(window_->fullscreen());
    key.key.repeat = 0;
    send(key);
    EXPECT_FALSE(window_->fullscreen());
    send(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // The listener also gets the events the window acts on or ignores itself, the repeated F11
    // included.
    EXPECT_EQ(seen, (std::vector<Uint32>{SDL_KEYDOWN, SDL_KEYDOWN, SDL_KEYDOWN, SDL_WINDOWEVENT}));
}

TEST_F(GameWindowTest, ResizeEventsResizeTheFrame) {
    SDL_Event e = windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    // For a size change SDL puts the new width in data1 and the new height in data2.
    e.window.data1 = 800;
    e.window.data2 = 450;
    send(e);
    EXPECT_EQ(window_->renderer().width(), 800);
    EXPECT_EQ(window_->renderer().height(), 450);
}

}  // namespace
}  // namespace ks::testing
