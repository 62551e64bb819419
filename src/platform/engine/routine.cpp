// The routine scheduler: promise plumbing, starting, resuming in steps 4 and 7, stopping.
#include "platform/engine/routine.h"

#include <algorithm>
#include <exception>

#include "platform/engine/engine_impl.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace ks {

// ---- Promise ---------------------------------------------------------------------------------------------

void Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept { h.promise().finished = true; }

namespace {
/// Freed coroutine frames by size, rounded up to kFrameGrain bytes; frames larger than the biggest class
/// (rare: a routine with big locals) go straight to the heap. Each class keeps at most kKeptPerClass frames,
/// so the store stays as small as the most routines of one size that were ever alive together, or less.
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kFrameClasses = 16;
constexpr int kKeptPerClass = 32;

struct FreeFrame {
    FreeFrame* next;
};

struct FrameStore {
    FreeFrame* heads[kFrameClasses] = {};
    int counts[kFrameClasses] = {};
    bool gone = false;  // a frame freed after the thread's store went (static teardown) goes to the heap
    ~FrameStore() {
        gone = true;
        for (FreeFrame* h : heads)
            while (h) {
                FreeFrame* next = h->next;
                ::operator delete(h);
                h = next;
            }
    }
};

thread_local FrameStore t_frames;

std::size_t frameClass(std::size_t size) { return (size + kFrameGrain - 1) / kFrameGrain - 1; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = frameClass(size);
    if (c >= kFrameClasses || t_frames.gone) return ::operator new(size);
    if (FreeFrame* f = t_frames.heads[c]) {
        t_frames.heads[c] = f->next;
        --t_frames.counts[c];
        return f;
    }
    return ::operator new((c + 1) * kFrameGrain);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t c = frameClass(size);
    if (c >= kFrameClasses || t_frames.gone || t_frames.counts[c] >= kKeptPerClass) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = t_frames.heads[c];
    t_frames.heads[c] = f;
    ++t_frames.counts[c];
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::error(std::string("a routine failed: ") + e.what());
    } catch (...) {
        Log::error("a routine failed");
    }
}

std::suspend_always Routine::promise_type::await_transform(WaitForSeconds w) {
    wait = {};
    wait.kind = RoutineWait::Kind::GameSeconds;
    wait.until = Time::preciseTime() + w.seconds;
    wait.frame = Time::frameCount();
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitForRealSeconds w) {
    wait = {};
    wait.kind = RoutineWait::Kind::RealSeconds;
    wait.until = Time::preciseRealtime() + w.seconds;
    wait.frame = Time::frameCount();
    return {};
}

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    wait = {};
    wait.kind = RoutineWait::Kind::NextFrame;
    // Between two frames (a test, a tool) the frame that just ended is the current one, so the wait ends
    // in the coming frame; inside a frame it ends in the one after.
    bool inFrame = Engine::exists() && Engine::get().impl().inFrame;
    wait.frame = inFrame ? Time::frameCount() : Time::frameCount() - 1;
    return {};
}

std::suspend_always Routine::promise_type::await_transform(EndOfFrame) {
    wait = {};
    wait.kind = RoutineWait::Kind::EndOfFrame;
    wait.frame = Time::frameCount();
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
    wait = {};
    wait.kind = RoutineWait::Kind::Until;
    wait.frame = Time::frameCount();
    wait.condition = std::move(w.condition);
    return {};
}

std::suspend_always Routine::promise_type::await_transform(Routine&& nested) {
    wait = {};
    Handle c = nested.release();
    if (!c) return {};  // an empty routine: nothing to wait for, the scheduler resumes at once
    c.promise().parent = Handle::from_promise(*this);
    child = c;
    wait.kind = RoutineWait::Kind::Nested;
    return {};
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();  // made but never started
}

bool RoutineHandle::isRunning() const {
    if (id_ == 0 || !Engine::exists()) return false;
    const RoutineEntry* e = EngineAccess::findRoutine(Engine::get().impl(), id_);
    return e && !e->dead;
}

// ---- Scheduler -------------------------------------------------------------------------------------------

namespace {
void destroyChain(Routine::Handle h) {
    while (h) {
        Routine::Handle parent = h.promise().parent;
        h.destroy();
        h = parent;
    }
}
}  // namespace

void EngineAccess::drive(Engine::Impl& im, RoutineEntry& e) {
    e.running = true;
    while (!e.dead) {
        Routine::Handle h = e.current;
        h.resume();
        if (e.dead) break;  // stopped from inside: the frames go below, once nothing runs in them
        auto& p = h.promise();
        if (p.finished) {
            Routine::Handle parent = p.parent;
            h.destroy();
            e.current = parent;
            if (!parent) {
                e.dead = true;
                break;
            }
            parent.promise().child = nullptr;
            parent.promise().wait = {};
            continue;  // a nested routine's end resumes its parent in the same step
        }
        if (p.wait.kind == RoutineWait::Kind::Nested) {
            e.current = p.child;  // a nested routine starts at once
            continue;
        }
        if (p.wait.kind == RoutineWait::Kind::None) continue;
        break;
    }
    e.running = false;
    if (e.dead) {
        destroyChain(e.current);
        e.current = nullptr;
        im.sweepNeeded = true;
    }
}

