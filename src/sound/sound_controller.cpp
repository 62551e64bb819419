#include "sound/sound_controller.h"

#include "platform/engine/scene.h"
#include "vehicles/race_effects.h"

namespace ks {

SoundController* SoundController::instance() { return cachedInstance<SoundController>(instance_); }

void SoundController::onEnable() {
    subscriptions_.push_back(RaceEffects::playFromPool.subscribe([this](AudioType t) { playFromPool(t); }));
    subscriptions_.push_back(
        RaceEffects::fadeOutCarEngineVolume.subscribe([this] { fadeOutCarEngineVolume(); }));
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
