/*
 * Turns the player car's skid events into race sounds. The subscriptions made in onEnable last
 * until onDisable clears them, and the race sound is looked up at each event, so a skid without
 * one stays silent.
 */
#include "sound/skid_sound_controller.h"

#include "race/race_events.h"
#include "sound/sound_controller.h"

namespace ks {

void SkidSoundController::onEnable() {
    subscriptions_ += RaceEvents::brakeSkidStarted.subscribe([] {
        if (SoundController* s = SoundController::instance()) s->startBrakeSound();
    });
    subscriptions_ += RaceEvents::brakeSkidEnded.subscribe([] {
        if (SoundController* s = SoundController::instance()) s->endBrakeSound();
    });
    subscriptions_ += RaceEvents::steeringSkidStarted.subscribe([] {
        if (SoundController* s = SoundController::instance()) s->playFromPool(AudioType::SKID);
    });
}

void SkidSoundController::onDisable() { subscriptions_.clear(); }

}  // namespace ks
