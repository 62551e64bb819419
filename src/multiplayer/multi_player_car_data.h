#pragma once
// A car as the other player of a multiplayer game sees it: the model, its paint, decal and rims as indices
// into the model's lists, and its five upgraded stats.
#include <string>

namespace ks {

struct MultiPlayerCarData {
    std::string CarModel;
    int ColorID = 0, DecalID = 0, TireID = 0;
    float MaxSpeed = 0, Braking = 0, Handling = 0, Acceleration = 0, Nitro = 0;

    bool operator==(const MultiPlayerCarData&) const = default;
};

}  // namespace ks
