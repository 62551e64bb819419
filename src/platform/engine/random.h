#pragma once
// Game draws: xorshift128 on four uint32. A RandomStream is one generator with its own state, so each
// consumer of draws can hold its own and never shift another's; Random is the process-wide stream for draws
// that belong to no race (menus, start-up). Never use <random> distributions or rand() for anything that
// shapes a race.
#include <cstdint>

namespace ks {

class RandomStream {
  public:
    struct State {
        uint32_t x, y, z, w;
        bool operator==(const State&) const = default;
    };

    RandomStream() = default;  // the generator's fixed start state
    explicit RandomStream(int32_t seed) { initState(seed); }

    /// x = seed, y = x*1812433253 + 1, z = y*1812433253 + 1, w = z*1812433253 + 1 (uint32 arithmetic).
    void initState(int32_t seed);
    uint32_t next();
    /// (next() & 0x7FFFFF) / 8388607.0f, in [0, 1] with both ends reachable.
    float value();
    /// a + (b - a) * value(), both ends included.
    float range(float a, float b);
    /// a + next() % (b - a), b excluded; returns a without drawing when b <= a. The span b - a and the offset
    /// are computed in uint32, so a negative a gives the same draws shifted (range(-5, 5) = -5 + next() % 10)
    /// and spans wider than INT_MAX work; for 0 <= a < b it is exactly the formula above.
    int range(int a, int b);
    State state() const { return s_; }
    void setState(State s) { s_ = s; }

  private:
    State s_{123456789u, 362436069u, 521288629u, 88675123u};
};

/// The process-wide stream, with the same draws as a RandomStream.
class Random {
  public:
    using State = RandomStream::State;

    static void initState(int32_t seed) { s_.initState(seed); }
    static uint32_t next() { return s_.next(); }
    static float value() { return s_.value(); }
    static float range(float a, float b) { return s_.range(a, b); }
    static int range(int a, int b) { return s_.range(a, b); }
    static State state() { return s_.state(); }
    static void setState(State s) { s_.setState(s); }

  private:
    static inline RandomStream s_;
};

}  // namespace ks
