#include "content/synth/effect_sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "content/synth/synth.h"

namespace ks::sounds {

using namespace ks::synth;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

/// Noise through a band-pass whose centre moves from hz0 to hz1 over the buffer, re-tuned every 5 ms.
Buffer sweptNoise(float seconds, uint32_t seed, float hz0, float hz1, float q) {
    Buffer b = noise(seconds, seed, 1);
    const size_t block = samplesFor(0.005f);
    Biquad f(Biquad::Type::BandPass, hz0, q);
    for (size_t start = 0; start < b.size(); start += block) {
        float t = static_cast<float>(start) / static_cast<float>(std::max<size_t>(1, b.size()));
        f.retune(Biquad(Biquad::Type::BandPass, hz0 * std::pow(hz1 / hz0, t), q));
        for (size_t i = start; i < std::min(b.size(), start + block); ++i)
            b.samples[i] = f.process(b.samples[i]);
    }
    return b;
}

Buffer hornOf(const float* hz, int notes, float seconds, Wave w, float cutoff) {
    Buffer b = silence(seconds);
    for (int i = 0; i < notes; ++i) mixInto(b, tone(w, hz[i], seconds, 0.5f));
    filter(b, Biquad(Biquad::Type::LowPass, cutoff, 0.9f));
    filter(b, Biquad(Biquad::Type::Peak, cutoff * 0.5f, 1.2f, defaultSampleRate, 6));
    saturate(b, 1.5f);
    return b;
}

}  // namespace

AudioClipPtr renderSmallHorn() {
    // Two short beeps, a minor third apart like a cheap horn's twin reeds.
    const float hz[] = {587, 698};
    Buffer beep = hornOf(hz, 2, 0.16f, Wave::Square, 3200);
    Adsr{0.005f, 0.02f, 0.9f, 0.03f}.apply(beep, 0.13f);
    Buffer b = silence(0.42f);
    mixInto(b, beep, 1, 0);
    mixInto(b, beep, 1, 0.22f);
    normalize(b, 0.75f);
    return toClip("horn_small", b);
}

AudioClipPtr renderMediumHorn() {
    const float hz[] = {392, 494};  // G and B: the major third of a saloon's horn
    Buffer b = hornOf(hz, 2, 0.7f, Wave::Square, 2200);
    Adsr{0.01f, 0.05f, 0.85f, 0.12f}.apply(b, 0.58f);
    normalize(b, 0.8f);
    return toClip("horn_medium", b);
}

AudioClipPtr renderBigHorn() {
    // An air horn: three low saw notes that swell in as the air builds and droop a little as it runs out.
    const float seconds = 1.2f;
    const float hz[] = {185, 233, 277};
    Buffer b = silence(seconds);
    for (float f : hz) {
        Buffer n = sweep(Wave::Saw, f, f * 0.97f, seconds, 0.45f);
        mixInto(b, n);
    }
    filter(b, Biquad(Biquad::Type::LowPass, 1500, 1.1f));
    filter(b, Biquad(Biquad::Type::Peak, 600, 1.0f, defaultSampleRate, 5));
    Adsr{0.08f, 0.1f, 0.9f, 0.25f}.apply(b, seconds - 0.25f);
    saturate(b, 1.8f);
    normalize(b, 0.85f);
    return toClip("horn_big", b);
}

AudioClipPtr renderHit(int variant) {
    const float seconds = 0.45f;
    const auto seed = static_cast<uint32_t>(710 + variant);
    Buffer knock = noise(seconds, seed, 1);
    lowPass(knock, 1400 + 300 * variant);
    decayEnvelope(knock, 0.05f);
    Buffer thump = sweep(Wave::Sine, 120 + 15 * variant, 50, 0.3f, 1);
    decayEnvelope(thump, 0.08f);
    // A panel rings after the knock: a few inharmonic partials.
    Buffer ring = silence(seconds);
    const float partials[] = {430, 1130, 1720};
    for (int i = 0; i < 3; ++i)
        mixInto(ring, tone(Wave::Sine, partials[i] * (1 + 0.07f * variant), seconds, 0.3f / (i + 1)));
    decayEnvelope(ring, 0.12f);
    Buffer b = knock;
    mixInto(b, thump, 1.1f);
    mixInto(b, ring, 0.7f);
    saturate(b, 1.6f);
    fadeIn(b, 0.001f);
    fadeOut(b, 0.05f);
    normalize(b, 0.85f);
    return toClip("hit_" + std::to_string(variant), b);
}

