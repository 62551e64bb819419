#pragma once
// Multicast callbacks. subscribe() returns a token that unsubscribes when dropped; raising an event while a
// callback subscribes or unsubscribes is safe (a removed callback is not called again in that raise).
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ks {

class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = nullptr;
        }
        return *this;
    }
    /// A copy holds nothing: a cloned behaviour subscribes for itself in its own onEnable.
    Subscription(const Subscription&) {}
    Subscription& operator=(const Subscription& o) {
        if (this != &o) reset();
        return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
        if (cancel_) {
            auto c = std::move(cancel_);
            cancel_ = nullptr;
            c();
        }
    }
    bool active() const { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

/// A bag of tokens a behaviour fills in onEnable and clears in onDisable.
class Subscriptions {
  public:
    Subscriptions() = default;
    Subscriptions(const Subscriptions&) {}  // a clone starts with no subscriptions of its own
    Subscriptions& operator=(const Subscriptions&) {
        clear();
        return *this;
    }
    Subscriptions(Subscriptions&&) noexcept = default;
    Subscriptions& operator=(Subscriptions&&) noexcept = default;
    void add(Subscription s) { subs_.push_back(std::move(s)); }
    Subscriptions& operator+=(Subscription s) {
        add(std::move(s));
        return *this;
    }
    void clear() { subs_.clear(); }
    size_t size() const { return subs_.size(); }

  private:
    std::vector<Subscription> subs_;
};

template <class... Args>
class Event {
  public:
    using Callback = std::function<void(Args...)>;

    Event() = default;
    /// A copied event starts with no subscribers (an event on a cloned behaviour is that clone's own).
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }
    /// A move takes the subscribers along; the moved-from event is empty and still usable.
    Event(Event&& o) : state_(std::exchange(o.state_, std::make_shared<State>())) {}
    Event& operator=(Event&& o) {
        if (this != &o) state_ = std::exchange(o.state_, std::make_shared<State>());
        return *this;
    }

    [[nodiscard]] Subscription subscribe(Callback cb) {
        auto entry = std::make_shared<Entry>(Entry{std::move(cb), true});
        state_->entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            if (auto e = weakEntry.lock()) e->live = false;
            if (auto s = weakState.lock()) s->dirty = true;
        });
    }

    void raise(Args... args) {
        auto state = state_;  // keeps the list alive if a callback destroys the event's owner
        // By index over the entries present now, without a copy: raised every frame, it must not allocate.
        // Callbacks added meanwhile wait for the next raise; removed ones are skipped and erased afterwards.
        ++state->depth;
        const size_t n = state->entries.size();
        for (size_t i = 0; i < n; ++i) {
            Entry* e = state->entries[i].get();
            if (e->live) e->cb(args...);
        }
        if (--state->depth == 0 && state->dirty) {
            std::erase_if(state->entries, [](const std::shared_ptr<Entry>& e) { return !e->live; });
            state->dirty = false;
        }
    }
    void operator()(Args... args) { raise(args...); }

    size_t subscriberCount() const {
        size_t n = 0;
        for (auto& e : state_->entries) n += e->live ? 1 : 0;
        return n;
    }
    void clear() {
        for (auto& e : state_->entries) e->live = false;
        if (state_->depth > 0)
            state_->dirty = true;  // a callback is running: its entry must outlive the call
        else
            state_->entries.clear();
    }

  private:
    struct Entry {
        Callback cb;
        bool live;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
        bool dirty = false;
        int depth = 0;  // raises in progress (a callback may raise the same event)
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ks
