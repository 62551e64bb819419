#pragma once
// One recorded race event of a multiplayer run: 11 bytes on the wire. Byte 0 is the kind, bytes 1-4 the race
// clock (little-endian float); the rest depends on the kind:
//
//   crash       bytes 5-8 the traffic car's index (int32), byte 9 the collision side, byte 10 crashed (1) or
//   a
//               small hit (anything else)
//   multiplier  bytes 5-8 the multiplier after the change (int32)
//   finish      nothing
//   nitro       byte 5 on (non-zero) or off (0)
//
// Runs come from other players, so reading never trusts them: an unknown kind or a time that is not a finite
// number yields no event, and a side beyond the known ones reads as no side.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "data/enums.h"

namespace ks {

struct IngameData {
    static constexpr std::size_t LENGTH = 11;  // bytes of one serialised event
    static constexpr uint8_t CRASH = 1, MULTIPLIER = 2, FINISH = 3, NITRO = 4;

    uint8_t DataType = 0;
    float Time = 0;  // race clock when it happened

    virtual ~IngameData() = default;
    virtual std::array<uint8_t, LENGTH> Serialize() const;
    /// The event of the right kind, or none for anything that is not exactly one well-formed event.
    static std::shared_ptr<IngameData> Deserialize(std::span<const uint8_t> bytes);

  protected:
    IngameData(uint8_t type, float time) : DataType(type), Time(time) {}
    explicit IngameData(std::span<const uint8_t, LENGTH> bytes);
};

struct IngameDataCrash : IngameData {
    int32_t AIIndex = 0;  // the struck car's index in the replayed traffic
    ks::CollisionType CollisionType = ks::CollisionType::NONE;
    bool CarCrashed = false;  // true: the recording player's car crashed; false: a small hit

    IngameDataCrash(float time, int32_t aiIndex, ks::CollisionType collisionType, bool carCrashed);
    explicit IngameDataCrash(std::span<const uint8_t, LENGTH> bytes);
    std::array<uint8_t, LENGTH> Serialize() const override;
};

struct IngameDataMultiplierChanged : IngameData {
    int32_t Multiplier = 1;  // the recording player's multiplier after the change

    IngameDataMultiplierChanged(float time, int32_t multiplier);
    explicit IngameDataMultiplierChanged(std::span<const uint8_t, LENGTH> bytes);
    std::array<uint8_t, LENGTH> Serialize() const override;
};

struct IngameDataFinished : IngameData {
    explicit IngameDataFinished(float time);
    explicit IngameDataFinished(std::span<const uint8_t, LENGTH> bytes);
};

struct IngameDataNitroChanged : IngameData {
    bool isOn = false;

    IngameDataNitroChanged(float time, bool on);
    explicit IngameDataNitroChanged(std::span<const uint8_t, LENGTH> bytes);
    std::array<uint8_t, LENGTH> Serialize() const override;
};

}  // namespace ks