AudioClipPtr renderMuzzle(int variant) {
    // Two or three quick pops of unburnt fuel in the exhaust.
    const float seconds = 0.35f;
    Buffer b = silence(seconds);
    const int pops = 2 + variant % 2;
    for (int p = 0; p < pops; ++p) {
        Buffer pop = noise(0.08f, static_cast<uint32_t>(820 + variant * 5 + p), 1);
        lowPass(pop, 900);
        mixInto(pop, sweep(Wave::Sine, 160, 60, 0.08f, 0.8f));
        decayEnvelope(pop, 0.018f);
        mixInto(b, pop, 1.0f - 0.25f * p, 0.07f * p + 0.01f * variant);
    }
    saturate(b, 2.2f);
    normalize(b, 0.8f);
    return toClip("muzzle_" + std::to_string(variant), b);
}

AudioClipPtr renderWhoosh(int variant) {
    const float seconds = 0.55f + 0.1f * variant;
    Buffer b = noise(seconds, static_cast<uint32_t>(404 + variant), 1);
    // A band of noise whose centre rises then falls as the car goes by (a Doppler sweep).
    const size_t block = samplesFor(0.005f);
    Biquad f(Biquad::Type::BandPass, 500, 1.5f);
    const float top = 2600.0f + 500.0f * variant;
    for (size_t start = 0; start < b.size(); start += block) {
        float t = static_cast<float>(start) / static_cast<float>(b.size());
        f.retune(Biquad(Biquad::Type::BandPass, 450 + top * std::sin(t * pi) * (1 - 0.4f * t), 1.5f));
        for (size_t i = start; i < std::min(b.size(), start + block); ++i) {
            float env = std::sin(static_cast<float>(i) / static_cast<float>(b.size()) * pi);
            b.samples[i] = f.process(b.samples[i]) * env * env;
        }
    }
    normalize(b, 0.75f);
    return toClip("whoosh_" + std::to_string(variant), b);
}

AudioClipPtr renderCrash(int variant) {
    const float seconds = 1.4f;
    const auto s = static_cast<uint32_t>(variant * 31);
    Buffer body = noise(seconds, 202 + s, 1);
    lowPass(body, 1800);
    decayEnvelope(body, 0.25f + 0.05f * variant);
    Buffer thump = sweep(Wave::Sine, 140, 38, 0.5f, 1);
    decayEnvelope(thump, 0.15f);
    Buffer glass = noise(seconds - 0.03f, 303 + s, 0.6f);  // starts 30 ms after the impact
    filter(glass, Biquad(Biquad::Type::BandPass, 5200, 2.5f));
    for (size_t i = 0; i < glass.size(); ++i) {
        float t = static_cast<float>(i) / glass.sampleRate;
        float bursts = 0.5f + 0.5f * waveAt(Wave::Sine, (9.0 + 2 * variant) * t);
        glass.samples[i] *= bursts * std::exp(-t / 0.45f);
    }
    Buffer metal = tone(Wave::Triangle, 613.0f + 40 * variant, seconds, 0.25f);
    mixInto(metal, tone(Wave::Triangle, 947, seconds, 0.2f));
    decayEnvelope(metal, 0.3f);
    Buffer b = body;
    mixInto(b, thump, 1.2f);
    mixInto(b, glass, 0.8f, 0.03f);
    mixInto(b, metal, 0.6f);
    saturate(b, 2.0f);
    fadeOut(b, 0.2f);
    normalize(b, 0.95f);
    return toClip("crash_" + std::to_string(variant), b);
}

