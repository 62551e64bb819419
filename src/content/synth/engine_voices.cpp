#include "content/synth/engine_voices.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "content/synth/synth.h"

namespace ks::sounds {

using namespace ks::synth;

namespace {

// An engine is heard as its firing note and the harmonics the exhaust lets through, plus the rasp of each
// combustion. Every partial is a whole number of hertz, so one second of it loops exactly; the character
// comes from which harmonics are strong (formants of the exhaust), the sub-harmonics of uneven cylinders,
// and how much combustion noise rides on each firing.
struct EngineVoice {
    const char* what;
    int firingHz;          // the note at idle (pitch 1)
    int harmonics;         // partials above the firing note
    float rolloff;         // each harmonic is this much weaker than the last
    float oddBoost;        // extra weight of odd harmonics (a hollow, raspy sound above 0)
    float formantHz[2];    // exhaust resonances
    float formantGain[2];  // their boost
    float subLevel;        // half-firing-rate partial: the burble of an uneven engine
    float noiseLevel;      // combustion rasp, pulsed at the firing rate
    float noiseHz;         // centre of the rasp's band
    float clatter;         // sharp clicks per firing (diesel)
    float whineHz;         // a turbo or gear whine, 0 for none
    float drive;           // saturation
    uint32_t seed;
};

constexpr EngineVoice voices[engineVariants] = {
    // A small hatchback: thin and buzzy, its nasal resonance high, little bass.
    {"small car", 52, 40, 0.86f, 0.0f, {950, 2100}, {2.2f, 1.2f}, 0.12f, 0.10f, 1800, 0.0f, 0, 1.4f, 101},
    // A sports car: hollow odd-harmonic rasp and a burbling sub-note.
    {"sports car", 40, 50, 0.9f, 0.8f, {420, 1500}, {2.6f, 1.8f}, 0.45f, 0.22f, 900, 0.0f, 0, 2.4f, 102},
    // A truck: a deep diesel note, clatter on every firing and a turbo's whistle.
    {"truck", 26, 45, 0.9f, 0.3f, {180, 700}, {2.4f, 1.4f}, 0.3f, 0.12f, 500, 0.55f, 2900, 2.0f, 103},
    // A V12: high and smooth, many even harmonics that sing together, almost no rasp.
    {"V12", 74, 36, 0.84f, -0.3f, {1150, 2600}, {2.0f, 1.6f}, 0.0f, 0.04f, 2400, 0.0f, 0, 1.3f, 104},
};

float formantGain(const EngineVoice& v, float hz) {
    float g = 1;
    for (int f = 0; f < 2; ++f) {
        float d = std::log2(hz / v.formantHz[f]);  // octaves away from the resonance
        g += (v.formantGain[f] - 1) * std::exp(-d * d * 4);
    }
    return g;
}

}  // namespace

AudioClipPtr renderEngineLoop(int engineSoundID) {
    const int id = std::clamp(engineSoundID, 0, engineVariants - 1);
    const EngineVoice& v = voices[id];
    const int rate = defaultSampleRate;
    const size_t n = samplesFor(1, rate);
    Buffer b = silence(1);
    std::vector<double> amp, hz;
    // The firing note leads: it is always the loudest partial of the low end, so the ear (and a
    // spectrum) hears the revs climb.
    amp.push_back(1.0);
    hz.push_back(v.firingHz);
    for (int h = 2; h <= v.harmonics + 1; ++h) {
        double a = 0.55 * std::pow(v.rolloff, h - 2);
        if (h % 2 == 1) a *= 1 + v.oddBoost;
        a *= formantGain(v, static_cast<float>(h * v.firingHz));
        if (h * v.firingHz > 9000) break;
        amp.push_back(std::min(a, 0.8));
        hz.push_back(h * v.firingHz);
    }
    if (v.subLevel > 0 && v.firingHz % 2 == 0) {
        amp.push_back(v.subLevel);
        hz.push_back(v.firingHz / 2);
        amp.push_back(v.subLevel * 0.5);
        hz.push_back(v.firingHz * 3 / 2);
    }
    // Fixed phases from the voice's seed: the same engine on every run.
    Noise phaseNoise(v.seed);
    std::vector<double> phase(amp.size());
    for (double& p : phase) p = 0.5 + 0.5 * phaseNoise.next();
    for (size_t k = 0; k < amp.size(); ++k) {
        const double w = 2 * std::numbers::pi * hz[k] / rate;
        for (size_t i = 0; i < n; ++i)
            b.samples[i] += static_cast<float>(
                amp[k] * std::sin(w * static_cast<double>(i) + 2 * std::numbers::pi * phase[k]));
    }
    // Combustion rasp: band-limited noise that swells on each firing. Rendered over two seconds so the filter
    // has settled, and the second one kept: its pulses are whole periods, and the noise seam is cross-faded.
    Buffer rasp = noise(1.1f, v.seed + 7, 1);
    filter(rasp, Biquad(Biquad::Type::BandPass, v.noiseHz, 0.9f));
    for (size_t i = 0; i < rasp.size(); ++i) {
        double cycle = std::fmod(static_cast<double>(i) * v.firingHz / rate, 1.0);
        rasp.samples[i] *= static_cast<float>(std::exp(-cycle * 6));
    }
    makeSeamlessLoop(rasp, 0.1f);
    mixInto(b, rasp, v.noiseLevel * 4);
    if (v.clatter > 0) {
        Buffer clicks = noise(1.1f, v.seed + 11, 1);
        highPass(clicks, 2200);
        for (size_t i = 0; i < clicks.size(); ++i) {
            double cycle = std::fmod(static_cast<double>(i) * v.firingHz / rate, 1.0);
            clicks.samples[i] *= static_cast<float>(std::exp(-cycle * 40));
        }
        makeSeamlessLoop(clicks, 0.1f);
        mixInto(b, clicks, v.clatter);
    }
    if (v.whineHz > 0) mixInto(b, tone(Wave::Sine, v.whineHz, 1, 0.05f));
    normalize(b, 1.0f);
    saturate(b, v.drive);
    // Leaves room over the engine for crashes, horns and music before the master limiter has to act.
    normalize(b, 0.5f);
    return toClip("engine_" + std::to_string(id), b);
}

AudioClipPtr engineLoop(int engineSoundID) {
    static AudioClipPtr clips[engineVariants];
    const int id = std::clamp(engineSoundID, 0, engineVariants - 1);
    // A loop of exactly one second (its partials are whole cycles of it), rendered once someone listens.
    if (!clips[id])
        clips[id] =
            AudioClip::deferred("engine_" + std::to_string(id), 1, defaultSampleRate,
                                samplesFor(1, defaultSampleRate), [id] { return renderEngineLoop(id); });
    return clips[id];
}

float engineFiringHz(int engineSoundID) {
    return static_cast<float>(voices[std::clamp(engineSoundID, 0, engineVariants - 1)].firingHz);
}

}  // namespace ks::sounds
