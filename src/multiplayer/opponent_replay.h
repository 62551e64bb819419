#pragma once
// The ghost car's reading of a recorded run, without the car: which two samples hold the race clock between
// them, where between them the car is, and how it moves from one frame to the next. The ghost car's driver
// applies the result to the car; the fuzz target drives it with hostile runs.
#include <cstddef>
#include <optional>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"
#include "multiplayer/multiplayer_data.h"

namespace ks {

struct OpponentPose {
    float x = 0, z = 0;
    float t = 0;           // where between the two samples, 0-1
    float rotationX = 0;   // the next sample's pitch
    bool braking = false;  // the next sample shows the brake look
    float score = 0;       // the next sample's score
};

struct OpponentMotion {
    float speed = 0;                     // speed units
    float pitch = 0, yaw = 0, roll = 0;  // target orientation, degrees
};

class OpponentReplay {
  public:
    std::optional<CarPositionData> previousCarPositionData, nextCarPositionData;

    /// Reads samples until the next one is not earlier than the race clock (a sample exactly at the clock is
    /// kept as the next one). When the run has ended the last two samples stay held.
    void advance(MultiplayerData& data, float raceClock);
    /// The car's place at the race clock; none before the first sample, or while the first sample lies
    /// before the race's start (a negative time).
    std::optional<OpponentPose> pose(float raceClock) const;
    /// The car's speed and target orientation for a move from (oldX, oldZ) to the pose in dt seconds; none
    /// when no time has passed (after a lost connection the frame time can be 0), so the car keeps what it
    /// had rather than a speed that is not a number.
    static std::optional<OpponentMotion> motion(float oldX, float oldZ, const OpponentPose& pose, float dt,
                                                float speedFactor);

    /// Which replayed traffic car a recorded crash names, if the local traffic has such a car.
    static std::optional<std::size_t> struckCar(const IngameDataCrash& crash, std::size_t trafficCount);

    static constexpr float yawPerSideSpeed = 1 / 1.5f;  // degrees of yaw per unit/s sideways
    static constexpr float rollPerSideSpeed = 0.5f;     // degrees of roll per unit/s sideways
};

}  // namespace ks
