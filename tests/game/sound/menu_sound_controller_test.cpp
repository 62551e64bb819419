// The interface sound player over the null backend's record: one for the whole app, the menu and prize-game
// music with their volumes and fade, and interface sounds whose interval runs on real time.
#include "sound/menu_sound_controller.h"

#include <gtest/gtest.h>

#include "menus/menu_events.h"
#include "platform/audio/null_audio_backend.h"
#include "sound/sound_controller.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

struct MenuSound {
    NullAudioBackend* audio = nullptr;
    MenuFixture f;
    MenuSound() {
        auto b = std::make_unique<NullAudioBackend>();
        audio = b.get();
        Audio::setBackend(std::move(b));
    }
    ~MenuSound() {
        Time::setTimeScale(1);
        MenuEvents::music = MenuMusic::MENU;
    }
    MenuSoundController* player() const { return MenuSoundController::instance(); }
    int plays(const std::string& clip) const { return audio->playCount(clip); }
    NullAudioBackend::VoiceState voiceOf(const FadedSource& s) const {
        auto v = s.source() ? audio->voice(s.source()->voice()) : std::nullopt;
        return v ? *v : NullAudioBackend::VoiceState{};
    }
    bool playing(const FadedSource& s) const { return s.source() && s.source()->isPlaying(); }
};

TEST(MenuSoundController, OnePlayerForTheAppAndEveryMenuLoadStartsItsMusicAgain) {
    MenuSound m;
    m.f.boot();
    ASSERT_NE(m.player(), nullptr) << "the menu made no interface sound player";
    EXPECT_TRUE(m.playing(m.player()->menuMusicSource)) << "the menu starts with its music";
    EXPECT_EQ(m.plays("menu_music"), 1);
    m.f.game().stepSeconds(3);
    EXPECT_GT(m.player()->menuMusicSource.source()->time(), 2.5f);
    SceneManager::loadScene(MainMenuScene::sceneName);
    ASSERT_TRUE(m.f.game().stepUntil([] { return !SceneManager::isLoadPending(); }, 10));
    m.f.game().step(2);
    EXPECT_EQ(findObjectsOfType<MenuSoundController>().size(), 1u)
        << "a second menu load made a second player";
    EXPECT_EQ(m.plays("menu_music"), 2);
    EXPECT_LT(m.player()->menuMusicSource.source()->time(), 0.5f) << "the music restarts from its beginning";
    // A race from the mode screen: the menu music stops before it loads.
    MenuEvents::raceLoading.raise();
    EXPECT_FALSE(m.playing(m.player()->menuMusicSource));
    // Reached any other way, the race scene's own sound stops the menu's music as it starts.
    MenuSoundController::startMenuMusic();
    SceneManager::registerScene(
        "raceSound", [] { GameObject::create("SoundController").addComponent<SoundController>(); });
    ASSERT_TRUE(m.f.game().loadScene("raceSound"));
    m.f.game().step();
    EXPECT_FALSE(m.playing(m.player()->menuMusicSource)) << "the menu music plays on under the race";
    EXPECT_TRUE(m.playing(SoundController::instance()->audioMusic));
}

TEST(MenuSoundController, InterfaceSoundsKeepTheirIntervalOnRealTimeEvenWhileTheGameStandsStill) {
    MenuSound m;
    m.f.boot();
    struct Request {
        double realSecondsBefore;
        float timeScale;
        bool heard;
    };
    const Request requests[] = {
        {0.0, 1, true}, {0.02, 1, false}, {0.1, 1, true}, {0.1, 0, true}, {0.1, 0, true}, {0.01, 0, false},
    };
    int expected = 0;
    for (const Request& r : requests) {
        Time::setTimeScale(r.timeScale);
        if (r.realSecondsBefore > 0) m.f.game().step(1, r.realSecondsBefore);
        MenuEvents::click();
        expected += r.heard ? 1 : 0;
        EXPECT_EQ(m.plays("ui_click"), expected)
            << "a click " << r.realSecondsBefore << " s after the last at time scale " << r.timeScale;
    }
    // The general popup and the results screens' sounds come here too.
    PopupController::soundRequested.raise(AudioType::UI_POPUP);
    MenuEvents::soundRequested.raise(AudioType::AUDIENCE_WIN);
    MenuEvents::soundRequested.raise(AudioType::COIN_COUNTING_LONG);
    for (const char* clip : {"ui_popup", "audience_win", "coin_counting_long"})
        EXPECT_EQ(m.plays(clip), 1) << clip;
}

TEST(MenuSoundController, ThePrizeGameMusicFollowsTheMusicSettingAndFadesOnGameTime) {
    MenuSound m;
    m.f.boot();
    MenuSoundController* p = m.player();
    ASSERT_NE(p, nullptr);
    // Music switched off: the prize game's music starts, silent.
    m.f.profile().setMusicVolume(0);
    MenuEvents::requestMusic(MenuMusic::MINIGAME);
    EXPECT_FALSE(m.playing(p->menuMusicSource)) << "opening the prize game stops the menu music";
    EXPECT_TRUE(m.playing(p->miniGameMusicSource));
    EXPECT_FLOAT_EQ(m.voiceOf(p->miniGameMusicSource).params.volume, 0);
    // Switched on again: both players take the new volume.
    m.f.profile().setMusicVolume(1);
    EXPECT_FLOAT_EQ(m.voiceOf(p->miniGameMusicSource).params.volume, 1);
    // The prize game ends with its music fading over a second of game time (frames of 1/60 s).
    MenuEvents::requestMusic(MenuMusic::NONE_FADING);
    m.f.game().stepSeconds(0.5);
    EXPECT_NEAR(m.voiceOf(p->miniGameMusicSource).params.volume, 0.5f, 0.05f);
    m.f.game().stepSeconds(0.6);
    EXPECT_FALSE(m.playing(p->miniGameMusicSource)) << "the faded music must stop";
    // Leaving the prize game starts the menu music again.
    MenuEvents::requestMusic(MenuMusic::MENU);
    EXPECT_TRUE(m.playing(p->menuMusicSource));
    EXPECT_FLOAT_EQ(m.voiceOf(p->menuMusicSource).params.volume, 1);
    // Effects volume from the profile on every interface sound.
    m.f.profile().setSfxVolume(0.3f);
    MenuEvents::soundRequested.raise(AudioType::UI_PURCHASE);
    ASSERT_FALSE(m.audio->records().empty());
    EXPECT_EQ(m.audio->records().back().clip, "ui_purchase");
    EXPECT_FLOAT_EQ(m.audio->records().back().volume, 0.3f);
}

}  // namespace
}  // namespace ks::testing
