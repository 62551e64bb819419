/*
 * Pins down what an event does when its subscriber list changes at awkward moments. A subscription
 * token keeps a callback registered until it is reset or destroyed, and callbacks here drop
 * tokens, add subscribers, clear the event or destroy it in the middle of a raise. The order in
 * which calls are recorded shows which callbacks a running raise still reaches.
 */
#include "platform/engine/event.h"

#include <gtest/gtest.h>

#include <optional>

namespace ks {
namespace {

TEST(Event, DroppingTheTokenUnsubscribes) {
    Event<int> e;
    int sum = 0;
    {
        Subscription s = e.subscribe([&](int v) { sum += v; });
        e(2);
        EXPECT_EQ(e.subscriberCount(), 1u);
    }
    e(5);
    EXPECT_EQ(sum, 2);
    EXPECT_EQ(e.subscriberCount(), 0u);
}

TEST(Event, UnsubscribingDuringARaiseIsSafeAndTakesEffectAtOnce) {
    Event<> e;
    std::vector<std::string> calls;
    // Declared ahead of the first callback, which captures it by reference, and filled in
    // afterwards so that it is subscribed later and comes later in the raise.
    std::optional<Subscription> second;
    Subscription first = e.subscribe([&] {
        calls.push_back("first");
        second.reset();  // removes a later callback of this same raise
    });
    second.emplace(e.subscribe([&] { calls.push_back("second"); }));
    Subscription self;
    self = e.subscribe([&] {
        calls.push_back("self");
        self.reset();  // a callback dropping its own token
    });
    e();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self"}));
    // Both dropped tokens are gone by now, so this raise adds just one more "first".
    e();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "first"}));
}

TEST(Event, SubscribingDuringARaiseWaitsForTheNextRaise) {
    Event<> e;
    int late = 0;
    Subscription added;
    Subscription s = e.subscribe([&] {
        // The guard keeps a second raise from subscribing again, so late ends at 1.
        if (!added.active()) added = e.subscribe([&] { ++late; });
    });
    e();
    EXPECT_EQ(late, 0);
    e();
    EXPECT_EQ(late, 1);
}

TEST(Event, TokensOutlivingTheirEventAreHarmless) {
    Subscription s;
    Subscriptions bag;
    {
        Event<> e;
        s = e.subscribe([] {});
        bag += e.subscribe([] {});
        EXPECT_EQ(bag.size(), 1u);
    }
    s.reset();
    bag.clear();
    EXPECT_FALSE(s.active());
}

TEST(Event, RaisingWhileTheOwnerIsDestroyedIsSafe) {
    auto e = std::make_unique<Event<>>();
    int after = 0;
    Subscription a = e->subscribe([&] { e.reset(); });
    Subscription b = e->subscribe([&] { ++after; });
    // The first callback destroys the event while this call is still running, yet b is called
    // once.
    e->raise();
    EXPECT_EQ(after, 1) << "the raise finishes its snapshot";
}

TEST(Event, ClearingOrRaisingAgainFromACallbackIsSafe) {
    Event<int> e;
    std::vector<int> seen;
    Subscription a = e.subscribe([&](int depth) {
        seen.push_back(depth);
        if (depth == 0) e.raise(1);  // nested raise of the same event
        if (depth == 1) e.clear();   // drops every subscriber, this one included, while it runs
    });
    Subscription b = e.subscribe([&](int depth) { seen.push_back(10 + depth); });
    // Trace: a records 0 and raises 1, the nested call records 1 and clears. Neither 10 nor 11
    // appears, because b never gets its turn at either depth.
    e.raise(0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1})) << "after clear no callback runs, not even in the outer raise";
    EXPECT_EQ(e.subscriberCount(), 0u);
    e.raise(0);
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace ks
