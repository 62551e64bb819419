/*
 * Builds sounds as mono buffers of float samples. Generators create a buffer, envelopes, filters
 * and gains change it in place, mixInto() layers buffers, and toClip() turns the result into a
 * clip. Durations become sample counts through samplesFor(), so lengths agree across functions.
 * Filters remember earlier samples, so a signal must pass through one filter object in order.
 */
#include "content/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ks::synth {

namespace {
constexpr double twoPi = 2 * std::numbers::pi;
}

size_t samplesFor(float seconds, int sampleRate) {
    // Rounding matters: 0.7f is slightly below 0.7, so at 44100 Hz the product is just under 30870
    // and truncation would lose a sample. Zero and negative times give 0.
    return seconds > 0 ? static_cast<size_t>(std::lround(static_cast<double>(seconds) * sampleRate)) : 0;
}

float waveAt(Wave w, double phase) {
    // Phase counts cycles, not radians. Taking the floor also wraps negative phases: -0.25 becomes
    // 0.75.
    phase -= std::floor(phase);
    switch (w) {
        case Wave::Sine:
            return static_cast<float>(std::sin(twoPi * phase));
        case Wave::Square:
            return phase < 0.5 ? 1.0f : -1.0f;
        case Wave::Saw:
            return static_cast<float>(2 * phase - 1);
        case Wave::Triangle:
            return static_cast<float>(phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
    }
    return 0;
}

Buffer silence(float seconds, int sampleRate) {
    Buffer b;
    b.sampleRate = sampleRate;
    b.samples.assign(samplesFor(seconds, sampleRate), 0.0f);
    return b;
}

Buffer tone(Wave w, float hz, float seconds, float amplitude, int sampleRate) {
    Buffer b = silence(seconds, sampleRate);
    for (size_t i = 0; i < b.size(); ++i)
        b.samples[i] = amplitude * waveAt(w, static_cast<double>(hz) * static_cast<double>(i) / sampleRate);
    return b;
}

Buffer sweep(Wave w, float hz0, float hz1, float seconds, float amplitude, int sampleRate) {
    Buffer b = silence(seconds, sampleRate);
    double phase = 0;
    double n = static_cast<double>(std::max<size_t>(1, b.size()));
    for (size_t i = 0; i < b.size(); ++i) {
        b.samples[i] = amplitude * waveAt(w, phase);
        // Pitch moves by equal ratios, so 400 to 100 Hz passes 200 Hz halfway. Both frequencies
        // must be above zero.
        double hz = hz0 * std::pow(static_cast<double>(hz1) / hz0, static_cast<double>(i) / n);
        // Adding up the phase keeps the wave continuous while its frequency changes.
        phase += hz / sampleRate;
    }
    return b;
}

float Noise::next() {
    // The state must not be zero: shifts and xors would keep it there, and every draw would be -1.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ / 4294967295.0 * 2.0 - 1.0);
}

Buffer noise(float seconds, uint32_t seed, float amplitude, int sampleRate) {
    Buffer b = silence(seconds, sampleRate);
    Noise n(seed);
    for (float& s : b.samples) s = amplitude * n.next();
    return b;
}

float Adsr::at(float t, float gate) const {
    auto held = [this](float x) {
        if (x < attack) return attack > 0 ? x / attack : 1.0f;
        x -= attack;
        if (x < decay) return 1 - (1 - sustain) * (decay > 0 ? x / decay : 1.0f);
        return sustain;
    };
    if (t < 0) return 0;
    if (t < gate) return held(t);
    // Release starts from the level reached at the gate, so a note let go during its attack does
    // not jump. Let go at 0.5 with a 0.2 s release, it is at 0.25 after 0.1 s.
    float level = held(gate);
    float r = t - gate;
    return r < release && release > 0 ? level * (1 - r / release) : 0.0f;
}

void Adsr::apply(Buffer& b, float gate) const {
    for (size_t i = 0; i < b.size(); ++i) b.samples[i] *= at(static_cast<float>(i) / b.sampleRate, gate);
}

void decayEnvelope(Buffer& b, float tau) {
    // tau is the time in seconds to fall to 37 %, and must be above zero.
    for (size_t i = 0; i < b.size(); ++i)
        b.samples[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / b.sampleRate / tau));
}

OnePoleLowPass::OnePoleLowPass(float hz, int sampleRate)
    : a_(static_cast<float>(1 - std::exp(-twoPi * std::max(1.0f, hz) / sampleRate))) {}

float OnePoleLowPass::process(float x) {
    y_ += a_ * (x - y_);
    return y_;
}

OnePoleHighPass::OnePoleHighPass(float hz, int sampleRate) : low_(hz, sampleRate) {}

float OnePoleHighPass::process(float x) { return x - low_.process(x); }

