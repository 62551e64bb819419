#pragma once
// The interface sound player: the menu's music, the prize game's music and every short interface sound
// (clicks, popups, purchases, coin counting, prize wins, the crowd at a multiplayer result). One for the
// whole run of the app: made with the first menu scene (or the first race, when the game starts straight
// into one) and kept across scene loads, so the interface also clicks in the race. Its volumes follow the
// player's music and sound settings; its pools count their minimum interval in real time, so buttons pressed
// while the game stands still click every time.

#include "data/enums.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "race/subscription_bag.h"
#include "sound/audio_pool.h"
#include "sound/faded_source.h"

namespace ks {

class MenuSoundController : public BehaviourOf<MenuSoundController> {
  public:
    /// `forMenuScene`: made by the menu scene, whose start starts the menu music.
    explicit MenuSoundController(bool forMenuScene = true) : forMenuScene_(forMenuScene) {}
    static MenuSoundController* instance();
    /// The one player, made now (outside any menu) if no menu scene has made it yet.
    static MenuSoundController& ensureExists();

    static constexpr float miniGameFadeSeconds = 1;  // game time

    FadedSource menuMusicSource, miniGameMusicSource;
    AudioPools pools;  // the effect pools of the scene and their look-up by type
    float sfxVolume = 1, musicVolume = 1;

    void playFromPool(AudioType type);
    static void startMenuMusic();
    static void stopMenuMusic();
    static void startMiniGameMusic();
    static void stopMiniGameMusic(bool shouldFade);
    void musicVolumeChanged(float volume);
    void sfxVolumeChanged(float volume);
    /// A menu scene started: its music plays from the beginning.
    void menuSceneStarted();

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;

  private:
    bool forMenuScene_;
    bool duplicate_ = false;
    static inline Ref<MenuSoundController> instance_;
    SubscriptionBag subscriptions_;
};

}  // namespace ks
