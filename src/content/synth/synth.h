#pragma once
// A small synthesis toolkit for the game's procedural sounds: oscillators, noise, envelopes, filters and
// mixing on mono float buffers, rendered into AudioClips. Everything is deterministic: noise comes from
// seeded generators, never from the clock, so a sound is the same on every run and every machine.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace ks::synth {

constexpr int defaultSampleRate = 44100;

struct Buffer {
    std::vector<float> samples;
    int sampleRate = defaultSampleRate;
    float seconds() const { return static_cast<float>(samples.size()) / static_cast<float>(sampleRate); }
    size_t size() const { return samples.size(); }
};

size_t samplesFor(float seconds, int sampleRate = defaultSampleRate);

enum class Wave { Sine, Square, Saw, Triangle };
/// One cycle of a wave at `phase` in [0, 1), in -1..1.
float waveAt(Wave w, double phase);

Buffer silence(float seconds, int sampleRate = defaultSampleRate);
Buffer tone(Wave w, float hz, float seconds, float amplitude = 1, int sampleRate = defaultSampleRate);
/// A tone whose frequency glides exponentially from hz0 to hz1 (a falling thump, a rising siren).
Buffer sweep(Wave w, float hz0, float hz1, float seconds, float amplitude = 1,
             int sampleRate = defaultSampleRate);

/// White noise from xorshift32: the same seed gives the same noise.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    float next();  // -1..1
  private:
    uint32_t state_;
};
Buffer noise(float seconds, uint32_t seed, float amplitude = 1, int sampleRate = defaultSampleRate);

/// Attack, decay, sustain level and release; the note is held for `gate` seconds, then released.
struct Adsr {
    float attack = 0.01f, decay = 0.1f, sustain = 0.7f, release = 0.2f;
    float at(float t, float gate) const;
    /// Multiplies the buffer by the envelope (anything after the release is silent).
    void apply(Buffer& b, float gate) const;
};
/// exp(−t / tau): plucks, ticks and hits.
void decayEnvelope(Buffer& b, float tau);

class OnePoleLowPass {
  public:
    OnePoleLowPass(float cutoffHz, int sampleRate = defaultSampleRate);
    float process(float x);

  private:
    float a_, y_ = 0;
};

class OnePoleHighPass {
  public:
    OnePoleHighPass(float cutoffHz, int sampleRate = defaultSampleRate);
    float process(float x);

  private:
    OnePoleLowPass low_;
};

/// Second-order filters by the audio-EQ cookbook formulas.
class Biquad {
  public:
    enum class Type { LowPass, HighPass, BandPass, Peak };
    Biquad(Type type, float hz, float q = 0.7071f, int sampleRate = defaultSampleRate, float gainDb = 0);
    float process(float x);
    void reset() { x1_ = x2_ = y1_ = y2_ = 0; }
    /// Takes another filter's tuning but keeps this one's state, so a sweeping filter does not click.
    void retune(const Biquad& o) {
        b0_ = o.b0_;
        b1_ = o.b1_;
        b2_ = o.b2_;
        a1_ = o.a1_;
        a2_ = o.a2_;
    }

  private:
    float b0_, b1_, b2_, a1_, a2_;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

void lowPass(Buffer& b, float hz);
void highPass(Buffer& b, float hz);
void filter(Buffer& b, Biquad f);

/// Adds `src` × gain into `dst` starting at `atSeconds`, growing `dst` as needed; with `wrap` the part past
/// the end of `dst` folds back to its start instead (tails of a loop's last notes ring into its first bar).
void mixInto(Buffer& dst, const Buffer& src, float gain = 1, float atSeconds = 0, bool wrap = false);
void applyGain(Buffer& b, float gain);
float peak(const Buffer& b);
float rms(const Buffer& b);
/// Scales so the loudest sample reaches `target` (silence stays silent).
void normalize(Buffer& b, float target = 0.9f);
void fadeIn(Buffer& b, float seconds);
void fadeOut(Buffer& b, float seconds);
/// Cross-fades the last `seconds` into the start and drops them, so the buffer loops without a click.
void makeSeamlessLoop(Buffer& b, float seconds);
/// Soft saturation (engine growl, crash grit).
void saturate(Buffer& b, float drive);

AudioClipPtr toClip(std::string name, const Buffer& b);

}  // namespace ks::synth
