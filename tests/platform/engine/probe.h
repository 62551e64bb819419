/*
 * Turns engine callbacks into strings of the form tag.event and appends them to a journal that the
 * test owns. Probes that share a journal leave one sequence, so the order of calls across objects
 * can be compared as a single vector. The free function picks one tag's entries out of it again.
 */
#pragma once
// A behaviour that writes every callback it receives into a shared journal, for order checks.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/trigger.h"

namespace ks::testing {

using Journal = std::vector<std::string>;

class Probe : public BehaviourOf<Probe> {
  public:
    Probe() = default;
    Probe(Journal* journal, std::string tag) : journal(journal), tag(std::move(tag)) {}

    Journal* journal = nullptr;
    std::string tag;
    int updates = 0;

    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override {
        ++updates;
        note("update");
    }
    void lateUpdate() override { note("lateUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    void onApplicationPause(bool paused) override { note(paused ? "pause" : "resume"); }
    void onTriggerEnter(TriggerBox& other) override { note("enter:" + other.gameObject().name); }
    void onTriggerExit(TriggerBox& other) override { note("exit:" + other.gameObject().name); }

    // With no journal nothing is written, so a default-built probe still works and counts its
    // updates.
    void note(const std::string& what) {
        if (journal) journal->push_back(tag + "." + what);
    }
};

/// The entries of `j` that start with `prefix`, in order.
inline Journal only(const Journal& j, const std::string& prefix) {
    Journal out;
    // rfind from position 0 can match at the start alone. A prefix "a" also takes in a tag "ab";
    // ending it with the dot keeps to one tag.
    for (auto& e : j)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

}  // namespace ks::testing
