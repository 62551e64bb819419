#include "content/synth/interface_sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "content/synth/synth.h"

namespace ks::sounds {

using namespace ks::synth;

namespace {

float noteHz(int midi) { return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f); }

/// A struck bell-like note: the fundamental with a bright octave-and-fifth, ringing out over `tau`.
Buffer bell(float hz, float seconds, float tau) {
    Buffer b = tone(Wave::Sine, hz, seconds, 0.6f);
    mixInto(b, tone(Wave::Sine, hz * 2, seconds, 0.2f));
    mixInto(b, tone(Wave::Sine, hz * 3.01f, seconds, 0.12f));
    decayEnvelope(b, tau);
    fadeIn(b, 0.002f);
    return b;
}

/// A synth brass note for fanfares: a saw through a low-pass that opens at the attack.
Buffer brass(float hz, float seconds) {
    Buffer b = tone(Wave::Saw, hz, seconds, 0.4f);
    mixInto(b, tone(Wave::Saw, hz * 1.004f, seconds, 0.3f));
    filter(b, Biquad(Biquad::Type::LowPass, std::min(4000.0f, hz * 6), 1.0f));
    Adsr{0.02f, 0.1f, 0.7f, 0.15f}.apply(b, seconds - 0.15f);
    return b;
}

/// Notes in order, each `step` seconds after the last; the last note rings for `tail`.
Buffer melody(const std::vector<int>& notes, float step, float tail, bool brassy) {
    Buffer b = silence(step * static_cast<float>(notes.size()) + tail);
    for (size_t i = 0; i < notes.size(); ++i) {
        float len = i + 1 == notes.size() ? tail : step * 1.6f;
        Buffer n = brassy ? brass(noteHz(notes[i]), len) : bell(noteHz(notes[i]), len, len * 0.35f);
        mixInto(b, n, 0.8f, step * static_cast<float>(i));
    }
    return b;
}

Buffer chord(const std::vector<int>& notes, float seconds, bool brassy) {
    Buffer b = silence(seconds);
    for (int n : notes)
        mixInto(b, brassy ? brass(noteHz(n), seconds) : bell(noteHz(n), seconds, seconds * 0.4f), 0.6f);
    return b;
}

AudioClipPtr finish(Buffer b, const std::string& name, float level = 0.8f) {
    normalize(b, level);
    return toClip(name, b);
}

/// One voice of a crowd: a vowel (two formants) on a wandering pitch, swelling in and out.
void addCrowdVoice(Buffer& b, Noise& rng, float start, float length, float hz0, float hz1, float f1,
                   float f2) {
    Buffer v = silence(length);
    double phase = 0;
    const float vibrato = 4 + 2 * rng.next();
    for (size_t i = 0; i < v.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(v.size());
        float hz = hz0 + (hz1 - hz0) * t + 6 * std::sin(2 * std::numbers::pi_v<float> * vibrato * t * length);
        phase += hz / v.sampleRate;
        v.samples[i] = waveAt(Wave::Saw, phase);
    }
    Buffer a = v;
    filter(a, Biquad(Biquad::Type::BandPass, f1, 4));
    filter(v, Biquad(Biquad::Type::BandPass, f2, 5));
    mixInto(a, v, 0.6f);
    for (size_t i = 0; i < a.size(); ++i) a.samples[i] *= std::sin(std::numbers::pi_v<float> * i / a.size());
    mixInto(b, a, 0.5f + 0.2f * rng.next(), start);
}

}  // namespace

AudioClipPtr renderUiClick() {
    Buffer b = tone(Wave::Sine, 1400, 0.05f, 0.6f);
    Buffer n = noise(0.05f, 17, 0.5f);
    highPass(n, 3000);
    mixInto(b, n);
    decayEnvelope(b, 0.008f);
    fadeIn(b, 0.001f);
    return finish(b, "ui_click");
}

AudioClipPtr renderUiPopup() {
    // A soft rising pair of notes as a panel slides in.
    Buffer b = melody({76, 83}, 0.07f, 0.25f, false);
    return finish(b, "ui_popup", 0.6f);
}

