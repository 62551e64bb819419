#include "sound/sound_controller.h"

#include <algorithm>

#include "content/synth/sounds.h"
#include "data/data_controller.h"
#include "platform/audio/audio_clips.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "race/race_events.h"
#include "sound/menu_sound_controller.h"

namespace ks {

SoundController* SoundController::instance() { return cachedInstance<SoundController>(instance_); }

void SoundController::listenForRaceSounds(SubscriptionBag& bag, std::function<void(AudioType)> play) {
    using E = RaceEvents;
    bag.push_back(E::nearPass.subscribe([play](int, int) { play(AudioType::NEAR_PASS); }));
    bag.push_back(E::smallHit.subscribe([play](AudioType horn) {
        play(horn);  // the car that was hit answers with its horn
        play(AudioType::HIT);
    }));
    bag.push_back(E::roadSideHit.subscribe([play] { play(AudioType::HIT); }));
    bag.push_back(E::crash.subscribe([play](CollisionType) { play(AudioType::CRASH); }));
    bag.push_back(E::muzzleFired.subscribe([play] { play(AudioType::MUZZLE); }));
    bag.push_back(E::coinsCounted.subscribe([play] { play(AudioType::COIN_COUNTING); }));
    bag.push_back(E::newHighScore.subscribe([play](float) { play(AudioType::UI_HIGHSCORE); }));
    bag.push_back(E::buttonClicked.subscribe([play] { play(AudioType::UI_CLICK); }));
    bag.push_back(E::clockTicked.subscribe([play] { play(AudioType::UI_CLOCK); }));
}

FadedSource SoundController::makeSource(const char* name, bool loop) {
    GameObject& holder = GameObject::create(name);
    holder.transform().setParent(&transform(), false);
    AudioSource& s = holder.addComponent<AudioSource>();
    s.setLoop(loop);
    FadedSource f;
    f.attach(&s);
    return f;
}

void SoundController::awake() {
    // The sources exist before any car starts its engine, whatever order the scene's objects start in.
    if (built_) return;
    built_ = true;
    sounds::ensureClipsRegistered();
    // A race started straight from the command line still has the interface player its popups use.
    MenuSoundController::ensureExists();
    // Their clips are made when first played: a race that never brakes hard never renders the squeal.
    audioCarEngine = makeSource("CarEngine", true);
    audioCarNitroStart = makeSource("NitroStart", false);
    audioCarNitroLoop = makeSource("NitroLoop", true);
    audioCarNitroEnd = makeSource("NitroEnd", false);
    audioCarBrake = makeSource("CarBrake", true);
    audioMusic = makeSource("Music", true);
    for (int t = 0; t < sounds::raceMusicTracks; ++t) musicSounds.push_back(sounds::raceMusic(t));

    GameObject& container = GameObject::create("AudioPool");
    container.transform().setParent(&transform(), false);
    pools.build(sounds::racePools(), container);
    // A car may start its engine before this starts: it must already have the player's volume.
    sfxVolume = DataController::instance().sfxVolume();
    musicVolume = DataController::instance().musicVolume();
}

void SoundController::start() {
    // However the race was reached (mode screen, rooms, a rematch), the menu's music never plays under the
    // race's own.
    MenuSoundController::stopMenuMusic();
    MenuSoundController::stopMiniGameMusic(false);
    sfxVolumeChanged(DataController::instance().sfxVolume());
    musicVolumeChanged(DataController::instance().musicVolume());
    startMusic();
}

void SoundController::onEnable() {
    // Every race moment that makes a sound; the rules never ask for a sound themselves.
    listenForRaceSounds(subscriptions_, [this](AudioType t) { playFromPool(t); });
    auto& s = subscriptions_;
    using E = RaceEvents;
    s.push_back(E::engineStarted.subscribe([this](int soundID) {
        setCarEngineSound(soundID);
        startCarEngineSound();
    }));
    s.push_back(E::enginePitch.subscribe([this](float pitch) { setCarEngineSoundPitch(pitch); }));
    s.push_back(E::engineDied.subscribe([this] { fadeOutCarEngineVolume(); }));
    s.push_back(E::nitroStarted.subscribe([this] { startNitroSound(); }));
    s.push_back(E::nitroEnded.subscribe([this] { stopNitroSound(); }));
    s.push_back(E::slowMotionStarted.subscribe([this] { slowDownAudio(); }));
    s.push_back(E::slowMotionEnded.subscribe([this] { endSlowDownAudio(); }));
    s.push_back(E::gamePaused.subscribe([this] { gamePaused(); }));
    s.push_back(E::gameResumed.subscribe([this] { gameResumed(); }));
    s.push_back(E::gameRestarted.subscribe([this] { gameRestarted(); }));
    // The engine falls quiet behind a tutorial card and comes back when it is answered.
    s.push_back(E::tutorialCardOpened.subscribe([this](TutorialStep) { fadeOutCarEngineVolume(); }));
    s.push_back(E::tutorialCardClosed.subscribe([this] { fadeInCarEngineVolume(); }));
    s.push_back(DataController::sfxVolumeChanged.subscribe([this](float v) { sfxVolumeChanged(v); }));
    s.push_back(DataController::musicVolumeChanged.subscribe([this](float v) { musicVolumeChanged(v); }));
}

void SoundController::onDisable() { subscriptions_.clear(); }

// ---- effects
// ------------------------------------------------------------------------------------------------

void SoundController::playFromPool(AudioType type) {
    // A long race must not grow this without bound; only the recent sounds matter to anyone reading it.
    if (played.size() >= 256) played.erase(played.begin(), played.begin() + 128);
    played.push_back(type);
    if (AudioPool* p = pools.find(type)) p->play();  // a type without a pool plays nothing
}

// ---- engine
// -------------------------------------------------------------------------------------------------

void SoundController::setCarEngineSound(int soundID) {
    engineSoundID = soundID;
    AudioSource* s = audioCarEngine.source();
    if (!s) return;
    AudioClipPtr clip = AudioClips::load(sounds::enginePath(soundID));
    if (!clip) {
        // A car whose engine sound is missing still sounds like a car.
        Log::warning("sound: no engine sound " + std::to_string(soundID) + "; the car takes the first one");
        clip = AudioClips::load(sounds::enginePath(0));
    }
    s->clip = clip;
}

void SoundController::startCarEngineSound() {
    engineRunning = true;
    engineFadedOut = false;
    // Started afresh (race start, continue, realign): whatever fade ran on it before is over.
    audioCarEngine.restore(sfxVolume);
    if (AudioSource* s = audioCarEngine.source()) s->play();
}

void SoundController::setCarEngineSoundPitch(float pitch) {
    enginePitch = pitch;
    // The engine slows with the game: a quarter of its pitch in slow motion.
    if (AudioSource* s = audioCarEngine.source()) s->setPitch(Time::timeScale() * pitch);
}

void SoundController::fadeOutCarEngineVolume() {
    engineFadedOut = true;
    audioCarEngine.fadeOut(fadeSeconds, true);
    // The nitro and a squealing brake go quiet with the engine (a pause, a tutorial, a crash), on the same
    // real-time fade: the brake's own fade runs on game time, which stands still while paused.
    if (audioCarBrakeEnumerator) {
        stopRoutine(audioCarBrakeEnumerator);
        audioCarBrakeEnumerator = {};
        audioCarBrake.fadeOut(fadeSeconds, true, [this] {
            if (AudioSource* b = audioCarBrake.source()) b->stop();
        });
    } else if (audioCarBrake.source() && audioCarBrake.source()->isPlaying()) {
        audioCarBrake.fadeOut(fadeSeconds, true);
    }
    for (FadedSource* n : {&audioCarNitroStart, &audioCarNitroLoop, &audioCarNitroEnd})
        if (n->source() && n->source()->isPlaying()) n->fadeOut(fadeSeconds, true);
}

void SoundController::fadeInCarEngineVolume() {
    engineFadedOut = false;
    audioCarEngine.fadeIn(fadeSeconds, true);
    for (FadedSource* n : {&audioCarBrake, &audioCarNitroStart, &audioCarNitroLoop, &audioCarNitroEnd})
        if (n->fadedOut() && n->source() && n->source()->isPlaying()) n->fadeIn(fadeSeconds, true);
}

// ---- nitro and brake
// ----------------------------------------------------------------------------------------

namespace {
/// The source with its clip, made on first use.
AudioSource* withClip(FadedSource& f, const std::string& path) {
    AudioSource* s = f.source();
    if (s && !s->clip) s->clip = AudioClips::load(path);
    return s;
}
}  // namespace

void SoundController::startNitroSound() {
    nitroSoundPlaying = true;
    withClip(audioCarNitroStart, sounds::nitroStartPath);
    withClip(audioCarNitroLoop, sounds::nitroLoopPath);
    for (FadedSource* n : {&audioCarNitroStart, &audioCarNitroLoop}) {
        n->restore(sfxVolume);
        if (AudioSource* s = n->source()) s->play();
    }
}

void SoundController::stopNitroSound() {
    nitroSoundPlaying = false;
    for (FadedSource* n : {&audioCarNitroStart, &audioCarNitroLoop}) {
        n->cancelFade();
        if (AudioSource* s = n->source()) s->stop();
    }
    audioCarNitroEnd.restore(sfxVolume);
    if (AudioSource* s = withClip(audioCarNitroEnd, sounds::nitroEndPath)) s->play();
}

float SoundController::nextRandom() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return static_cast<float>(random_ & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void SoundController::startBrakeSound() {
    if (audioCarBrakeEnumerator) stopRoutine(audioCarBrakeEnumerator);
    audioCarBrakeEnumerator = {};
    AudioSource* s = withClip(audioCarBrake, sounds::brakePath);
    if (!s) return;
    audioCarBrake.restore(sfxVolume);
    s->setPitch(0.9f + 0.2f * nextRandom());
    s->play();
}

void SoundController::endBrakeSound() {
    if (audioCarBrakeEnumerator) return;  // already fading: further releases change nothing
    AudioSource* s = audioCarBrake.source();
    if (!s || !s->isPlaying()) return;
    audioCarBrakeEnumerator = startRoutine(brakeFadeOut());
}

Routine SoundController::brakeFadeOut() {
    // Linear over game time, stepped once a frame at the frame's end.
    float elapsed = 0;
    const float from = sfxVolume;
    while (elapsed < brakeFadeSeconds) {
        co_await EndOfFrame{};
        elapsed += Time::deltaTime();
        if (AudioSource* s = audioCarBrake.source())
            s->setVolume(from * std::max(0.0f, 1 - elapsed / brakeFadeSeconds));
    }
    if (AudioSource* s = audioCarBrake.source()) s->stop();
    audioCarBrakeEnumerator = {};
}

// ---- music
// --------------------------------------------------------------------------------------------------

void SoundController::startMusic() {
    AudioSource* s = audioMusic.source();
    if (!s || musicSounds.empty()) return;  // a scene without music tracks stays quiet
    const auto i = std::min(musicSounds.size() - 1, static_cast<size_t>(nextRandom() * musicSounds.size()));
    s->stream = musicSounds[i];
    s->setPitch(slowedDown ? Time::timeScale() : 1.0f);
    s->play();
}

void SoundController::fadeOutMusicVolume() { audioMusic.fadeOut(fadeSeconds, true); }
void SoundController::fadeInMusicVolume() { audioMusic.fadeIn(fadeSeconds, true); }

void SoundController::slowDownAudio() {
    slowedDown = true;
    if (AudioSource* s = audioMusic.source()) s->setPitch(Time::timeScale());
}

void SoundController::endSlowDownAudio() {
    slowedDown = false;
    if (AudioSource* s = audioMusic.source()) s->setPitch(1);
}

// ---- settings and race flow
// ---------------------------------------------------------------------------------

void SoundController::sfxVolumeChanged(float volume) {
    sfxVolume = volume;
    audioCarEngine.setLevel(volume);
    pools.setVolume(volume);
}

void SoundController::musicVolumeChanged(float volume) {
    musicVolume = volume;
    audioMusic.setLevel(volume);
}

void SoundController::gamePaused() {
    fadeOutMusicVolume();
    fadeOutCarEngineVolume();
}

void SoundController::gameResumed() {
    fadeInMusicVolume();
    fadeInCarEngineVolume();
}

void SoundController::gameRestarted() { fadeInMusicVolume(); }

}  // namespace ks
