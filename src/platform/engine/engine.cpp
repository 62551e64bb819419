// Engine lifetime and the frame; scenes, prefabs and delayed calls.
//
// Sections: registries; Engine; frame steps; SceneManager and Resources; delayed calls.
#include "platform/engine/engine.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/engine/engine_impl.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/trigger.h"

namespace ks {

// ---- Registries ------------------------------------------------------------------------------------------
// Content registers its builders at boot, possibly before the engine exists, so these live outside it.

namespace {
struct Registries {
    std::map<std::string, SceneBuilder> scenes;
    std::map<std::string, PrefabBuilder> prefabs;
};
Registries& registries() {
    static Registries r;
    return r;
}
std::unique_ptr<Engine>& instance() {
    static std::unique_ptr<Engine> e;
    return e;
}
// Held while the engine is installed or removed, and by Engine::post, so a worker thread never posts into
// an engine that is being destroyed.
std::mutex& lifeMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

Event<int> Engine::qualityChanged;

// ---- Engine ----------------------------------------------------------------------------------------------

Engine::Impl::Impl()
    : persistent(std::make_unique<Scene>("DontDestroyOnLoad")), active(std::make_unique<Scene>("")) {}

Engine::Engine() : impl_(std::make_unique<Impl>()) {}
Engine::~Engine() = default;

Engine& Engine::create(FrameHooks hooks) {
    if (instance()) shutdown();
    std::unique_ptr<Engine> e(new Engine());
    e->hooks_ = std::move(hooks);
    Time::reset();
    std::lock_guard lock(lifeMutex());
    instance() = std::move(e);
    return *instance();
}

Engine& Engine::get() {
    if (!instance()) create();  // a lone component test may use objects without setting up an app
    return *instance();
}

bool Engine::exists() { return static_cast<bool>(instance()); }

void Engine::shutdown() {
    if (auto& e = instance()) {
        Impl& im = *e->impl_;
        im.shuttingDown = true;
        im.pendingLoad.reset();
        for (Scene* s : {im.active.get(), im.persistent.get()}) EngineAccess::destroyScene(im, *s);
        EngineAccess::cancelAllRoutines(im);
        for (auto& t : im.tweens) t->dead = true;
        for (auto& c : im.calls) c->dead = true;
        im.pairs.clear();
        EngineAccess::sweep(im);
        std::unique_ptr<Engine> dying;
        {
            std::lock_guard lock(lifeMutex());
            dying = std::move(e);
        }
        dying.reset();
    }
    registries().scenes.clear();
    registries().prefabs.clear();
    TriggerBox::resetLayerCollisions();
    qualityChanged.clear();
}

void Engine::runFrames(int n, double realSeconds) {
    impl_->frameSecondsOverride = realSeconds;
    for (int i = 0; i < n; ++i) frame();
    impl_->frameSecondsOverride.reset();
}

void Engine::setQualityLevel(int level) {
    level = std::clamp(level, 0, 2);
    if (level == settings.qualityLevel) return;
    settings.qualityLevel = level;
    qualityChanged(level);
}

void Engine::postToMainThread(std::function<void()> task) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(task));
}

bool Engine::post(std::function<void()> task) {
    std::lock_guard life(lifeMutex());
    Engine* e = instance().get();
    if (!e) return false;
    e->postToMainThread(std::move(task));
    return true;
}

void Engine::notifyApplicationPause(bool paused) {
    std::lock_guard lock(postMutex_);
    impl_->pendingPauses.push_back(paused);
}

Scene& Engine::activeScene() { return *impl_->active; }
Scene& Engine::persistentScene() { return *impl_->persistent; }
std::vector<Scene*> Engine::loadedScenes() { return {impl_->persistent.get(), impl_->active.get()}; }

std::vector<GameObject*> Scene::rootObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->destroyed() && !o->transform().parent()) out.push_back(o.get());
    return out;
}

void detail::forEachObject(const std::function<bool(GameObject&)>& fn) {
    if (!Engine::exists()) return;
    for (Scene* s : Engine::get().loadedScenes()) {
        // By index: a callback may create objects, which then join the walk.
        for (size_t i = 0; i < s->objects().size(); ++i)
            if (!fn(*s->objects()[i])) return;
    }
}

// ---- The frame -------------------------------------------------------------------------------------------

