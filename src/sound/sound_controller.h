#pragma once
// The race sound: the player car's engine with a pitch that follows the revs (and the time scale), nitro,
// brake squeal, the one-shot race and interface sounds from their pools, and the race music. Each is the
// answer to a race event (RaceEvents); the volumes follow the player's settings. Fades on pause, resume and
// crash run on real time so they finish while the game stands still; the brake squeal's own fade after a
// release runs on game time.
#include <functional>
#include <vector>

#include "data/enums.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_stream.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "race/subscription_bag.h"
#include "sound/audio_pool.h"
#include "sound/faded_source.h"

namespace ks {

class SoundController : public BehaviourOf<SoundController> {
  public:
    static SoundController* instance();

    static constexpr float fadeSeconds = 0.4f;       // engine and music fades, real time
    static constexpr float brakeFadeSeconds = 0.3f;  // the squeal after the brake is let go, game time

    float sfxVolume = 1, musicVolume = 1;
    FadedSource audioCarEngine;
    FadedSource audioCarNitroStart, audioCarNitroLoop, audioCarNitroEnd;
    FadedSource audioCarBrake;
    RoutineHandle audioCarBrakeEnumerator;  // the running fade-out of the brake squeal, if any
    FadedSource audioMusic;
    std::vector<AudioStreamPtr> musicSounds;  // the scene's music tracks
    AudioPools pools;                         // the effect pools of the scene and their look-up by type

    // What the race put the sound in, for the race's tests.
    int engineSoundID = -1;  // -1 until a player car sets it
    bool engineRunning = false;
    bool engineFadedOut = false;
    float enginePitch = 1;  // as the car asked, before the time scale
    bool nitroSoundPlaying = false;
    bool slowedDown = false;
    std::vector<AudioType> played;  // one-shot sounds asked for, in order (the latest couple of hundred)

    void playFromPool(AudioType type);

    void setCarEngineSound(int soundID);
    void startCarEngineSound();
    void setCarEngineSoundPitch(float pitch);
    void fadeOutCarEngineVolume();
    void fadeInCarEngineVolume();

    void startNitroSound();
    void stopNitroSound();
    void startBrakeSound();
    void endBrakeSound();

    void startMusic();
    void fadeOutMusicVolume();
    void fadeInMusicVolume();
    void slowDownAudio();
    void endSlowDownAudio();

    void sfxVolumeChanged(float volume);
    void musicVolumeChanged(float volume);
    void gamePaused();
    void gameResumed();
    void gameRestarted();

    /// Subscribes `play` to every race moment that has a one-shot sound, with the sound it makes (the race
    /// sound itself, and tests that hear a race without one).
    static void listenForRaceSounds(SubscriptionBag& bag, std::function<void(AudioType)> play);

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;

  private:
    FadedSource makeSource(const char* name, bool loop);
    Routine brakeFadeOut();
    float nextRandom();  // the sound's own draws, apart from the race's
    static inline Ref<SoundController> instance_;
    SubscriptionBag subscriptions_;
    uint32_t random_ = 0x5D1CE;
    bool built_ = false;
};

}  // namespace ks