AudioClipPtr renderBrakeSqueal() {
    // A disc squeal is a thin, slightly wavering tone with a couple of harmonics and some hiss.
    const float seconds = 1;
    Buffer b = silence(seconds + 0.1f);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / b.sampleRate;
        double hz = 2750 + 60 * std::sin(2 * std::numbers::pi * 5 * t);
        phase += hz / b.sampleRate;
        b.samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * phase) +
                                          0.15 * std::sin(4 * std::numbers::pi * phase));
    }
    Buffer hiss = sweptNoise(seconds + 0.1f, 919, 3000, 3400, 4);
    mixInto(b, hiss, 0.4f);
    makeSeamlessLoop(b, 0.1f);
    normalize(b, 0.5f);
    return toClip("brake_squeal", b);
}

AudioClipPtr renderNitroStart() {
    // A valve opening: a hiss that rises fast with a low thump under it.
    Buffer b = sweptNoise(0.6f, 515, 400, 4000, 1.2f);
    Adsr{0.02f, 0.25f, 0.4f, 0.3f}.apply(b, 0.3f);
    Buffer thump = sweep(Wave::Sine, 110, 45, 0.35f, 1);
    decayEnvelope(thump, 0.1f);
    mixInto(b, thump, 0.9f);
    normalize(b, 0.8f);
    return toClip("nitro_start", b);
}

AudioClipPtr renderNitroLoop() {
    // A jet's roar: deep rumble and a bright rushing hiss, with a slow flutter.
    const float seconds = 1;
    Buffer rumble = noise(seconds + 0.15f, 516, 1);
    lowPass(rumble, 260);
    lowPass(rumble, 260);
    Buffer hiss = noise(seconds + 0.15f, 517, 0.5f);
    filter(hiss, Biquad(Biquad::Type::BandPass, 2400, 0.7f));
    Buffer b = rumble;
    applyGain(b, 3);
    mixInto(b, hiss);
    for (size_t i = 0; i < b.size(); ++i)
        b.samples[i] *= 0.85f + 0.15f * waveAt(Wave::Sine, 8.0 * static_cast<double>(i) / b.sampleRate);
    makeSeamlessLoop(b, 0.15f);
    normalize(b, 0.35f);  // under the engine: the roar colours it rather than drowning it
    return toClip("nitro_loop", b);
}

AudioClipPtr renderNitroEnd() {
    Buffer b = sweptNoise(0.7f, 518, 2500, 300, 1.0f);
    decayEnvelope(b, 0.22f);
    fadeIn(b, 0.01f);
    normalize(b, 0.6f);
    return toClip("nitro_end", b);
}

AudioClipPtr renderCoinCounting(float seconds, const char* name) {
    // Coins ticking up: bright ticks that come faster, rise a little in pitch, and end on a ring.
    Buffer b = silence(seconds + 0.4f);
    float t = 0;
    int i = 0;
    while (t < seconds) {
        float progress = t / seconds;
        float hz = 1900 * std::pow(2.0f, progress * 0.4f) * (i % 2 ? 1.0f : 1.12f);
        Buffer tick = tone(Wave::Sine, hz, 0.07f, 0.6f);
        mixInto(tick, tone(Wave::Sine, hz * 1.5f, 0.07f, 0.3f));
        decayEnvelope(tick, 0.02f);
        fadeIn(tick, 0.001f);
        mixInto(b, tick, 0.7f, t);
        t += 0.075f - 0.03f * progress;
        ++i;
    }
    Buffer ring = tone(Wave::Sine, 2637, 0.4f, 0.5f);  // E7: the till's ring when the count stops
    mixInto(ring, tone(Wave::Sine, 3951, 0.4f, 0.25f));
    decayEnvelope(ring, 0.12f);
    fadeIn(ring, 0.002f);
    mixInto(b, ring, 0.9f, seconds);
    normalize(b, 0.7f);
    return toClip(name, b);
}

}  // namespace ks::sounds
