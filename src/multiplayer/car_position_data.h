#pragma once
// One position sample of a car in a recorded run: 20 bytes on the wire, five little-endian floats in field
// order (race clock, x, z, pitch in degrees, running score).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ks {

struct CarPositionData {
    static constexpr std::size_t LENGTH = 20;  // bytes of one serialised sample

    float Time = 0;       // race clock when the sample was taken, seconds
    float PosX = 0;       // across the road
    float PosZ = 0;       // along the road, from the start line
    float RotationX = 0;  // pitch in [0, 360); strictly between 0 and 180 shows as braking
    float Score = 0;      // the recording player's running score

    CarPositionData Clone() const { return *this; }
    std::array<uint8_t, LENGTH> Serialize() const;
    static CarPositionData Deserialize(std::span<const uint8_t, LENGTH> bytes);
    /// Every field is a finite number; a sample that is not cannot place a car or decide a race.
    bool isFinite() const;
    /// The brake look of the replay: the car pitches forward.
    bool showsBraking() const { return RotationX > 0 && RotationX < 180; }

    bool operator==(const CarPositionData&) const = default;
};

}  // namespace ks
