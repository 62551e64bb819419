#pragma once
// The race sound: the player car's engine, nitro, slow-motion pitch and the one-shot race sounds, each the
// answer to a race event (RaceEvents). This one keeps the state the race's moments put it in and plays
// nothing yet; the synthesised sounds plug in behind the same operations.
#include <functional>
#include <vector>

#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "race/subscription_bag.h"

namespace ks {

class SoundController : public BehaviourOf<SoundController> {
  public:
    static SoundController* instance();

    int engineSoundID = -1;  // -1 until a player car sets it
    bool engineRunning = false;
    bool engineFadedOut = false;
    float enginePitch = 1;
    bool nitroSoundPlaying = false;
    bool slowedDown = false;
    std::vector<AudioType> played;  // one-shot sounds asked for, in order

    void setCarEngineSound(int soundID);
    void startCarEngineSound();
    void setCarEngineSoundPitch(float pitch);
    void fadeOutCarEngineVolume();
    void fadeInCarEngineVolume();
    void slowDownAudio();
    void endSlowDownAudio();
    void startNitroSound();
    void stopNitroSound();
    void playFromPool(AudioType type);

    /// Subscribes `play` to every race moment that has a one-shot sound, with the sound it makes (the race
    /// sound itself, and tests that hear a race without one).
    static void listenForRaceSounds(SubscriptionBag& bag, std::function<void(AudioType)> play);

    void onEnable() override;
    void onDisable() override;

  private:
    static inline Ref<SoundController> instance_;
    SubscriptionBag subscriptions_;
};

}  // namespace ks