Biquad::Biquad(Type type, float hz, float q, int sampleRate, float gainDb) {
    // Stays below half the sample rate, where the sine, and with it alpha, would reach zero.
    double w0 = twoPi * std::clamp(static_cast<double>(hz), 1.0, sampleRate * 0.49) / sampleRate;
    double cw = std::cos(w0), sw = std::sin(w0);
    double alpha = sw / (2 * std::max(0.01f, q));
    // Used by Peak alone. The centre gain is A squared, hence 40 and not 20: 6 dB gives A of about
    // 1.41 and a gain of about 2.
    double A = std::pow(10.0, gainDb / 40.0);
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
        case Type::LowPass:
            b0 = (1 - cw) / 2;
            b1 = 1 - cw;
            b2 = (1 - cw) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cw;
            a2 = 1 - alpha;
            break;
        case Type::HighPass:
            b0 = (1 + cw) / 2;
            b1 = -(1 + cw);
            b2 = (1 + cw) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cw;
            a2 = 1 - alpha;
            break;
        case Type::BandPass:
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            a0 = 1 + alpha;
            a1 = -2 * cw;
            a2 = 1 - alpha;
            break;
        case Type::Peak:
            b0 = 1 + alpha * A;
            b1 = -2 * cw;
            b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;
            a1 = -2 * cw;
            a2 = 1 - alpha / A;
            break;
    }
    // Dividing by a0 here lets process() leave it out.
    b0_ = static_cast<float>(b0 / a0);
    b1_ = static_cast<float>(b1 / a0);
    b2_ = static_cast<float>(b2 / a0);
    a1_ = static_cast<float>(a1 / a0);
    a2_ = static_cast<float>(a2 / a0);
}

float Biquad::process(float x) {
    float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older value is saved before the newer one overwrites it.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

void lowPass(Buffer& b, float hz) {
    OnePoleLowPass f(hz, b.sampleRate);
    for (float& s : b.samples) s = f.process(s);
}

void highPass(Buffer& b, float hz) {
    OnePoleHighPass f(hz, b.sampleRate);
    for (float& s : b.samples) s = f.process(s);
}

// The filter is taken by value, so the caller's copy keeps its own history.
void filter(Buffer& b, Biquad f) {
    for (float& s : b.samples) s = f.process(s);
}

void mixInto(Buffer& dst, const Buffer& src, float gain, float atSeconds, bool wrap) {
    size_t at = samplesFor(atSeconds, dst.sampleRate);
    if (wrap && !dst.samples.empty()) {
        // What runs past the end lands at the start and the length stays fixed: in a 100-sample
        // loop, sample 10 of a sound placed at 90 goes to 0.
        for (size_t i = 0; i < src.size(); ++i) dst.samples[(at + i) % dst.size()] += gain * src.samples[i];
        return;
    }
    // Without wrap, or with an empty dst, the buffer grows to fit. Nothing is resampled, so both
    // buffers need the same rate.
    if (dst.size() < at + src.size()) dst.samples.resize(at + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst.samples[at + i] += gain * src.samples[i];
}

void applyGain(Buffer& b, float gain) {
    for (float& s : b.samples) s *= gain;
}

float peak(const Buffer& b) {
    float p = 0;
    for (float s : b.samples) p = std::max(p, std::fabs(s));
    return p;
}

float rms(const Buffer& b) {
    if (b.samples.empty()) return 0;
    double sum = 0;
    for (float s : b.samples) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(b.size())));
}

void normalize(Buffer& b, float target) {
    float p = peak(b);
    // Silence is left as it is, which avoids dividing by zero.
    if (p > 1e-9f) applyGain(b, target / p);
}

void fadeIn(Buffer& b, float seconds) {
    size_t n = std::min(b.size(), samplesFor(seconds, b.sampleRate));
    for (size_t i = 0; i < n; ++i) b.samples[i] *= static_cast<float>(i) / static_cast<float>(n);
}

void fadeOut(Buffer& b, float seconds) {
    size_t n = std::min(b.size(), samplesFor(seconds, b.sampleRate));
    for (size_t i = 0; i < n; ++i)
        b.samples[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

void makeSeamlessLoop(Buffer& b, float seconds) {
    // At most half the buffer, so the head and the tail being blended never overlap.
    size_t n = std::min(b.size() / 2, samplesFor(seconds, b.sampleRate));
    if (n == 0) return;
    size_t keep = b.size() - n;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n);
        // Equal-power blend: the loop's seam keeps its loudness.
        float in = std::sin(t * static_cast<float>(std::numbers::pi) / 2);
        float out = std::cos(t * static_cast<float>(std::numbers::pi) / 2);
        // The first sample becomes the old one at keep, which used to follow the new last sample,
        // so the wrap continues the sound. The buffer ends up n samples shorter.
        b.samples[i] = b.samples[i] * in + b.samples[keep + i] * out;
    }
    b.samples.resize(keep);
}

void saturate(Buffer& b, float drive) {
    // Dividing by this keeps an input of 1 at 1 while quieter samples rise: with drive 2, 0.5
    // becomes about 0.79.
    float norm = std::tanh(std::max(0.01f, drive));
    for (float& s : b.samples) s = std::tanh(s * drive) / norm;
}

AudioClipPtr toClip(std::string name, const Buffer& b) {
    return AudioClip::fromFloat(std::move(name), b.samples, 1, b.sampleRate);
}

}  // namespace ks::synth
