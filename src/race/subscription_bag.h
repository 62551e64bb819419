#pragma once
// The event tokens a behaviour holds between onEnable and onDisable. Behaviours are copied when an object is
// cloned; a copy starts with no subscriptions of its own (it subscribes when it is enabled).
#include <utility>
#include <vector>

#include "platform/engine/event.h"

namespace ks {

class SubscriptionBag {
  public:
    SubscriptionBag() = default;
    SubscriptionBag(const SubscriptionBag&) {}
    SubscriptionBag& operator=(const SubscriptionBag&) { return *this; }
    void push_back(Subscription s) { subs_.push_back(std::move(s)); }
    void clear() { subs_.clear(); }
    size_t size() const { return subs_.size(); }

  private:
    std::vector<Subscription> subs_;
};

}  // namespace ks
