#pragma once
// The engine's private state and the helpers the engine's own .cpp files share. Not for game code.
//
// Sections: routine, delayed-call and tween entries; Engine::Impl; EngineAccess (lifecycle helpers).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/trigger.h"
#include "platform/engine/tween.h"

namespace ks {

/// Scheduled times count as reached within 10 µs: ten frames of 0.1 s add up to 0.9999999999999999 and
/// WaitForSeconds{0.1f} is 0.100000001 s, yet a player expects the wait to end on that frame. The slack is
/// far below any frame's length, so nothing ends a frame early.
constexpr double kTimeSlack = 1e-5;
inline bool reached(double now, double at) { return now + kTimeSlack >= at; }

struct RoutineEntry {
    uint64_t id = 0;
    Behaviour* owner = nullptr;
    std::weak_ptr<Liveness> ownerLive;
    Routine::Handle current;  // the innermost routine of the nested chain: the one to resume
    bool dead = false;        // ended or stopped; the frames are gone once `running` is false
    bool running = false;     // being resumed right now (a routine may stop or destroy its own owner)
};

struct DelayedCall {
    Behaviour* owner = nullptr;
    std::weak_ptr<Liveness> ownerLive;
    std::string name;
    double due = 0;  // game time
    double repeat = 0;
    bool repeating = false;
    bool dead = false;
    std::function<void()> fn;
};

struct TweenEntry {
    uint64_t id = 0;
    const void* target = nullptr;
    std::string property;
    std::function<void(float)> apply;  // receives the eased fraction
    TweenSettings settings;
    double start = 0;  // on the tween's clock, after its delay
    std::weak_ptr<Liveness> owner;
    bool hasOwner = false;
    bool dead = false;
    // A move tween's ends, kept here so its apply step captures only the entry and fits std::function's
    // own room (no allocation per tween).
    Transform* transform = nullptr;
    Vec3 from{0, 0, 0}, to{0, 0, 0};
};

struct TriggerPair {
    uint64_t ka = 0, kb = 0;  // creation indices, ka < kb: never reused, unlike addresses
    Ref<TriggerBox> a, b;
    bool operator<(const TriggerPair& o) const { return ka != o.ka ? ka < o.ka : kb < o.kb; }
};

struct Engine::Impl {
    Impl();

    std::unique_ptr<Scene> persistent;
    std::unique_ptr<Scene> active;
    std::optional<std::string> pendingLoad;

    // Everything destroyed this frame waits here until the frame ends, so pointers held by a running loop
    // stay valid.
    std::vector<std::unique_ptr<Scene>> graveScenes;
    bool sweepNeeded = false;
    bool objectsDied = false;  // an object or behaviour is among the dead: the scenes are swept too

    std::vector<Behaviour*> behaviours;  // creation order
    // Subsets of `behaviours`, each in creation order: those that may still have per-frame work in update()
    // and in lateUpdate() (a behaviour whose own update is the empty one drops out after its first visit),
    // and those that have not started yet.
    std::vector<Behaviour*> updaters, lateUpdaters, unstarted;
    std::vector<TriggerBox*> triggers;  // creation order
    uint64_t nextCreationIndex = 1;

    std::vector<std::unique_ptr<RoutineEntry>> routines;
    std::vector<std::unique_ptr<RoutineEntry>> spareRoutines;  // ended entries, reused by the next routines
    // Handle ids never repeat within the process, so a handle kept across a new engine reads as ended.
    static inline uint64_t nextRoutineId = 1;

    std::vector<std::unique_ptr<DelayedCall>> calls;

    std::vector<std::unique_ptr<TweenEntry>> tweens;
    std::vector<std::unique_ptr<TweenEntry>> spareTweens;  // finished entries, reused by the next tweens
    static inline uint64_t nextTweenId = 1;

    std::vector<TriggerPair> pairs;  // sorted
    std::vector<TriggerPair> scratchPairs;
    /// One active box of this frame's trigger test with its world bounds, worked out once per frame. A box
    /// may first stand in with a generous reach along the road only (`exact` false: just min.z and max.z
    /// hold), and is worked out in full only if that reach meets a box it could touch.
    struct TriggerEntry {
        TriggerBox* box;
        const GameObject* owner;
        int layer;
        Vec3 min, max;
        bool exact = true, needed = false;
    };
    std::vector<TriggerEntry> scratchBoxes;
    std::vector<TriggerPair> scratchExits, scratchEnters;

    std::vector<bool> pendingPauses;  // guarded by Engine::postMutex_
    std::vector<std::function<void()>> runningPosted;

    bool shuttingDown = false;
    bool inFrame = false;  // inside Engine::frame()
    std::optional<double> frameSecondsOverride;
};

/// Lifecycle helpers with access to the object model's private state.
struct EngineAccess {
    static Engine::Impl& impl() { return Engine::get().impl(); }

    /// Calls a behaviour callback; an exception is logged and the frame goes on, as it would for a player.
    template <class F>
    static void guarded(Behaviour& b, const char* what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            Log::error(std::string("exception in ") + what + " of a behaviour on '" + b.gameObject().name +
                       "': " + e.what());
        } catch (...) {
            Log::error(std::string("exception in ") + what + " of a behaviour on '" + b.gameObject().name +
                       "'");
        }
    }

    static void collectSubtree(GameObject& go, std::vector<GameObject*>& out);
    static std::vector<Ref<Behaviour>> behavioursOf(GameObject& root);
    /// awake once when first active; onEnable / onDisable when enabled-and-active changes.
    static void sync(Behaviour& b);
    /// Brings every behaviour under `root` in line with its object's state; stops the routines of those now
    /// inactive in the hierarchy.
    static void refresh(GameObject& root);
    static void registerBehaviour(Behaviour& b);
    static void moveToScene(GameObject& root, Scene& to);
    static void destroyObject(GameObject& go);
    static void destroyBehaviour(Behaviour& b);
    /// Destroys every object of the scene, with callbacks.
    static void destroyScene(Engine::Impl& im, Scene& scene);
    static void sweep(Engine::Impl& im);
    static void sweepObjects(Engine::Impl& im);
    /// Copies one object (name, layer, local transform) under `parent`; cloneInto adds components and
    /// children.
    static GameObject& cloneTree(const GameObject& src, Scene& scene, Transform* parent);
    static void cloneInto(const GameObject& src, GameObject& dst, Scene& scene);

    // Frame steps (engine.cpp)
    static void startPending(Engine::Impl& im);
    static void deliverPause(Engine::Impl& im, bool paused);

    // Routines (routine.cpp)
    static void drive(Engine::Impl& im, RoutineEntry& e);
    static void stopRoutinesOf(Engine::Impl& im, const Behaviour* owner);
    static void kill(Engine::Impl& im, RoutineEntry& e);
    /// The entry of routine `id` (running or ended but not yet swept), or null.
    static RoutineEntry* findRoutine(Engine::Impl& im, uint64_t id);
    static void resumeRoutines(Engine::Impl& im, bool endOfFrame);
    static void cancelAllRoutines(Engine::Impl& im);

    // Delayed calls and tweens (engine.cpp, tween.cpp)
    static void fireDelayedCalls(Engine::Impl& im);
    static void cancelCallsOf(Engine::Impl& im, const Behaviour* owner);
    static void advanceTweens(Engine::Impl& im);

    // Triggers (trigger.cpp)
    static void testTriggers(Engine::Impl& im);
    static void dropPairsOf(Engine::Impl& im, TriggerBox& box);
};

}  // namespace ks