AudioClipPtr renderUiPurchase() {
    // The till: a bright double ding over a shower of coins.
    Buffer b = melody({88, 91}, 0.09f, 0.5f, false);
    Noise rng(31);
    for (int i = 0; i < 9; ++i) {
        float hz = 3000 + 1500 * (0.5f + 0.5f * rng.next());
        Buffer coin = bell(hz, 0.12f, 0.03f);
        mixInto(b, coin, 0.35f, 0.05f + 0.04f * i + 0.015f * rng.next());
    }
    return finish(b, "ui_purchase");
}

AudioClipPtr renderUiSpray() {
    // A spray can: the rattle of its ball, then a pulsing hiss.
    Buffer b = silence(0.8f);
    for (int i = 0; i < 3; ++i) {
        Buffer rattle = noise(0.04f, static_cast<uint32_t>(41 + i), 1);
        filter(rattle, Biquad(Biquad::Type::BandPass, 2500, 3));
        decayEnvelope(rattle, 0.01f);
        mixInto(b, rattle, 0.6f, 0.06f * i);
    }
    Buffer hiss = noise(0.55f, 44, 1);
    highPass(hiss, 4500);
    Adsr{0.03f, 0.1f, 0.8f, 0.15f}.apply(hiss, 0.4f);
    mixInto(b, hiss, 0.5f, 0.22f);
    return finish(b, "ui_spray", 0.6f);
}

AudioClipPtr renderUiWrench() {
    // A ratchet: a run of sharp clicks, each with a metallic ring.
    Buffer b = silence(0.5f);
    for (int i = 0; i < 6; ++i) {
        Buffer click = noise(0.03f, static_cast<uint32_t>(51 + i), 1);
        filter(click, Biquad(Biquad::Type::BandPass, 3400, 2));
        mixInto(click, tone(Wave::Sine, 1850, 0.03f, 0.4f));
        decayEnvelope(click, 0.006f);
        mixInto(b, click, 0.7f, 0.055f * i);
    }
    return finish(b, "ui_wrench", 0.7f);
}

AudioClipPtr renderUiSticker() {
    // Peeled off its backing, then pressed on with a soft slap.
    Buffer peel = noise(0.18f, 61, 1);
    filter(peel, Biquad(Biquad::Type::BandPass, 1800, 1.5f));
    Adsr{0.05f, 0.05f, 0.6f, 0.05f}.apply(peel, 0.12f);
    Buffer slap = noise(0.08f, 62, 1);
    lowPass(slap, 800);
    decayEnvelope(slap, 0.015f);
    Buffer b = peel;
    mixInto(b, slap, 1.2f, 0.22f);
    return finish(b, "ui_sticker", 0.6f);
}

AudioClipPtr renderUiWin(int size) {
    static const char* names[] = {"ui_small_win", "ui_medium_win", "ui_big_win", "ui_car_win", "ui_tire_win"};
    size = std::clamp(size, 0, 4);
    Buffer b;
    switch (size) {
        case 0:  // a coin prize: a quick rising triad
            b = melody({72, 76, 79}, 0.08f, 0.35f, false);
            break;
        case 1:  // a bigger coin prize: up to the octave, ending on a chord
            b = melody({72, 76, 79, 84}, 0.08f, 0.2f, false);
            mixInto(b, chord({72, 76, 79, 84}, 0.6f, false), 0.7f, 0.32f);
            break;
        case 2:  // the top coin prize: a short brass fanfare
            b = melody({67, 72, 76, 79}, 0.11f, 0.25f, true);
            mixInto(b, chord({60, 67, 72, 76, 79}, 0.9f, true), 0.8f, 0.44f);
            break;
        case 3:  // a car: a long fanfare that climbs twice, with bells on top
            b = melody({67, 72, 76, 72, 76, 79}, 0.12f, 0.2f, true);
            mixInto(b, chord({60, 64, 67, 72, 76, 84}, 1.4f, true), 0.8f, 0.72f);
            mixInto(b, melody({84, 88, 91, 96}, 0.09f, 0.6f, false), 0.5f, 0.72f);
            break;
        default:  // rims: a bouncing figure (a wheel's roll) and a chord
            b = melody({69, 76, 73, 81, 76, 85}, 0.09f, 0.2f, false);
            mixInto(b, chord({69, 73, 76, 81}, 0.8f, true), 0.7f, 0.54f);
            break;
    }
    return finish(b, names[size]);
}

