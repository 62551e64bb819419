#pragma once
// Where the replayed traffic of a multiplayer race is, as a pure function of the game's seed, the traffic
// template, the race clock and the local player's position. Both players of one game must meet every car
// at the same place at the same race time, whatever they did, so nothing here reads the frame or the car.
//
// The pattern: the cars are laid one after another into the shortest of four lanes, each in a slot of random
// length; the pattern repeats every `totalLength` units along the road and moves forward at `globalSpeed`,
// each car swinging slowly within its slot. A car is shown in the first repetition that is no more than 15
// units behind the player, one lane further right in each following repetition.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ks {

struct MultiPlayerTrafficSlot {
    int lane = 0;  // in the base pattern, 0-3
    float positionMin = 0, positionMax = 0;
    float sinOffset = 0;  // phase of the swing, seconds
};

struct MultiPlayerTrafficPlacement {
    int offset = 0;         // the repetition the car is shown in
    int displayedLane = 0;  // 0-3
    float x = 0, z = 0;
};

class MultiPlayerTrafficLayout {
  public:
    static constexpr float globalSpeed = 30;   // road units per second of race clock
    static constexpr float slotMargin = 70;    // added to the car's length for its shortest slot
    static constexpr float slotSpread = 150;   // random extra slot length, at most
    static constexpr float phaseSpread = 40;   // swing phase, seconds
    static constexpr float swingRate = 0.1f;   // radians of swing per second
    static constexpr float behindPlayer = 15;  // how far behind the player a car may still be shown
    static constexpr std::array<float, 4> lanePositions{-5.03f, -1.70f, 1.70f, 5.03f};

    std::vector<MultiPlayerTrafficSlot> cars;
    float totalLength = 0;

    /// The layout of cars with these half lengths, in this order, from the game's seed. Draws come from a
    /// stream of their own (slot length, then phase, car after car), so nothing else in the race shifts them.
    static MultiPlayerTrafficLayout make(int32_t seed, std::span<const float> halfLengths);

    /// The car's position along the road in the base repetition at race clock t (swing included).
    float basePosition(std::size_t car, float t) const;
    /// Where car `car` is shown at race clock t with the player at z = playerZ; none when nothing can be
    /// placed (no pattern length, or a position that is not a number).
    std::optional<MultiPlayerTrafficPlacement> place(std::size_t car, float t, float playerZ) const;
    /// The car's speed between two race clocks, in speed units, from its base position so that the jump to
    /// the next repetition does not count as movement; `previous` when no time has passed.
    float speedBetween(std::size_t car, float t0, float t1, float previous) const;
    /// A hash of every car's lane and base position at each 0.1 s of race clock from 0 to `seconds`: two
    /// players of one game share it whatever they drove.
    uint64_t digest(float seconds) const;

    static constexpr float speedFactor = 0.52f;  // world units per second per speed unit
};

}  // namespace ks
