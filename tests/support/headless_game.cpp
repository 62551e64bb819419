/*
 * Runs the engine for a test with a private home folder and frame times chosen by the caller
 * instead of a real clock. Construction sets up the folder, runs the reset hooks, creates the
 * engine and then runs the setup hooks; destruction shuts the engine down, resets again and
 * restores the environment. The stepping methods advance it frame by frame, and the waiting ones
 * give up after a set number of frames. The engine, the hook lists and KESTRUNE_HOME are shared by
 * the whole process, so only one game may exist at a time.
 */
#include "tests/support/headless_game.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/trigger.h"
#include "tests/support/temp_folder.h"

namespace ks::testing {

namespace {

template <class F>
struct NamedHook {
    std::string name;
    F fn;
};

// Built-in resets: class-wide engine state that Engine::create does not own.
std::vector<NamedHook<std::function<void()>>>& resetHooks() {
    // A static inside the function is built on first use, so a hook can be added during another
    // file's static initialisation, whatever the order.
    static std::vector<NamedHook<std::function<void()>>> hooks = {
        {"engine.random",
         [] {
             Random::setState({123456789u, 362436069u, 521288629u, 88675123u});
         }},
        {"engine.layers", [] { TriggerBox::resetLayerCollisions(); }},
        {"engine.log", [] { Log::stopCapture(); }},
    };
    return hooks;
}

std::vector<NamedHook<std::function<void(HeadlessGame&)>>>& setupHooks() {
    static std::vector<NamedHook<std::function<void(HeadlessGame&)>>> hooks;
    return hooks;
}

// A hook added again under the same name replaces the old function but keeps its place in the
// order, so repeated registration never runs it twice.
template <class V, class F>
void addNamed(V& list, const std::string& name, F fn) {
    for (auto& h : list) {
        if (h.name == name) {
            h.fn = std::move(fn);
            return;
        }
    }
    list.push_back({name, std::move(fn)});
}

void runResets() {
    for (auto& h : resetHooks()) h.fn();
}

std::filesystem::path makePrivateHome() {
    // CTest runs cases as parallel processes: the folder name carries the pid and mkdtemp's random part.
    return testing_support::makeTempFolder("kestrune-home-" + std::to_string(::getpid()) + "-");
}

}  // namespace

void HeadlessGame::addResetHook(const std::string& name, std::function<void()> reset) {
    addNamed(resetHooks(), name, std::move(reset));
}

void HeadlessGame::addSetupHook(const std::string& name, std::function<void(HeadlessGame&)> setup) {
    addNamed(setupHooks(), name, std::move(setup));
}

HeadlessGame::HeadlessGame(double frameSeconds)
    : frameSeconds_(frameSeconds), currentFrameSeconds_(frameSeconds) {
    home_ = makePrivateHome();
    // The old value is copied into a string because the setenv call below may invalidate the
    // pointer.
    if (const char* prev = std::getenv("KESTRUNE_HOME")) {
        hadPreviousHome_ = true;
        previousHome_ = prev;
    }
    ::setenv("KESTRUNE_HOME", home_.c_str(), 1);
    runResets();
    FrameHooks hooks;
    // The engine keeps this lambda, which reads a member, so the engine has to be shut down before
    // this object goes away.
    hooks.realFrameSeconds = [this] { return currentFrameSeconds_; };
    Engine::create(std::move(hooks)).setManualFrameSeconds(frameSeconds_);
    for (auto& h : setupHooks()) h.fn(*this);
}

HeadlessGame::~HeadlessGame() {
    Engine::shutdown();
    runResets();
    if (hadPreviousHome_)
        ::setenv("KESTRUNE_HOME", previousHome_.c_str(), 1);
    else
        ::unsetenv("KESTRUNE_HOME");
    std::error_code ec;
    // The error_code form keeps a folder that cannot be removed from throwing out of the
    // destructor.
    std::filesystem::remove_all(home_, ec);
}

double HeadlessGame::nextFrameSeconds() {
    if (script_.empty()) return frameSeconds_;
    double s = script_.front();
    script_.pop_front();
    return s;
}

void HeadlessGame::frameOf(double seconds) {
    currentFrameSeconds_ = seconds;  // read by the engine's clock at the end of this frame
    Engine::get().frame();
}

int HeadlessGame::stepSeconds(double seconds, double frameSeconds) {
    // Written as a negation so that NaN is refused along with zero and negative times.
    if (!(frameSeconds > 0)) throw std::invalid_argument("stepSeconds needs a positive frame time");
    // A hair of slack so 1.0 s at 1/60 s is 60 frames, not 61 from rounding.
    int frames = static_cast<int>(std::ceil(seconds / frameSeconds - 1e-9));
    step(frames, frameSeconds);
    return frames;
}

// The condition is tested only after a frame, so one that already holds still costs one frame, and
// a maxFrames of 0 gives false.
bool HeadlessGame::stepUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        step();
        if (condition()) return true;
    }
    return false;
}

bool HeadlessGame::loadScene(const std::string& name, int maxFrames) {
    if (!SceneManager::hasScene(name)) return false;
    SceneManager::loadScene(name);
    for (int i = 0; i < maxFrames; ++i) {
        step();
        // Both checks are needed: when the active scene is loaded again, its name matches before
        // the load is done.
        if (!SceneManager::isLoadPending() && SceneManager::activeSceneName() == name) return true;
    }
    return false;
}

}  // namespace ks::testing