AudioClipPtr renderUiTicket(bool big) {
    // A paper flick, then one ding (a ticket) or a sparkle of dings (a stack of them).
    Buffer flick = noise(0.06f, 71, 1);
    filter(flick, Biquad(Biquad::Type::BandPass, 3000, 1.2f));
    decayEnvelope(flick, 0.012f);
    Buffer b = flick;
    if (big)
        mixInto(b, melody({84, 88, 91, 96}, 0.06f, 0.45f, false), 0.8f, 0.04f);
    else
        mixInto(b, melody({88}, 0.05f, 0.35f, false), 0.8f, 0.04f);
    return finish(b, big ? "ui_ticket_big" : "ui_ticket_small", 0.7f);
}

AudioClipPtr renderUiMiniGameTick() {
    // A wooden peg flicking past the pointer.
    Buffer b = tone(Wave::Triangle, 900, 0.04f, 0.6f);
    Buffer n = noise(0.04f, 81, 0.5f);
    filter(n, Biquad(Biquad::Type::BandPass, 1600, 2));
    mixInto(b, n);
    decayEnvelope(b, 0.007f);
    fadeIn(b, 0.0005f);
    return finish(b, "ui_minigame_tick", 0.6f);
}

AudioClipPtr renderUiHighScore() {
    // A triumphant climb in brass with a bright chord on top.
    Buffer b = melody({60, 64, 67, 72, 76}, 0.1f, 0.2f, true);
    mixInto(b, chord({60, 64, 67, 72, 79}, 1.0f, true), 0.8f, 0.5f);
    mixInto(b, melody({91, 96}, 0.1f, 0.6f, false), 0.4f, 0.5f);
    return finish(b, "ui_highscore");
}

AudioClipPtr renderUiClock() {
    // The last seconds of the clock: a tick and a tock a fifth apart, urgent but short.
    Buffer b = silence(0.5f);
    Buffer tick = tone(Wave::Square, 1320, 0.06f, 0.4f);
    lowPass(tick, 3000);
    decayEnvelope(tick, 0.02f);
    fadeIn(tick, 0.001f);
    Buffer tock = tone(Wave::Square, 880, 0.06f, 0.4f);
    lowPass(tock, 3000);
    decayEnvelope(tock, 0.02f);
    fadeIn(tock, 0.001f);
    mixInto(b, tick, 1, 0);
    mixInto(b, tock, 1, 0.25f);
    return finish(b, "ui_clock", 0.7f);
}

AudioClipPtr renderAudience(bool won) {
    // A crowd is many voices at once: a cheer rises in pitch over "ah"/"ey" vowels with applause; a groan
    // is an "aww" that falls.
    const float seconds = won ? 2.6f : 2.0f;
    Buffer b = silence(seconds);
    Noise rng(won ? 91 : 92);
    for (int v = 0; v < 28; ++v) {
        float start = 0.15f * (0.5f + 0.5f * rng.next());
        float length = seconds - start - 0.1f * (0.5f + 0.5f * rng.next());
        float base = (v % 2 ? 130 : 230) * (1 + 0.25f * rng.next());
        float f1 = won ? (v % 3 ? 750.0f : 500.0f) : 650.0f, f2 = won ? (v % 3 ? 1200.0f : 1900.0f) : 1000.0f;
        if (won)
            addCrowdVoice(b, rng, start, length, base * 1.1f, base * 1.35f, f1, f2);
        else
            addCrowdVoice(b, rng, start, length, base * 1.2f, base * 0.8f, f1, f2);
    }
    Buffer murmur = noise(seconds, won ? 93 : 94, 0.6f);
    filter(murmur, Biquad(Biquad::Type::BandPass, 900, 0.8f));
    fadeIn(murmur, 0.2f);
    fadeOut(murmur, 0.6f);
    mixInto(b, murmur, 0.5f);
    if (won) {
        // Applause: hundreds of short hand claps.
        for (int c = 0; c < 220; ++c) {
            Buffer clap = noise(0.03f, static_cast<uint32_t>(1000 + c), 1);
            filter(clap, Biquad(Biquad::Type::BandPass, 1400 + 900 * (0.5f + 0.5f * rng.next()), 1.5f));
            decayEnvelope(clap, 0.008f);
            float at = (seconds - 0.1f) * (0.5f + 0.5f * rng.next());
            mixInto(b, clap, 0.35f * (1 - at / seconds), at);
        }
    }
    fadeOut(b, 0.5f);
    return finish(b, won ? "audience_win" : "audience_lose", 0.75f);
}

}  // namespace ks::sounds
