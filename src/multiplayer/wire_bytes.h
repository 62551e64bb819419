#pragma once
// Little-endian reading and writing of the 32-bit values in a recorded run, whatever the machine's own byte
// order: a run recorded on one device must read the same on every other.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace ks::wire {

inline void putU32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t getU32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}
inline void putFloat(uint8_t* out, float v) { putU32(out, std::bit_cast<uint32_t>(v)); }
inline float getFloat(const uint8_t* in) { return std::bit_cast<float>(getU32(in)); }
inline void putInt(uint8_t* out, int32_t v) { putU32(out, static_cast<uint32_t>(v)); }
inline int32_t getInt(const uint8_t* in) { return static_cast<int32_t>(getU32(in)); }

}  // namespace ks::wire