namespace {

void loadNow(Engine::Impl& im, const std::string& name) {
    auto it = registries().scenes.find(name);
    if (it == registries().scenes.end()) {
        Log::error("scene '" + name + "' is not registered");
        return;
    }
    SceneBuilder builder = it->second;  // a builder may register scenes while it runs
    EngineAccess::destroyScene(im, *im.active);
    im.graveScenes.push_back(std::move(im.active));
    im.active = std::make_unique<Scene>(name);
    im.sweepNeeded = im.objectsDied = true;
    try {
        builder();
    } catch (const std::exception& e) {
        Log::error("building scene '" + name + "' failed: " + e.what());
    }
}

/// Calls `call` on every started, active and enabled behaviour of `list` that was there when the step began;
/// those whose `skip` flag the call set (the engine's empty callback) leave the list afterwards.
template <class F>
void eachStarted(std::vector<Behaviour*>& list, bool Behaviour::*skip, const char* what, F&& call) {
    const size_t n = list.size();  // behaviours made during the step wait for the next frame
    bool dropped = false;
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list[i];
        if (b->*skip) {
            dropped = true;
            continue;
        }
        if (b->started() && b->isActiveAndEnabled()) EngineAccess::guarded(*b, what, [&] { call(*b); });
    }
    if (dropped) std::erase_if(list, [skip](Behaviour* b) { return b->*skip; });
}

}  // namespace

void EngineAccess::startPending(Engine::Impl& im) {
    // By index over the growing list: a behaviour created by another's start() starts in this pass too,
    // so everything alive before step 3 has started before its first update(). Only behaviours that have
    // not started are visited; the ones that start leave the list after the pass.
    bool startedAny = false;
    for (size_t i = 0; i < im.unstarted.size(); ++i) {
        Behaviour* b = im.unstarted[i];
        if (b->started_ || !b->awoken_ || !b->isActiveAndEnabled()) continue;
        b->started_ = true;
        startedAny = true;
        EngineAccess::guarded(*b, "start", [&] { b->start(); });
    }
    if (startedAny) std::erase_if(im.unstarted, [](Behaviour* b) { return b->started_; });
}

void EngineAccess::deliverPause(Engine::Impl& im, bool paused) {
    const size_t n = im.behaviours.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = im.behaviours[i];
        if (b->awoken_ && b->isActiveAndEnabled())
            EngineAccess::guarded(*b, "onApplicationPause", [&] { b->onApplicationPause(paused); });
    }
}

void Engine::frame() {
    Impl& im = *impl_;
    im.inFrame = true;
    // Info lines of the frame go out together when it ends (or unwinds).
    struct HeldLines {
        HeldLines() { Log::holdInfoLines(true); }
        ~HeldLines() { Log::holdInfoLines(false); }
    } heldLines;

    // 1. input, focus changes, posted tasks, a requested scene load
    if (hooks_.pollInput) hooks_.pollInput();
    std::vector<bool> pauses;
    {
        std::lock_guard lock(postMutex_);
        pauses.swap(im.pendingPauses);
        im.runningPosted.swap(posted_);
    }
    for (bool p : pauses) EngineAccess::deliverPause(im, p);
    for (auto& task : im.runningPosted) {
        try {
            task();
        } catch (const std::exception& e) {
            Log::error(std::string("a main-thread task failed: ") + e.what());
        }
    }
    im.runningPosted.clear();
    if (im.pendingLoad) {
        std::string name = std::move(*im.pendingLoad);
        im.pendingLoad.reset();
        loadNow(im, name);
    }

    // 2. start
    EngineAccess::startPending(im);

    // 3. update: behaviours made during this step start next frame and update after that
    eachStarted(im.updaters, &Behaviour::noUpdate_, "update", [](Behaviour& b) { b.update(); });

    // 4. routines, delayed calls, tweens
    EngineAccess::resumeRoutines(im, false);
    EngineAccess::fireDelayedCalls(im);
    EngineAccess::advanceTweens(im);

    // 5. lateUpdate, then triggers
    eachStarted(im.lateUpdaters, &Behaviour::noLateUpdate_, "lateUpdate",
                [](Behaviour& b) { b.lateUpdate(); });
    EngineAccess::testTriggers(im);

    // 6. render
    if (hooks_.render) hooks_.render();

    // 7. end of frame
    EngineAccess::resumeRoutines(im, true);
    EngineAccess::sweep(im);

    // 8. clocks
    double real = im.frameSecondsOverride   ? *im.frameSecondsOverride
                  : hooks_.realFrameSeconds ? hooks_.realFrameSeconds()
                                            : manualFrameSeconds_;
    im.inFrame = false;
    Time::advance(real);
}

// ---- SceneManager and Resources --------------------------------------------------------------------------

void SceneManager::registerScene(const std::string& name, SceneBuilder builder) {
    registries().scenes[name] = std::move(builder);
}

