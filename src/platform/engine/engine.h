#pragma once
// One Engine per process. Engine::frame() runs one frame in this order:
//  1. platform input poll; focus changes delivered (onApplicationPause); main-thread tasks posted by
//     worker threads run; a requested scene load happens (old objects destroyed, new builder runs)
//  2. start() of behaviours enabled since the last frame, in creation order
//  3. update() of active and enabled behaviours, in creation order
//  4. routines waiting on game/real seconds, the next frame or a condition resume; due delayed calls fire;
//     tweens advance
//  5. lateUpdate(); then trigger boxes are tested
//  6. render (platform hook: scene, then UI)
//  7. routines waiting for the end of the frame resume
//  8. the clocks advance by the next real frame time (manual clock headless, wall clock windowed)
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace ks {

/// What the app plugs in around the frame: input, rendering and the clock. Every member is optional.
struct FrameHooks {
    std::function<void()> pollInput;  // step 1
    std::function<void()> render;     // step 6
    /// Seconds of real time the frame that just ended took; headless apps return their manual step.
    std::function<double()> realFrameSeconds;
};

struct EngineSettings {
    int qualityLevel = 2;      // 0 low, 1 medium, 2 high
    int targetFrameRate = 60;  // windowed frames are paced to this
};

class Engine {
  public:
    /// Creates the process-wide engine (replacing any earlier one: tests build a fresh engine per case).
    static Engine& create(FrameHooks hooks = {});
    static Engine& get();
    static bool exists();
    static void shutdown();  // destroys every object and clears the scheduler, tweens, scenes and prefabs

    ~Engine();

    void frame();
    /// Convenience for tests and bots: n frames, each `realSeconds` long on the manual clock.
    void runFrames(int n, double realSeconds = 1.0 / 60.0);
    void setManualFrameSeconds(double s) { manualFrameSeconds_ = s; }
    double manualFrameSeconds() const { return manualFrameSeconds_; }
    FrameHooks& hooks() { return hooks_; }

    EngineSettings settings;
    static Event<int> qualityChanged;
    void setQualityLevel(int level);

    /// Thread-safe: runs `task` on the main thread in step 1 of the next frame.
    void postToMainThread(std::function<void()> task);
    /// The form for worker threads: posts to the running engine, or returns false (and drops the task) when
    /// there is none. Unlike `exists()` then `get()`, it cannot race with the engine's shutdown.
    static bool post(std::function<void()> task);
    /// Window focus or minimise changes; delivered in step 1 as onApplicationPause(paused).
    void notifyApplicationPause(bool paused);
    /// The app asked to quit (window closed, quit button).
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    Scene& activeScene();
    Scene& persistentScene();
    std::vector<Scene*> loadedScenes();

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    Engine();
    std::unique_ptr<Impl> impl_;
    FrameHooks hooks_;
    double manualFrameSeconds_ = 1.0 / 60.0;
    bool quitRequested_ = false;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace ks
