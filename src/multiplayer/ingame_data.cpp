/*
 * Turns race events into fixed-size records and back. Writing starts in the base class, which puts
 * kind and time into a zeroed record, and the kinds with data of their own then add it from byte 5
 * on. Reading goes through Deserialize, which checks length and time before byte 0 picks the
 * class; the byte constructors leave those two checks to it.
 */
#include "multiplayer/ingame_data.h"

#include <cmath>

#include "multiplayer/wire_bytes.h"

namespace ks {

namespace {
// Side bytes above this value read as NONE, so a collision type numbered after NONE would be lost
// on reading.
constexpr uint8_t lastCollisionType = static_cast<uint8_t>(CollisionType::NONE);
}

IngameData::IngameData(std::span<const uint8_t, LENGTH> bytes)
    : DataType(bytes[0]), Time(wire::getFloat(bytes.data() + 1)) {}

std::array<uint8_t, IngameData::LENGTH> IngameData::Serialize() const {
    // Zeroed first, so bytes that a kind does not use go out as 0: a finish event is its kind, its
    // time and six zeros.
    std::array<uint8_t, LENGTH> out{};
    out[0] = DataType;
    wire::putFloat(out.data() + 1, Time);
    return out;
}

std::shared_ptr<IngameData> IngameData::Deserialize(std::span<const uint8_t> bytes) {
    // A longer buffer is refused too, so the caller has to cut a stream into single records first.
    if (bytes.size() != LENGTH) return nullptr;
    const std::span<const uint8_t, LENGTH> record(bytes.data(), LENGTH);
    // A time that is not a number would never come due, or come due at once and stay: neither is a real
    // event.
    if (!std::isfinite(wire::getFloat(record.data() + 1))) return nullptr;
    switch (record[0]) {
        case CRASH:
            return std::make_shared<IngameDataCrash>(record);
        case MULTIPLIER:
            return std::make_shared<IngameDataMultiplierChanged>(record);
        case FINISH:
            return std::make_shared<IngameDataFinished>(record);
        case NITRO:
            return std::make_shared<IngameDataNitroChanged>(record);
        default:
            return nullptr;
    }
}

IngameDataCrash::IngameDataCrash(float time, int32_t aiIndex, ks::CollisionType collisionType,
                                 bool carCrashed)
    : IngameData(CRASH, time), AIIndex(aiIndex), CollisionType(collisionType), CarCrashed(carCrashed) {}

IngameDataCrash::IngameDataCrash(std::span<const uint8_t, LENGTH> bytes)
    : IngameData(bytes),
      AIIndex(wire::getInt(bytes.data() + 5)),
      CollisionType(bytes[9] <= lastCollisionType ? static_cast<ks::CollisionType>(bytes[9])
                                                  : ks::CollisionType::NONE),
      CarCrashed(bytes[10] == 1) {}

std::array<uint8_t, IngameData::LENGTH> IngameDataCrash::Serialize() const {
    auto out = IngameData::Serialize();
    wire::putInt(out.data() + 5, AIIndex);
    out[9] = static_cast<uint8_t>(CollisionType);
    out[10] = CarCrashed ? 1 : 0;
    return out;
}

IngameDataMultiplierChanged::IngameDataMultiplierChanged(float time, int32_t multiplier)
    : IngameData(MULTIPLIER, time), Multiplier(multiplier) {}

IngameDataMultiplierChanged::IngameDataMultiplierChanged(std::span<const uint8_t, LENGTH> bytes)
    : IngameData(bytes), Multiplier(wire::getInt(bytes.data() + 5)) {}

std::array<uint8_t, IngameData::LENGTH> IngameDataMultiplierChanged::Serialize() const {
    auto out = IngameData::Serialize();
    wire::putInt(out.data() + 5, Multiplier);
    return out;
}

IngameDataFinished::IngameDataFinished(float time) : IngameData(FINISH, time) {}
IngameDataFinished::IngameDataFinished(std::span<const uint8_t, LENGTH> bytes) : IngameData(bytes) {}

IngameDataNitroChanged::IngameDataNitroChanged(float time, bool on) : IngameData(NITRO, time), isOn(on) {}
// A byte of 7 reads as on but is written back as 1, so a record that is read and written again can
// differ there.
IngameDataNitroChanged::IngameDataNitroChanged(std::span<const uint8_t, LENGTH> bytes)
    : IngameData(bytes), isOn(bytes[5] != 0) {}

std::array<uint8_t, IngameData::LENGTH> IngameDataNitroChanged::Serialize() const {
    auto out = IngameData::Serialize();
    out[5] = isOn ? 1 : 0;
    return out;
}

}  // namespace ks
