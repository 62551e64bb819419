#include "platform/engine/random.h"

namespace ks {

void RandomStream::initState(int32_t seed) {
    uint32_t x = static_cast<uint32_t>(seed);
    uint32_t y = x * 1812433253u + 1u;
    uint32_t z = y * 1812433253u + 1u;
    uint32_t w = z * 1812433253u + 1u;
    s_ = {x, y, z, w};
}

uint32_t RandomStream::next() {
    uint32_t t = s_.x ^ (s_.x << 11);
    s_.x = s_.y;
    s_.y = s_.z;
    s_.z = s_.w;
    s_.w = s_.w ^ (s_.w >> 19) ^ t ^ (t >> 8);
    return s_.w;
}

float RandomStream::value() { return static_cast<float>(next() & 0x7FFFFFu) / 8388607.0f; }

float RandomStream::range(float a, float b) { return a + (b - a) * value(); }

int RandomStream::range(int a, int b) {
    if (b <= a) return a;  // an empty range draws nothing, so the sequence after it is unchanged
    // The span and the offset are unsigned: b - a can exceed INT_MAX (e.g. -2e9 .. 2e9), and a negative
    // lower bound shifts the same draws a non-negative one would give.
    uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    uint32_t r = static_cast<uint32_t>(a) + next() % span;
    return static_cast<int>(r);
}

}  // namespace ks
