/*
 * Scales interleaved audio one frame at a time by a running gain that carries over between
 * process() calls, so recovery continues across block boundaries.
 */
#include "platform/audio/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace ks {

PeakLimiter::PeakLimiter(int sampleRate, float ceiling, float releaseSeconds)
    : ceiling_(ceiling),
      // Recovers about 63 % of the way back to unity gain per release time.
      releasePerSample_(
          1.0f - std::exp(-1.0f / (std::max(1e-3f, releaseSeconds) * static_cast<float>(sampleRate)))) {}

void PeakLimiter::process(float* samples, size_t frames, int channels) {
    for (size_t f = 0; f < frames; ++f) {
        float* frame = samples + f * static_cast<size_t>(channels);
        float peak = 0;
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(frame[c]));
        gain_ += (1.0f - gain_) * releasePerSample_;
        // Tested after the recovery step, so the raised gain cannot overshoot: with a ceiling of
        // 0.89, a peak of 1.78 sets it to 0.5.
        if (peak * gain_ > ceiling_) gain_ = ceiling_ / peak;
        for (int c = 0; c < channels; ++c) frame[c] = std::clamp(frame[c] * gain_, -ceiling_, ceiling_);
    }
}

}  // namespace ks