bool SceneManager::hasScene(const std::string& name) { return registries().scenes.count(name) > 0; }

void SceneManager::loadScene(const std::string& name) {
    if (!hasScene(name)) {
        Log::error("loadScene: no scene named '" + name + "'");
        return;
    }
    Engine::get().impl().pendingLoad = name;
}

void SceneManager::reloadScene() {
    std::string name = activeSceneName();
    if (name.empty() || !hasScene(name)) {
        Log::error("reloadScene: no scene is loaded");
        return;
    }
    Engine::get().impl().pendingLoad = name;
}

std::string SceneManager::activeSceneName() { return Engine::get().activeScene().name(); }
bool SceneManager::isLoadPending() { return Engine::get().impl().pendingLoad.has_value(); }

void Resources::registerPrefab(const std::string& path, PrefabBuilder builder) {
    registries().prefabs[path] = std::move(builder);
}

bool Resources::has(const std::string& path) { return registries().prefabs.count(path) > 0; }

GameObject* Resources::instantiate(const std::string& path) {
    auto it = registries().prefabs.find(path);
    if (it == registries().prefabs.end()) {
        Log::error("Resources: no prefab at '" + path + "'");
        return nullptr;
    }
    PrefabBuilder builder = it->second;
    try {
        return &builder();
    } catch (const std::exception& e) {
        Log::error("building prefab '" + path + "' failed: " + e.what());
        return nullptr;
    }
}

// ---- Delayed calls ---------------------------------------------------------------------------------------

void Behaviour::invoke(const std::string& name, float delaySeconds, std::function<void()> fn) {
    if (!isAlive()) return;
    auto c = std::make_unique<DelayedCall>();
    c->owner = this;
    c->ownerLive = liveness();
    c->name = name;
    c->due = Time::preciseTime() + delaySeconds;
    c->fn = std::move(fn);
    Engine::get().impl().calls.push_back(std::move(c));
}

void Behaviour::invokeRepeating(const std::string& name, float delaySeconds, float repeatSeconds,
                                std::function<void()> fn) {
    if (!isAlive()) return;
    invoke(name, delaySeconds, std::move(fn));
    // The call invoke() just queued comes back every repeatSeconds after its first time.
    DelayedCall& c = *Engine::get().impl().calls.back();
    c.repeat = repeatSeconds;
    c.repeating = true;
}

void Behaviour::cancelInvoke(const std::string& name) {
    if (!Engine::exists()) return;
    for (auto& c : Engine::get().impl().calls)
        if (c->owner == this && c->name == name) c->dead = true;
    Engine::get().impl().sweepNeeded = true;
}

void Behaviour::cancelInvoke() {
    if (!Engine::exists()) return;
    EngineAccess::cancelCallsOf(Engine::get().impl(), this);
}

bool Behaviour::isInvoking(const std::string& name) const {
    if (!Engine::exists()) return false;
    for (auto& c : Engine::get().impl().calls)
        if (!c->dead && c->owner == this && c->name == name) return true;
    return false;
}

bool Behaviour::isInvoking() const {
    if (!Engine::exists()) return false;
    for (auto& c : Engine::get().impl().calls)
        if (!c->dead && c->owner == this) return true;
    return false;
}

void EngineAccess::cancelCallsOf(Engine::Impl& im, const Behaviour* owner) {
    for (auto& c : im.calls)
        if (c->owner == owner) c->dead = true;
    im.sweepNeeded = true;
}

void EngineAccess::fireDelayedCalls(Engine::Impl& im) {
    const double now = Time::preciseTime();
    const size_t n = im.calls.size();  // calls scheduled by a firing call wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        DelayedCall& c = *im.calls[i];
        if (c.dead) continue;
        auto live = c.ownerLive.lock();
        if (!live || !live->alive) {
            c.dead = true;
            continue;
        }
        if (!reached(now, c.due)) continue;
        if (!c.repeating) {
            c.dead = true;
            im.sweepNeeded = true;
            EngineAccess::guarded(*c.owner, c.name.c_str(), c.fn);
            continue;
        }
        // A repeating call catches up on a long frame, but a zero interval fires once a frame.
        for (int guard = 0; guard < 1000 && !c.dead && reached(now, c.due); ++guard) {
            EngineAccess::guarded(*c.owner, c.name.c_str(), c.fn);
            if (c.repeat > 0) {
                c.due += c.repeat;
            } else {
                c.due = now + 1e-9;
                break;
            }
            if (!live->alive) break;
        }
    }
}

}  // namespace ks
