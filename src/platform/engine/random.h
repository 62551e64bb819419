#pragma once
// The one process-wide generator for game draws: xorshift128 on four uint32. Never use <random>
// distributions or rand() for anything that shapes a race.
#include <cstdint>

namespace ks {

class Random {
  public:
    struct State {
        uint32_t x, y, z, w;
        bool operator==(const State&) const = default;
    };

    /// x = seed, y = x*1812433253 + 1, z = y*1812433253 + 1, w = z*1812433253 + 1 (uint32 arithmetic).
    static void initState(int32_t seed);
    static uint32_t next();
    /// (next() & 0x7FFFFF) / 8388607.0f, in [0, 1] with both ends reachable.
    static float value();
    /// a + (b - a) * value(), both ends included.
    static float range(float a, float b);
    /// a + next() % (b - a), b excluded; returns a without drawing when b <= a. The span b - a and the offset
    /// are computed in uint32, so a negative a gives the same draws shifted (range(-5, 5) = -5 + next() % 10)
    /// and spans wider than INT_MAX work; for 0 <= a < b it is exactly the formula above.
    static int range(int a, int b);
    static State state();
    static void setState(State s);

  private:
    static inline State s_{123456789u, 362436069u, 521288629u, 88675123u};
};

}  // namespace ks
