#include "sound/sound_controller.h"

#include "platform/engine/scene.h"
#include "race/race_events.h"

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
}

void SoundController::onDisable() { subscriptions_.clear(); }

void SoundController::setCarEngineSound(int soundID) { engineSoundID = soundID; }
void SoundController::startCarEngineSound() {
    engineRunning = true;
    engineFadedOut = false;
}
void SoundController::setCarEngineSoundPitch(float pitch) { enginePitch = pitch; }
void SoundController::fadeOutCarEngineVolume() { engineFadedOut = true; }
void SoundController::fadeInCarEngineVolume() { engineFadedOut = false; }
void SoundController::slowDownAudio() { slowedDown = true; }
void SoundController::endSlowDownAudio() { slowedDown = false; }
void SoundController::startNitroSound() { nitroSoundPlaying = true; }
void SoundController::stopNitroSound() { nitroSoundPlaying = false; }
void SoundController::playFromPool(AudioType type) {
    // A long race must not grow this without bound; only the recent sounds matter to anyone reading it.
    if (played.size() >= 256) played.erase(played.begin(), played.begin() + 128);
    played.push_back(type);
}

}  // namespace ks
