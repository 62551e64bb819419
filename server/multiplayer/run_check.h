#pragma once
// The checks every uploaded run passes before the server keeps it. Runs come from players' games, so each
// is hostile until shown otherwise: whole records, finite values, rising times, the car on the road, car
// stats a car of the game can have, and no faster progress than that car can make.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "server/multiplayer/car_limits.h"

namespace kestrune::server {

/// The claimed car of an upload, as read from its JSON.
struct ClaimedCar {
    std::string model;
    CarStats stats;
};

/// Reads a car JSON already checked for shape (checkCarData).
ClaimedCar readClaimedCar(const std::string& json);

/// What a valid run shows.
struct RunFacts {
    bool reachedTarget = false;  // a finish event and a sample at or past the target
    double finishTime = 0;       // race clock of the finish event, when it reached the target
};

/// The run's facts, or throws RequestError(422) with the reason. `targetMetres` <= 0: no distance target.
RunFacts checkRun(std::span<const std::uint8_t> positions, std::span<const std::uint8_t> events,
                  const ClaimedCar& car, const CarLimits& limits, double targetMetres);

/// Tuning of the progress check, shared with tests that build honest and forged runs.
struct RunRules {
    static constexpr double kWorldUnitsPerSpeed = 0.52;  // world units per second per speed unit
    static constexpr double kNitroSpeed = 50;            // speed units nitro adds above the top speed
    static constexpr double kSpeedMargin = 1.05;         // frame timing and float rounding
    static constexpr double kDistanceSlack = 0.5;        // world units per sample pair
    static constexpr double kRoadHalfWidth = 7.0;        // the car's centre never leaves |x| <= this
    static constexpr double kStartSlack = 10.0;          // the car starts at the line, z = 0
    static constexpr double kRealignReach = 40.0;        // farthest a realign moves the car along the road
    static constexpr double kRealignWindow = 5.0;        // seconds after a crash in which it realigns
};

}  // namespace kestrune::server
