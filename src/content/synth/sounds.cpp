#include "content/synth/sounds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/synth/synth.h"
#include "platform/audio/audio_clips.h"

namespace ks::sounds {

using namespace ks::synth;

namespace {

AudioClipPtr renderUiClick() {
    Buffer b = tone(Wave::Sine, 1400, 0.05f, 0.6f);
    Buffer n = noise(0.05f, 17, 0.5f);
    highPass(n, 3000);
    mixInto(b, n);
    decayEnvelope(b, 0.008f);
    fadeIn(b, 0.001f);
    normalize(b, 0.8f);
    return toClip("ui_click", b);
}

struct EngineVoice {
    int baseHz;  // whole hertz, like every partial below, so one second loops exactly
    float sawLevel, squareLevel, subLevel;
    int throbHz;  // cylinder firing
    float cutoffHz, drive;
    uint32_t seed;
};

// Smooth four, sporty six, high-revving four, rough V8.
constexpr EngineVoice engineVoices[4] = {
    {55, 0.5f, 0.2f, 0.35f, 22, 900, 1.6f, 101},
    {62, 0.45f, 0.3f, 0.25f, 31, 1200, 1.9f, 102},
    {74, 0.55f, 0.15f, 0.2f, 37, 1600, 1.5f, 103},
    {43, 0.45f, 0.35f, 0.45f, 17, 700, 2.4f, 104},
};

AudioClipPtr renderEngine(int variant, std::string name) {
    // Rendered for two seconds and cut to the second one, the filters have settled and the loop's end meets
    // its start exactly.
    const EngineVoice& v = engineVoices[variant];
    const float seconds = 1;
    Buffer b = tone(Wave::Saw, static_cast<float>(v.baseHz), 2 * seconds, v.sawLevel);
    mixInto(b, tone(Wave::Square, static_cast<float>(2 * v.baseHz), 2 * seconds, v.squareLevel));
    mixInto(b, tone(Wave::Sine, static_cast<float>(v.baseHz / 2), 2 * seconds, v.subLevel));
    lowPass(b, v.cutoffHz);
    for (size_t i = 0; i < b.size(); ++i) {
        float t = static_cast<float>(i) / b.sampleRate;
        b.samples[i] *= 0.75f + 0.25f * waveAt(Wave::Sine, v.throbHz * static_cast<double>(t));
    }
    b.samples.erase(b.samples.begin(), b.samples.begin() + static_cast<std::ptrdiff_t>(samplesFor(seconds)));
    // A breath of intake noise, looped by cross-fading its tail into its head.
    Buffer n = noise(seconds + 0.1f, v.seed, 0.15f);
    filter(n, Biquad(Biquad::Type::BandPass, v.cutoffHz * 0.45f, 0.8f));
    makeSeamlessLoop(n, 0.1f);
    mixInto(b, n);
    saturate(b, v.drive);
    normalize(b, 0.7f);
    return toClip(std::move(name), b);
}

AudioClipPtr renderHorn() {
    const float seconds = 0.7f;
    Buffer b = tone(Wave::Square, 392, seconds, 0.5f);  // G4 and B4: the major third of a car horn
    mixInto(b, tone(Wave::Square, 494, seconds, 0.5f));
    filter(b, Biquad(Biquad::Type::LowPass, 2200, 0.9f));
    filter(b, Biquad(Biquad::Type::Peak, 1200, 1.2f, defaultSampleRate, 6));
    Adsr{0.01f, 0.05f, 0.85f, 0.12f}.apply(b, seconds - 0.12f);
    normalize(b, 0.8f);
    return toClip("horn", b);
}

AudioClipPtr renderCrash() {
    const float seconds = 1.3f;
    Buffer body = noise(seconds, 202, 1);
    lowPass(body, 1800);
    decayEnvelope(body, 0.25f);
    Buffer thump = sweep(Wave::Sine, 140, 38, 0.5f, 1);
    decayEnvelope(thump, 0.15f);
    Buffer glass = noise(seconds - 0.03f, 303, 0.6f);  // starts 30 ms after the impact
    filter(glass, Biquad(Biquad::Type::BandPass, 5200, 2.5f));
    // Glass falls in bursts after the impact.
    for (size_t i = 0; i < glass.size(); ++i) {
        float t = static_cast<float>(i) / glass.sampleRate;
        float bursts = 0.5f + 0.5f * waveAt(Wave::Sine, 9.0 * t);
        glass.samples[i] *= bursts * std::exp(-t / 0.45f);
    }
    Buffer metal = tone(Wave::Triangle, 613, seconds, 0.25f);
    mixInto(metal, tone(Wave::Triangle, 947, seconds, 0.2f));
    decayEnvelope(metal, 0.3f);
    Buffer b = body;
    mixInto(b, thump, 1.2f);
    mixInto(b, glass, 0.8f, 0.03f);
    mixInto(b, metal, 0.6f);
    saturate(b, 2.0f);
    fadeOut(b, 0.2f);
    normalize(b, 0.9f);
    return toClip("crash", b);
}

AudioClipPtr renderWhoosh() {
    const float seconds = 0.6f;
    Buffer b = noise(seconds, 404, 1);
    // A band of noise whose centre rises then falls as the car goes by, re-tuned every 5 ms.
    const size_t block = samplesFor(0.005f);
    Biquad f(Biquad::Type::BandPass, 500, 1.5f);
    for (size_t start = 0; start < b.size(); start += block) {
        float t = static_cast<float>(start) / static_cast<float>(b.size());
        float hz = 500 + 2500 * std::sin(t * 3.14159265f);
        f.retune(Biquad(Biquad::Type::BandPass, hz, 1.5f));
        for (size_t i = start; i < std::min(b.size(), start + block); ++i) {
            float env = std::sin(static_cast<float>(i) / static_cast<float>(b.size()) * 3.14159265f);
            b.samples[i] = f.process(b.samples[i]) * env * env;
        }
    }
    normalize(b, 0.7f);
    return toClip("whoosh", b);
}

AudioClipPtr renderSkid() {
    // A squeal is a narrow band of noise whose pitch wobbles as the tyre grips and slips.
    const float seconds = 1;
    Buffer b = noise(seconds + 0.1f, 606, 1);
    const size_t block = samplesFor(0.005f);
    Biquad f(Biquad::Type::BandPass, 1400, 12);
    for (size_t start = 0; start < b.size(); start += block) {
        float t = static_cast<float>(start) / b.sampleRate;
        f.retune(Biquad(Biquad::Type::BandPass, 1400 + 180 * waveAt(Wave::Sine, 3.0 * t), 12));
        for (size_t i = start; i < std::min(b.size(), start + block); ++i)
            b.samples[i] = f.process(b.samples[i]);
    }
    Buffer rumble = noise(seconds + 0.1f, 607, 0.3f);
    lowPass(rumble, 300);
    mixInto(b, rumble);
    makeSeamlessLoop(b, 0.1f);
    normalize(b, 0.6f);
    return toClip("skid", b);
}

AudioClipPtr renderCoinTick() {
    Buffer b = tone(Wave::Sine, 1975, 0.09f, 0.6f);  // B6 with a bell-like fifth above
    mixInto(b, tone(Wave::Sine, 2960, 0.09f, 0.35f));
    decayEnvelope(b, 0.025f);
    fadeIn(b, 0.001f);
    normalize(b, 0.6f);
    return toClip("coin_tick", b);
}

float noteHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

AudioClipPtr renderMusicLoop() {
    const float beat = 0.5f;  // 120 bpm
    const int bars = 4;
    Buffer mixdown = silence(bars * 4 * beat);
    // A minor, F, C, G: one chord a bar; the root bass on every eighth, an arpeggio on sixteenths.
    const int roots[bars] = {57, 53, 48, 55};
    const int chords[bars][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    for (int bar = 0; bar < bars; ++bar) {
        float barStart = bar * 4 * beat;
        for (int e = 0; e < 8; ++e) {
            Buffer bass = tone(Wave::Saw, noteHz(roots[bar] - 24), beat / 2, 0.5f);
            lowPass(bass, 500);
            Adsr{0.005f, 0.08f, 0.6f, 0.05f}.apply(bass, beat / 2 - 0.05f);
            mixInto(mixdown, bass, 0.7f, barStart + e * beat / 2, true);
        }
        for (int s = 0; s < 16; ++s) {
            int note = chords[bar][s % 3] + 12 * ((s / 3) % 2);
            Buffer lead = tone(Wave::Triangle, noteHz(note), 0.3f, 0.3f);
            decayEnvelope(lead, 0.09f);
            fadeIn(lead, 0.003f);
            mixInto(mixdown, lead, 0.6f, barStart + s * beat / 4, true);
        }
        for (int b = 0; b < 4; ++b) {
            float at = barStart + b * beat;
            Buffer kick = sweep(Wave::Sine, 150, 45, 0.25f, 1);
            decayEnvelope(kick, 0.07f);
            mixInto(mixdown, kick, 0.9f, at, true);
            if (b % 2 == 1) {
                Buffer snare = noise(0.2f, static_cast<uint32_t>(500 + bar * 4 + b), 0.7f);
                highPass(snare, 1500);
                mixInto(snare, tone(Wave::Triangle, 190, 0.2f, 0.4f));
                decayEnvelope(snare, 0.05f);
                mixInto(mixdown, snare, 0.6f, at, true);
            }
            for (int h = 0; h < 2; ++h) {
                Buffer hat = noise(0.05f, static_cast<uint32_t>(900 + bar * 8 + b * 2 + h), 0.4f);
                highPass(hat, 7000);
                decayEnvelope(hat, 0.012f);
                mixInto(mixdown, hat, 0.5f, at + h * beat / 2, true);
            }
        }
    }
    saturate(mixdown, 1.2f);
    normalize(mixdown, 0.75f);
    return toClip("music_loop", mixdown);
}

template <AudioClipPtr (*Render)()>
AudioClipPtr cached() {
    static AudioClipPtr clip = Render();
    return clip;
}

}  // namespace

AudioClipPtr uiClick() { return cached<renderUiClick>(); }
AudioClipPtr engineLoop(int variant) {
    static AudioClipPtr clips[engineVariants];
    int v = std::clamp(variant, 0, engineVariants - 1);
    if (!clips[v]) clips[v] = renderEngine(v, "engine_" + std::to_string(v));
    return clips[v];
}

void registerClips() {
    for (int v = 0; v < engineVariants; ++v)
        AudioClips::registerClip("Sounds/Car/engine_" + std::to_string(v), [v] { return engineLoop(v); });
    AudioClips::registerClip("Sounds/UI/click", uiClick);
    AudioClips::registerClip("Sounds/UI/coin_tick", coinTick);
    AudioClips::registerClip("Sounds/Effects/horn", horn);
    AudioClips::registerClip("Sounds/Effects/crash", crash);
    AudioClips::registerClip("Sounds/Effects/whoosh", whoosh);
    AudioClips::registerClip("Sounds/Effects/skid", skid);
    AudioClips::registerClip("Sounds/Music/menu_loop", musicLoop);
}
AudioClipPtr horn() { return cached<renderHorn>(); }
AudioClipPtr crash() { return cached<renderCrash>(); }
AudioClipPtr whoosh() { return cached<renderWhoosh>(); }
AudioClipPtr skid() { return cached<renderSkid>(); }
AudioClipPtr coinTick() { return cached<renderCoinTick>(); }
AudioClipPtr musicLoop() { return cached<renderMusicLoop>(); }

}  // namespace ks::sounds
