/*
 * Converts a sample to and from its wire bytes. Both directions use the same fixed offsets, so a
 * field moved in one must move in the other, or stored samples read back into the wrong fields.
 */
#include "multiplayer/car_position_data.h"

#include <cmath>

#include "multiplayer/wire_bytes.h"

namespace ks {

std::array<uint8_t, CarPositionData::LENGTH> CarPositionData::Serialize() const {
    std::array<uint8_t, LENGTH> out{};
    wire::putFloat(out.data() + 0, Time);
    wire::putFloat(out.data() + 4, PosX);
    wire::putFloat(out.data() + 8, PosZ);
    wire::putFloat(out.data() + 12, RotationX);
    wire::putFloat(out.data() + 16, Score);
    return out;
}

// Any bit pattern is accepted here, NaN and infinity included; isFinite is the separate check for
// those.
CarPositionData CarPositionData::Deserialize(std::span<const uint8_t, LENGTH> bytes) {
    CarPositionData s;
    s.Time = wire::getFloat(bytes.data() + 0);
    s.PosX = wire::getFloat(bytes.data() + 4);
    s.PosZ = wire::getFloat(bytes.data() + 8);
    s.RotationX = wire::getFloat(bytes.data() + 12);
    s.Score = wire::getFloat(bytes.data() + 16);
    return s;
}

bool CarPositionData::isFinite() const {
    return std::isfinite(Time) && std::isfinite(PosX) && std::isfinite(PosZ) && std::isfinite(RotationX) &&
           std::isfinite(Score);
}

}  // namespace ks
