#pragma once
// The traffic of the road: low-poly hatchbacks, sedans, vans, buses and trucks in everyday colours, and the
// pool object "General/TrafficControllerLow" that holds them.
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace ks {

class TrafficVehicles {
  public:
    enum class Model { HATCHBACK, SEDAN, VAN, BUS, TRUCK };

    /// Registers "Traffic/<model>" for every model and the pool "General/TrafficControllerLow".
    static void registerPrefabs();
    /// One traffic car of `model` in paint `colorIndex` (wraps around the model's colours).
    static GameObject& build(Model model, int colorIndex);
    /// The pool: the traffic object with its cars as children and its spawner switched off until the race
    /// enables it.
    static GameObject& buildPool();
    static const char* modelName(Model m);
};

}  // namespace ks
