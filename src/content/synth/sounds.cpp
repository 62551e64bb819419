/*
 * Renders effect and interface clips by name, lists the pools that play them, ties resource paths
 * to them and creates the music streams. A pool holds only paths. For the engine loops
 * registerClips() ties a path to engineLoop(), and for other clips to cachedByName(), which shares
 * one clip per name. The render table, the length table and the pools must therefore spell a
 * clip's name alike. The tables and the cache are function statics, built on first use and kept
 * until the program ends.
 */
#include "content/synth/sounds.h"

#include <functional>
#include <map>
#include <memory>

#include "content/synth/effect_sounds.h"
#include "content/synth/interface_sounds.h"
#include "content/synth/synth.h"
#include "platform/audio/audio_clips.h"

namespace ks::sounds {

using namespace ks::synth;

namespace {

// Makes 1.1 s of noise and spends the extra 0.1 s on the loop's crossfade: 48510 samples less 4410
// leave the 44100 listed in clipFrames().
AudioClipPtr renderSkid() {
    // A squeal is a narrow band of noise whose pitch wobbles as the tyre grips and slips.
    const float seconds = 1;
    Buffer b = noise(seconds + 0.1f, 606, 1);
    const size_t block = samplesFor(0.005f);
    // At q 12 the band around 1400 Hz is only about 117 Hz wide, narrow enough for noise to have a
    // pitch.
    Biquad f(Biquad::Type::BandPass, 1400, 12);
    for (size_t start = 0; start < b.size(); start += block) {
        float t = static_cast<float>(start) / b.sampleRate;
        // The centre swings between 1220 and 1580 Hz three times a second. Three whole cycles fit
        // the 1 s loop, so the tail blended into the head is at the same point of the wobble.
        f.retune(Biquad(Biquad::Type::BandPass, 1400 + 180 * waveAt(Wave::Sine, 3.0 * t), 12));
        for (size_t i = start; i < std::min(b.size(), start + block); ++i)
            b.samples[i] = f.process(b.samples[i]);
    }
    // Another seed keeps this layer from repeating the squeal's noise, and the equal length keeps
    // mixInto() from lengthening the buffer.
    Buffer rumble = noise(seconds + 0.1f, 607, 0.3f);
    lowPass(rumble, 300);
    mixInto(b, rumble);
    makeSeamlessLoop(b, 0.1f);
    // Done last, because the mix and the loop's blend both change the peak.
    normalize(b, 0.6f);
    return toClip("skid", b);
}

AudioClipPtr renderCoinTick() {
    Buffer b = tone(Wave::Sine, 1975, 0.09f, 0.6f);  // B6 with a bell-like fifth above
    mixInto(b, tone(Wave::Sine, 2960, 0.09f, 0.35f));
    // The level falls to 37 % after 25 ms and to about 3 % by the end at 90 ms, so little is left
    // to cut off.
    decayEnvelope(b, 0.025f);
    fadeIn(b, 0.001f);
    normalize(b, 0.6f);
    return toClip("coin_tick", b);
}

using Render = std::function<AudioClipPtr()>;

/// Clip name → how to render it; the resource folder is chosen by the pool tables below.
const std::map<std::string, Render>& renderers() {
    // The map sorts its keys, which fixes the order clipNames() and registerClips() walk them in.
    // Lambdas bind the variant number or flag, so each entry can be called without arguments.
    static const std::map<std::string, Render> m = {
        {"skid", renderSkid},
        {"horn_small", renderSmallHorn},
        {"horn_medium", renderMediumHorn},
        {"horn_big", renderBigHorn},
        {"whoosh_0", [] { return renderWhoosh(0); }},
        {"whoosh_1", [] { return renderWhoosh(1); }},
        {"whoosh_2", [] { return renderWhoosh(2); }},
        {"hit_0", [] { return renderHit(0); }},
        {"hit_1", [] { return renderHit(1); }},
        {"hit_2", [] { return renderHit(2); }},
        {"crash_0", [] { return renderCrash(0); }},
        {"crash_1", [] { return renderCrash(1); }},
        {"muzzle_0", [] { return renderMuzzle(0); }},
        {"muzzle_1", [] { return renderMuzzle(1); }},
        {"coin_counting", [] { return renderCoinCounting(1.0f, "coin_counting"); }},
        {"coin_counting_long", [] { return renderCoinCounting(2.5f, "coin_counting_long"); }},
        {"coin_tick", renderCoinTick},
        {"brake_squeal", renderBrakeSqueal},
        {"nitro_start", renderNitroStart},
        {"nitro_loop", renderNitroLoop},
        {"nitro_end", renderNitroEnd},
        {"ui_click", renderUiClick},
        {"ui_popup", renderUiPopup},
        {"ui_purchase", renderUiPurchase},
        {"ui_spray", renderUiSpray},
        {"ui_wrench", renderUiWrench},
        {"ui_sticker", renderUiSticker},
        {"ui_small_win", [] { return renderUiWin(0); }},
        {"ui_medium_win", [] { return renderUiWin(1); }},
        {"ui_big_win", [] { return renderUiWin(2); }},
        {"ui_car_win", [] { return renderUiWin(3); }},
        {"ui_tire_win", [] { return renderUiWin(4); }},
        {"ui_ticket_small", [] { return renderUiTicket(false); }},
        {"ui_ticket_big", [] { return renderUiTicket(true); }},
        {"ui_minigame_tick", renderUiMiniGameTick},
        {"ui_highscore", renderUiHighScore},
        {"ui_clock", renderUiClock},
        {"audience_win", [] { return renderAudience(true); }},
        {"audience_lose", [] { return renderAudience(false); }},
    };
    return m;
}

/// The length in frames (mono, at the default rate) each rendered clip comes out at; a test renders every
/// clip and holds these to it.
const std::map<std::string, size_t>& clipFrames() {
    // These lengths are given out before rendering, so an entry must change with its renderer's
    // duration. For example, coin_tick's 0.09 s at 44100 Hz is 3969 frames.
    static const std::map<std::string, size_t> m = {
        {"audience_lose", 88200},
        {"audience_win", 114660},
        {"brake_squeal", 44100},
        {"coin_counting", 61740},
        {"coin_counting_long", 127890},
        {"coin_tick", 3969},
        {"crash_0", 61740},
        {"crash_1", 61740},
        {"hit_0", 19845},
        {"hit_1", 19845},
        {"hit_2", 19845},
        {"horn_big", 52920},
        {"horn_medium", 30870},
        {"horn_small", 18522},
        {"muzzle_0", 15435},
        {"muzzle_1", 15435},
        {"nitro_end", 30870},
        {"nitro_loop", 44100},
        {"nitro_start", 26460},
        {"skid", 44100},
        {"ui_big_win", 59094},
        {"ui_car_win", 93492},
        {"ui_click", 2205},
        {"ui_clock", 22050},
        {"ui_highscore", 66150},
        {"ui_medium_win", 40572},
        {"ui_minigame_tick", 1764},
        {"ui_popup", 17199},
        {"ui_purchase", 29988},
        {"ui_small_win", 26019},
        {"ui_spray", 35280},
        {"ui_sticker", 13230},
        {"ui_ticket_big", 32193},
        {"ui_ticket_small", 19404},
        {"ui_tire_win", 59094},
        {"ui_wrench", 22050},
        {"whoosh_0", 24255},
        {"whoosh_1", 28665},
        {"whoosh_2", 33075},
    };
    return m;
}

std::string fx(const char* clip) { return std::string("Sounds/Effects/") + clip; }
std::string ui(const char* clip) { return std::string("Sounds/UI/") + clip; }

/// Clips made once, on first use, and shared. A clip whose length is listed in clipFrames() is handed out
/// before its samples exist and rendered when they are first read: a race nobody hears (headless, muted)
/// plays and times its effects without ever synthesising them.
AudioClipPtr cachedByName(const std::string& name) {
    static std::map<std::string, AudioClipPtr> cache;
    // A new name gets a null pointer, meaning not made yet. The reference stays valid when other
    // names are added, because std::map does not move its elements.
    AudioClipPtr& c = cache[name];
    if (c) return c;
    // A name without a renderer throws std::out_of_range here.
    const Render& render = renderers().at(name);
    const auto& frames = clipFrames();
    // A clip without a listed length still works, but is rendered at once on its first request.
    if (auto it = frames.find(name); it != frames.end())
        c = AudioClip::deferred(name, 1, defaultSampleRate, it->second, render);
    else
        c = render();
    return c;
}

}  // namespace

std::string enginePath(int engineSoundID) { return "Sounds/Car/engine_" + std::to_string(engineSoundID); }

// The closing true in each entry sets realTimeInterval. Gaps run from 0.03 s for the prize tick,
// about 33 plays a second, to 1.5 s for the crowds.
const std::vector<PoolSetup>& interfacePools() {
    // Intervals: a click may repeat quickly (fast tapping), a crowd or a win jingle must not stack.
    static const std::vector<PoolSetup> pools = {
        {AudioType::UI_CLICK, "click", {ui("ui_click")}, 0.05f, true},
        {AudioType::UI_POPUP, "popup", {ui("ui_popup")}, 0.1f, true},
        {AudioType::UI_PURCHASE, "purchase", {ui("ui_purchase")}, 0.3f, true},
        {AudioType::UI_SPRAY, "spray", {ui("ui_spray")}, 0.3f, true},
        {AudioType::UI_WRENCH, "wrench", {ui("ui_wrench")}, 0.3f, true},
        {AudioType::UI_STICKER, "sticker", {ui("ui_sticker")}, 0.2f, true},
        {AudioType::UI_SMALL_WIN, "small win", {ui("ui_small_win")}, 0.3f, true},
        {AudioType::UI_MEDIUM_WIN, "medium win", {ui("ui_medium_win")}, 0.3f, true},
        {AudioType::UI_BIG_WIN, "big win", {ui("ui_big_win")}, 0.5f, true},
        {AudioType::UI_CAR_WIN, "car win", {ui("ui_car_win")}, 0.5f, true},
        {AudioType::UI_TIRE_WIN, "tire win", {ui("ui_tire_win")}, 0.5f, true},
        {AudioType::UI_TICKET_SMALL, "ticket", {ui("ui_ticket_small")}, 0.1f, true},
        {AudioType::UI_TICKET_BIG, "tickets", {ui("ui_ticket_big")}, 0.2f, true},
        {AudioType::UI_MINIGAMETICK, "prize tick", {ui("ui_minigame_tick")}, 0.03f, true},
        {AudioType::UI_HIGHSCORE, "high score", {ui("ui_highscore")}, 1.0f, true},
        {AudioType::UI_CLOCK, "clock", {ui("ui_clock")}, 0.5f, true},
        {AudioType::COIN_COUNTING, "coin counting", {ui("coin_counting")}, 0.5f, true},
        {AudioType::COIN_COUNTING_LONG, "coin counting long", {ui("coin_counting_long")}, 1.0f, true},
        {AudioType::AUDIENCE_WIN, "crowd cheers", {ui("audience_win")}, 1.5f, true},
        {AudioType::AUDIENCE_LOSE, "crowd groans", {ui("audience_lose")}, 1.5f, true},
    };
    return pools;
}

const std::vector<PoolSetup>& racePools() {
    // The lambda runs once, on the first call. Its own entries leave out realTimeInterval, which
    // stays false, while the interface pools copied in below keep theirs true.
    static const std::vector<PoolSetup> pools = [] {
        // Near passes and hits come in quick runs: several variants rotate so a run does not sound like a
        // loop, and a short interval merges a double report of one event into one sound.
        std::vector<PoolSetup> p = {
            {AudioType::SKID, "skid", {fx("skid")}, 0.3f},
            {AudioType::SMALL_HORN, "small horn", {fx("horn_small")}, 0.5f},
            {AudioType::MEDIUM_HORN, "medium horn", {fx("horn_medium")}, 0.5f},
            {AudioType::BIG_HORN, "big horn", {fx("horn_big")}, 0.8f},
            {AudioType::NEAR_PASS, "near pass", {fx("whoosh_0"), fx("whoosh_1"), fx("whoosh_2")}, 0.1f},
            {AudioType::HIT, "hit", {fx("hit_0"), fx("hit_1"), fx("hit_2")}, 0.15f},
            {AudioType::CRASH, "crash", {fx("crash_0"), fx("crash_1")}, 0.5f},
            {AudioType::MUZZLE, "exhaust pop", {fx("muzzle_0"), fx("muzzle_1")}, 0.1f},
            {AudioType::BRAKE, "brake", {brakePath}, 0.3f},
        };
        for (const PoolSetup& s : interfacePools()) p.push_back(s);
        return p;
    }();
    return pools;
}

void registerClips() {
    for (int v = 0; v < engineVariants; ++v)
        AudioClips::registerClip(enginePath(v), [v] { return engineLoop(v); });
    // These four need paths under Sounds/Car besides those the loop below gives them. All of a
    // clip's paths ask the same cache, so it is still made once.
    AudioClips::registerClip(nitroStartPath, [] { return cachedByName("nitro_start"); });
    AudioClips::registerClip(nitroLoopPath, [] { return cachedByName("nitro_loop"); });
    AudioClips::registerClip(nitroEndPath, [] { return cachedByName("nitro_end"); });
    AudioClips::registerClip(brakePath, [] { return cachedByName("brake_squeal"); });
    // The table does not say which folder a clip belongs to, so each is registered under both and
    // the pools choose. Both Sounds/Effects/horn_big and Sounds/UI/horn_big lead to the same
    // cached clip.
    for (const auto& [name, render] : renderers()) {
        // Each callback captures its own copy of the name, so it does not depend on the loop's
        // reference.
        const std::string n = name;
        AudioClips::registerClip(fx(n.c_str()), [n] { return cachedByName(n); });
        AudioClips::registerClip(ui(n.c_str()), [n] { return cachedByName(n); });
    }
}

void ensureClipsRegistered() {
    // The first engine loop stands for the whole set: if its path is present, the rest is taken to
    // be registered too.
    if (!AudioClips::has(enginePath(0))) registerClips();
}

AudioStreamPtr raceMusic(int track) {
    // Wraps any track number into range. In C++ % keeps the sign, hence the second step: with two
    // tracks, -1 gives -1, then 1.
    const int t = ((track % raceMusicTracks) + raceMusicTracks) % raceMusicTracks;
    // Track 0 gets seed 7001 and track 1 gets 14920. Each call makes a new stream with its own
    // position.
    return std::make_shared<MusicStream>(MusicStyle::Race, 7001u + static_cast<uint32_t>(t) * 7919u,
                                         "race_music_" + std::to_string(t));
}
AudioStreamPtr menuMusic() { return std::make_shared<MusicStream>(MusicStyle::Menu, 4242, "menu_music"); }
AudioStreamPtr miniGameMusic() {
    return std::make_shared<MusicStream>(MusicStyle::MiniGame, 9090, "minigame_music");
}

std::vector<std::string> clipNames() {
    std::vector<std::string> names;
    for (const auto& [name, render] : renderers()) names.push_back(name);
    return names;
}

// Bypasses the cache and the listed length, so the frame count is the renderer's own and can be
// compared with clipFrames().
AudioClipPtr renderClip(const std::string& name) { return renderers().at(name)(); }

AudioClipPtr clipByName(const std::string& name) { return cachedByName(name); }

// These share the cache with the pools' paths. Where there are variants a fixed one is used: the
// medium horn, the first crash and the first whoosh.
AudioClipPtr uiClick() { return cachedByName("ui_click"); }
AudioClipPtr horn() { return cachedByName("horn_medium"); }
AudioClipPtr crash() { return cachedByName("crash_0"); }
AudioClipPtr whoosh() { return cachedByName("whoosh_0"); }
AudioClipPtr skid() { return cachedByName("skid"); }
AudioClipPtr coinTick() { return cachedByName("coin_tick"); }

}  // namespace ks::sounds