void EngineAccess::kill(Engine::Impl& im, RoutineEntry& e) {
    if (e.dead) return;
    e.dead = true;
    im.sweepNeeded = true;
    if (e.running) return;  // drive() releases the frames when the running routine suspends
    destroyChain(e.current);
    e.current = nullptr;
}

RoutineEntry* EngineAccess::findRoutine(Engine::Impl& im, uint64_t id) {
    // Entries stay in start order and ids only grow, so the list is sorted by id.
    auto it = std::lower_bound(im.routines.begin(), im.routines.end(), id,
                               [](const std::unique_ptr<RoutineEntry>& e, uint64_t v) { return e->id < v; });
    return it != im.routines.end() && (*it)->id == id ? it->get() : nullptr;
}

void EngineAccess::stopRoutinesOf(Engine::Impl& im, const Behaviour* owner) {
    for (size_t i = 0; i < im.routines.size(); ++i) {
        RoutineEntry& e = *im.routines[i];
        if (!e.dead && e.owner == owner) kill(im, e);
    }
}

void EngineAccess::cancelAllRoutines(Engine::Impl& im) {
    for (size_t i = 0; i < im.routines.size(); ++i) kill(im, *im.routines[i]);
}

void EngineAccess::resumeRoutines(Engine::Impl& im, bool endOfFrame) {
    const double now = Time::preciseTime();
    const double real = Time::preciseRealtime();
    const int64_t frame = Time::frameCount();
    // Routines started during this pass already ran to their first wait; they are not resumed again now.
    const size_t n = im.routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = *im.routines[i];
        if (e.dead || e.running) continue;
        auto live = e.ownerLive.lock();
        if (!live || !live->alive) {
            kill(im, e);
            continue;
        }
        auto& w = e.current.promise().wait;
        bool due = false;
        if (endOfFrame) {
            due = w.kind == RoutineWait::Kind::EndOfFrame;
        } else {
            switch (w.kind) {
                case RoutineWait::Kind::GameSeconds:
                    due = reached(now, w.until);
                    break;
                case RoutineWait::Kind::RealSeconds:
                    due = reached(real, w.until);
                    break;
                case RoutineWait::Kind::NextFrame:
                    due = frame > w.frame;
                    break;
                case RoutineWait::Kind::Until:
                case RoutineWait::Kind::External:
                    try {
                        due = !w.condition || w.condition();
                    } catch (const std::exception& ex) {
                        Log::error(std::string("a routine's wait condition failed: ") + ex.what());
                        due = true;
                    }
                    break;
                case RoutineWait::Kind::None:
                    due = true;
                    break;
                case RoutineWait::Kind::EndOfFrame:
                case RoutineWait::Kind::Nested:
                    break;
            }
        }
        if (due) drive(im, e);
    }
}

// ---- Behaviour's routine operations ----------------------------------------------------------------------

RoutineHandle Behaviour::startRoutine(Routine r) {
    Routine::Handle h = r.release();
    if (!h) return {};
    if (!isAlive() || !owner_ || owner_->destroyed() || !owner_->activeInHierarchy()) {
        // An inactive object runs no routines; starting one there would leave it waiting forever.
        Log::warning("a routine was not started: '" + (owner_ ? owner_->name : std::string("?")) +
                     "' is inactive");
        h.destroy();
        return {};
    }
    auto& im = Engine::get().impl();
    std::unique_ptr<RoutineEntry> entry;
    if (!im.spareRoutines.empty()) {
        entry = std::move(im.spareRoutines.back());
        im.spareRoutines.pop_back();
    } else {
        entry = std::make_unique<RoutineEntry>();
    }
    RoutineEntry& e = *entry;
    e.id = im.nextRoutineId++;
    e.owner = this;
    e.ownerLive = liveness();
    e.current = h;
    im.routines.push_back(std::move(entry));
    uint64_t id = e.id;
    EngineAccess::drive(im, e);
    return RoutineHandle(id);
}

void Behaviour::stopRoutine(RoutineHandle h) {
    if (!Engine::exists()) return;
    auto& im = Engine::get().impl();
    RoutineEntry* e = EngineAccess::findRoutine(im, h.id());
    if (e && !e->dead && e->owner == this) EngineAccess::kill(im, *e);
}

void Behaviour::stopAllRoutines() {
    if (!Engine::exists()) return;
    EngineAccess::stopRoutinesOf(Engine::get().impl(), this);
}

}  // namespace ks
