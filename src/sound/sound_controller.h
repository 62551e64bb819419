#pragma once
// The race sound: the player car's engine, nitro, slow-motion pitch and the one-shot race sounds. This one
// keeps the state a race asks it to be in and plays nothing yet; the synthesised sounds plug in behind the
// same operations.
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

    void onEnable() override;
    void onDisable() override;

  private:
    static inline Ref<SoundController> instance_;
    SubscriptionBag subscriptions_;
};

}  // namespace ks
