#pragma once
// HeadlessGame: the whole game without a window, for tests and bots.
//
//   HeadlessGame game;                 // fresh engine, manual clock at 1/60 s, private KESTRUNE_HOME
//   game.loadScene("mainmenu");        // requests the load and steps until it has happened
//   game.stepSeconds(2.0);             // 120 frames of 1/60 s
//   auto* gc = game.find<GameController>();
//
// Every test case gets the same starting point: reset hooks put class-wide state back, then a new Engine is
// created, then setup hooks plug in their backends (null renderer, input, audio…). Hooks run in the order
// they were added. Register them from a function your tests call (or list them in headless_game.cpp's
// built-in lists): a static object in a static library is dropped by the linker when nothing refers to it.
//
// Declare what callbacks write into (journals, counters) before the HeadlessGame: the game's end destroys
// every object, and their onDisable/onDestroy still run then.
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace ks::testing {

class HeadlessGame {
  public:
    static constexpr double kDefaultFrameSeconds = 1.0 / 60.0;

    explicit HeadlessGame(double frameSeconds = kDefaultFrameSeconds);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    /// Class-wide state to put back before each case and after it (statics of controllers, input state…).
    /// A second hook with the same name replaces the first.
    static void addResetHook(const std::string& name, std::function<void()> reset);
    /// Runs after the fresh Engine exists: install null backends, register scenes and prefabs.
    static void addSetupHook(const std::string& name, std::function<void(HeadlessGame&)> setup);

    Engine& engine() { return Engine::get(); }
    /// The private data folder (also in $KESTRUNE_HOME while this game lives); removed at the end.
    const std::filesystem::path& home() const { return home_; }

    /// One frame of `frameSeconds()` (or the next scripted frame time).
    void step() { frameOf(nextFrameSeconds()); }
    void step(int frames) {
        for (int i = 0; i < frames; ++i) step();
    }
    void step(int frames, double seconds) {
        for (int i = 0; i < frames; ++i) frameOf(seconds);
    }
    /// Enough frames of `frameSeconds` to cover `seconds` of real time (rounded up to whole frames).
    int stepSeconds(double seconds) { return stepSeconds(seconds, frameSeconds_); }
    int stepSeconds(double seconds, double frameSeconds);
    /// Steps until `condition` holds (tested after each frame) or `maxFrames` have run; true if it held.
    bool stepUntil(const std::function<bool()>& condition, int maxFrames = 600);

    /// Requests the scene and steps until it is the active one; false if it never loaded.
    bool loadScene(const std::string& name, int maxFrames = 5);

    double frameSeconds() const { return frameSeconds_; }
    void setFrameSeconds(double s) { frameSeconds_ = s; }
    /// The next step() calls take these real frame times, in order, then go back to frameSeconds().
    void scriptFrameTimes(std::initializer_list<double> times) { script_.insert(script_.end(), times); }

    // State a test reads.
    int64_t frameCount() const { return Time::frameCount(); }
    float time() const { return Time::time(); }
    float realtime() const { return Time::realtimeSinceStartup(); }
    std::string sceneName() const { return SceneManager::activeSceneName(); }
    template <class T>
    T* find(bool includeInactive = true) const {
        return findObjectOfType<T>(includeInactive);
    }

  private:
    double nextFrameSeconds();
    void frameOf(double seconds);

    std::filesystem::path home_;
    std::string previousHome_;
    bool hadPreviousHome_ = false;
    double frameSeconds_;
    double currentFrameSeconds_;
    std::deque<double> script_;
};

}  // namespace ks::testing
