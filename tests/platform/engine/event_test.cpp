#include <gtest/gtest.h>

#include <optional>

#include "platform/engine/event.h"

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
    e();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "first"}));
}

TEST(Event, SubscribingDuringARaiseWaitsForTheNextRaise) {
    Event<> e;
    int late = 0;
    Subscription added;
    Subscription s = e.subscribe([&] {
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
    e->raise();
    EXPECT_EQ(after, 1) << "the raise finishes its snapshot";
}

}  // namespace
}  // namespace ks
