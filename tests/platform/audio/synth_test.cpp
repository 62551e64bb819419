/*
 * Checks the sound-making building blocks with exact values where the maths is simple and with
 * loudness measures elsewhere. Generators return a Buffer of samples with its rate; filters,
 * mixing, looping and normalising then change that buffer in place. The tests compare the samples
 * directly or judge them by rms and peak.
 */
#include "content/synth/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ks {
namespace {

using namespace ks::synth;

TEST(SynthTest, NoiseIsDeterministicPerSeed) {
    Buffer a = noise(0.1f, 7), b = noise(0.1f, 7), c = noise(0.1f, 8);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NE(a.samples, c.samples);
    EXPECT_GT(rms(a), 0.4f);  // white noise in -1..1 has an rms near 0.577
    EXPECT_LE(peak(a), 1.0f);
}

TEST(SynthTest, OscillatorsHaveTheirShapes) {
    struct Case {
        Wave w;
        double phase;
        float expected;
    };
    // Phase counts cycles, and only its fraction matters: 1.25 on the triangle equals 0.25,
    // halfway up from -1 to 1, so 0. The saw climbs from -1 and reaches 2 * 0.75 - 1 = 0.5.
    const Case cases[] = {{Wave::Sine, 0.25, 1},   {Wave::Sine, 0.75, -1},   {Wave::Square, 0.1, 1},
                          {Wave::Square, 0.6, -1}, {Wave::Saw, 0.0, -1},     {Wave::Saw, 0.75, 0.5f},
                          {Wave::Triangle, 0, -1}, {Wave::Triangle, 0.5, 1}, {Wave::Triangle, 1.25, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(waveAt(c.w, c.phase), c.expected, 1e-6f) << int(c.w) << " at " << c.phase;
    Buffer t = tone(Wave::Sine, 100, 1.0f, 0.5f, 8000);
    EXPECT_EQ(t.size(), 8000u);
    EXPECT_NEAR(rms(t), 0.5f / std::sqrt(2.0f), 1e-3f);
}

TEST(SynthTest, EnvelopeRisesDecaysHoldsAndReleases) {
    // Attack 0.1 s, decay 0.2 s, sustain level 0.5, release 0.4 s. The second argument of at() is
    // how long the note is held. Held for 1 s, it is halfway through the decay at 0.2 s (0.75) and
    // halfway through the release at 1.2 s (0.25).
    Adsr env{0.1f, 0.2f, 0.5f, 0.4f};
    struct Case {
        float t, expected;
    };
    const Case cases[] = {{0, 0},       {0.05f, 0.5f}, {0.1f, 1},     {0.2f, 0.75f}, {0.3f, 0.5f},
                          {0.9f, 0.5f}, {1.0f, 0.5f},  {1.2f, 0.25f}, {1.4f, 0},     {2.0f, 0}};
    for (const Case& c : cases) EXPECT_NEAR(env.at(c.t, 1.0f), c.expected, 1e-5f) << "at " << c.t << " s";
    // Released during the attack: the release starts from the level reached.
    EXPECT_NEAR(env.at(0.25f, 0.05f), 0.5f * (1 - 0.2f / 0.4f), 1e-5f);
}

TEST(SynthTest, FiltersPassTheirBandAndStopTheOther) {
    const float low = 100, high = 8000;
    struct Case {
        const char* name;
        void (*apply)(Buffer&);
        bool passesLow;
    };
    const Case cases[] = {
        {"one-pole low-pass", [](Buffer& b) { lowPass(b, 500); }, true},
        {"one-pole high-pass", [](Buffer& b) { highPass(b, 2000); }, false},
        {"biquad low-pass", [](Buffer& b) { filter(b, Biquad(Biquad::Type::LowPass, 500)); }, true},
        {"biquad high-pass", [](Buffer& b) { filter(b, Biquad(Biquad::Type::HighPass, 2000)); }, false},
    };
    for (const Case& c : cases) {
        Buffer lo = tone(Wave::Sine, low, 0.5f), hi = tone(Wave::Sine, high, 0.5f);
        // One reference serves both tones, since they are made with the same amplitude.
        float before = rms(lo);
        c.apply(lo);
        c.apply(hi);
        float kept = c.passesLow ? rms(lo) : rms(hi), cut = c.passesLow ? rms(hi) : rms(lo);
        EXPECT_GT(kept, 0.6f * before) << c.name;
        EXPECT_LT(cut, 0.25f * before) << c.name;
    }
    Buffer mid = tone(Wave::Sine, 1000, 0.5f), far = tone(Wave::Sine, 9000, 0.5f);
    filter(mid, Biquad(Biquad::Type::BandPass, 1000, 2));
    filter(far, Biquad(Biquad::Type::BandPass, 1000, 2));
    EXPECT_GT(rms(mid), 4 * rms(far)) << "band-pass";
}

TEST(SynthTest, MixingGrowsOrWrapsAndSeamlessLoopsDropTheirTail) {
    Buffer dst = silence(1.0f, 10);
    Buffer src;
    src.sampleRate = 10;
    src.samples = {1, 1, 1, 1};
    // At 10 samples a second, 0.8 s is index 8. With wrapping on, the four samples land on 8, 9, 0
    // and 1 and the length stays 10.
    mixInto(dst, src, 0.5f, 0.8f, true);
    EXPECT_EQ(dst.size(), 10u);
    EXPECT_EQ(dst.samples, (std::vector<float>{0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f}));
    // Without wrapping the buffer grows: indexes 9 to 12 make 13 samples. Index 9 already held
    // 0.5, so adding 1 gives 1.5.
    mixInto(dst, src, 1, 0.9f);
    EXPECT_EQ(dst.size(), 13u);
    EXPECT_FLOAT_EQ(dst.samples[9], 1.5f);

    // 1.1 s at 100 Hz is 110 samples; the 0.1 s tail is taken off, leaving a loop of 100.
    Buffer loop = tone(Wave::Saw, 3, 1.1f, 1, 100);
    makeSeamlessLoop(loop, 0.1f);
    EXPECT_EQ(loop.size(), 100u);
    normalize(loop, 0.5f);
    EXPECT_NEAR(peak(loop), 0.5f, 1e-6f);
}

}  // namespace
}  // namespace ks
