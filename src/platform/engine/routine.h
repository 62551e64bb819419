#pragma once
// Routines: C++20 coroutines the engine resumes between frames.
//
//   Routine countdown() { co_await WaitForRealSeconds{0.4f}; ... co_await NextFrame{}; }
//   RoutineHandle h = startRoutine(countdown());   // runs synchronously up to its first suspension
//
// A routine belongs to the behaviour that started it: deactivating the behaviour's object stops it,
// destroying the behaviour cancels it, disabling the behaviour alone does not. `co_await otherRoutine()`
// runs a nested routine to its end.
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace ks {

struct WaitForSeconds {
    float seconds;
};  // game time: stops while the time scale is 0
struct WaitForRealSeconds {
    float seconds;
};                     // real time
struct NextFrame {};   // resumes in the next frame's routine step (awaited between
                       // frames, e.g. from a test: in the coming frame)
struct EndOfFrame {};  // resumes after this frame's render
struct WaitUntil {
    std::function<bool()> condition;
};  // tested once per frame in the routine step

/// What a suspended routine is waiting for; read by the scheduler.
struct RoutineWait {
    enum class Kind { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame, Until, Nested, External };
    Kind kind = Kind::None;
    double until = 0;                 // absolute game or real time for the seconds kinds
    int64_t frame = 0;                // the frame in which the wait began (NextFrame resumes after it)
    std::function<bool()> condition;  // Until / External: resume when true
};

class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        RoutineWait wait;
        Handle parent;  // the routine awaiting this one, if nested
        Handle child;   // the nested routine this one awaits
        bool finished = false;

        // Frames come from a small per-thread store of freed frames, so a routine started every few
        // frames (a sound fading out, a gear change) costs no heap allocation once the race is running.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(WaitForSeconds w);
        std::suspend_always await_transform(WaitForRealSeconds w);
        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(EndOfFrame);
        std::suspend_always await_transform(WaitUntil w);
        std::suspend_always await_transform(Routine&& nested);
        /// Anything with `bool ready() const`, e.g. a pending HTTP reply; `co_await` gives the awaited object
        /// back, so `auto& reply = co_await request;` reads it once it is ready.
        template <class A>
        struct ExternalAwaiter {
            const A& awaited;
            bool await_ready() const noexcept { return false; }  // tested in the routine step, not now
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            const A& await_resume() const noexcept { return awaited; }
        };
        template <class A>
        requires requires(const A& a) {
            { a.ready() } -> std::convertible_to<bool>;
        }
        ExternalAwaiter<A> await_transform(const A& a) {
            wait = {};
            wait.kind = RoutineWait::Kind::External;
            wait.condition = [&a] { return static_cast<bool>(a.ready()); };
            return {a};
        }
    };

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    /// Engine use: hands the coroutine frame over to the scheduler.
    Handle release() {
        auto h = handle_;
        handle_ = nullptr;
        return h;
    }

  private:
    Handle handle_;
};

class Behaviour;

/// Identifies a running routine; empty after it ends or is stopped.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    bool isRunning() const;
    explicit operator bool() const { return isRunning(); }

  private:
    uint64_t id_ = 0;
};

}  // namespace ks
