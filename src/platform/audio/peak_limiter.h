#pragma once
// The master limiter: whatever the game stacks up (engine, crash, horns and music at once) leaves the mix
// at or below `ceiling`, so nothing clips. The gain drops at once on a peak and recovers over
// `releaseSeconds`, the same gain on both channels so the stereo picture does not shift.
#include <cstddef>

namespace ks {

class PeakLimiter {
  public:
    explicit PeakLimiter(int sampleRate, float ceiling = 0.89f, float releaseSeconds = 0.25f);
    /// Limits `frames` interleaved frames of `channels` in place.
    void process(float* samples, size_t frames, int channels);
    float gain() const { return gain_; }

  private:
    float ceiling_;
    float releasePerSample_;
    float gain_ = 1;
};

}  // namespace ks
