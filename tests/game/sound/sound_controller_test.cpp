// The race sound over the null backend's record: pools and their intervals, the engine's pitch rule, fades on
// real and game time at chosen moments, slow motion, and the player's volumes.
#include "sound/sound_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_controller.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/in_memory_preference_store.h"
#include "race/race_events.h"
#include "sound/skid_sound_controller.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

// Raises race events and calls SoundController directly, then reads the result from the null audio
// backend: its records tell which clips were started and in what order, its voice states tell the
// current volume, pitch and loop flag. SetUp installs fresh preferences and the backend before a
// scene exists; startScene then builds the headless game, sets the volumes and loads a scene that
// holds the controller alone. The tests step time and set the time scale themselves, which is how
// real-time and game-time behaviour are told apart. The audio and sound pointers are borrowed,
// from Audio and from the loaded scene.
class SoundControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        // The empty store goes in before the instance is reset, so a profile built afterwards does
        // not pick up volumes that an earlier test saved.
        setPreferences(std::make_unique<InMemoryPreferenceStore>());
        DataController::resetInstance();
        auto b = std::make_unique<NullAudioBackend>();
        // The raw pointer has to be taken before the move, which leaves b null. The backend object
        // itself stays where it is, so audio remains valid until Audio lets go of it.
        audio = b.get();
        Audio::setBackend(std::move(b));
    }
    void TearDown() override {
        // The game goes first, so its sources are torn down while a backend is still installed.
        // The time scale is global state: a test that ended at 0 would otherwise freeze the next
        // one.
        game.reset();
        Time::setTimeScale(1);
        Audio::shutdown();
    }
    /// The race scene's sound alone, with the profile's volumes set first.
    void startScene(float sfx = 1, float music = 1) {
        game = std::make_unique<HeadlessGame>();  // its reset hooks may bring a fresh profile
        DataController::instance().setSfxVolume(sfx);
        DataController::instance().setMusicVolume(music);
        SceneManager::registerScene(
            "soundScene", [] { GameObject::create("SoundController").addComponent<SoundController>(); });
        ASSERT_TRUE(game->loadScene("soundScene"));
        game->step();
        sound = SoundController::instance();
        ASSERT_NE(sound, nullptr);
    }
    /// The device's view of a source's voice: what a player hears from it.
    NullAudioBackend::VoiceState voiceOf(const FadedSource& f) const {
        // A missing source and a voice the backend has no state for both end up as a default
        // VoiceState, without clip or stream, so callers need no null check.
        auto v = f.source() ? audio->voice(f.source()->voice()) : std::nullopt;
        return v ? *v : NullAudioBackend::VoiceState{};
    }
    // Returns -1 when the voice has neither clip nor stream. That keeps "nothing was started"
    // apart from "started but muted", which is 0, so a check for volume 0 fails on a sound that
    // was never started.
    float volumeOf(const FadedSource& f) const {
        auto v = voiceOf(f);
        return v.clip || v.stream ? v.params.volume : -1;
    }
    // Playing is not enough: a source faded or muted to 0 may still be running, so the volume has
    // to exceed 0.001 as well.
    bool heard(const FadedSource& f) const {
        auto* s = f.source();
        return s && s->isPlaying() && volumeOf(f) > 0.001f;
    }
    // Clips started so far whose name begins with the prefix, oldest first; rfind with position 0
    // tries a match at the start of the name and nowhere else. Records of other kinds are skipped.
    std::vector<std::string> plays(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const AudioRecord& r : audio->records())
            if (r.kind == AudioRecord::Kind::Play && r.clip.rfind(prefix, 0) == 0) out.push_back(r.clip);
        return out;
    }
    // A revs pitch of 1 follows the start, so the engine's pitch is then the time scale alone.
    void startEngine(int id = 3) {
        RaceEvents::engineStarted.raise(id);
        RaceEvents::enginePitch.raise(1.0f);
    }

    NullAudioBackend* audio = nullptr;
    std::unique_ptr<HeadlessGame> game;
    SoundController* sound = nullptr;
};

TEST_F(SoundControllerTest, PoolsRotateTheirVariantsAndMergeRequestsInsideTheMinimumInterval) {
    startScene();
    // Near passes: three variants, 0.1 s apart at the least. The first request of the race always plays.
    struct Request {
        double afterSeconds;  // game time since the previous request
        bool heard;
        const char* clip;
    };
    // Traced from the last play: 0.05 s is too early, 0.1 s more makes 0.15 s and plays, the two
    // requests at 0.02 and 0.04 s are dropped, and the next comes at 0.54 s. A dropped request
    // does not use up a variant: whoosh_1 follows whoosh_0 although a refusal lies between them,
    // and after whoosh_2 the rotation returns to whoosh_0.
    const Request requests[] = {
        {0.0, true, "whoosh_0"}, {0.05, false, ""}, {0.1, true, "whoosh_1"}, {0.3, true, "whoosh_2"},
        {0.02, false, ""},       {0.02, false, ""}, {0.5, true, "whoosh_0"}, {0.11, true, "whoosh_1"},
    };
    size_t expected = 0;
    for (const Request& r : requests) {
        // One frame as long as the whole wait. The first request skips it and so arrives with no
        // further time passed since the scene started.
        if (r.afterSeconds > 0) game->step(1, r.afterSeconds);
        RaceEvents::nearPass.raise(1, 100);
        auto p = plays("whoosh");
        if (r.heard) ++expected;
        // Fatal on purpose: when the count is right and this request was heard, the list has at
        // least one entry and p.back() is valid.
        ASSERT_EQ(p.size(), expected) << "after " << r.afterSeconds << " s";
        if (r.heard) {
            EXPECT_EQ(p.back(), r.clip);
        }
    }
}

TEST_F(SoundControllerTest, WhileTheGameStandsStillRaceEffectsPlayOnceButButtonsClickEveryTime) {
    startScene();
    Time::setTimeScale(0);
    for (int i = 0; i < 4; ++i) {
        RaceEvents::nearPass.raise(1, 100);
        RaceEvents::buttonClicked.raise();
        // Each frame lasts 0.2 s of real time, twice the near pass interval, but at scale 0 it
        // adds nothing to game time.
        game->step(1, 0.2);
    }
    EXPECT_EQ(plays("whoosh").size(), 1u) << "game time stands still: the interval never passes";
    EXPECT_EQ(plays("ui_click").size(), 4u) << "the pause menu's buttons must click every time";
    Time::setTimeScale(1);
    // At scale 1 the same 0.2 s counts as game time and exceeds the 0.1 s interval, so the next
    // near pass is the second whoosh.
    game->step(1, 0.2);
    RaceEvents::nearPass.raise(1, 100);
    EXPECT_EQ(plays("whoosh").size(), 2u);
}

TEST_F(SoundControllerTest, TheEngineOfEachCarPlaysAtThePitchOfTheRevsTimesTheTimeScale) {
    startScene();
    struct Case {
        int engine;
        float timeScale, revsPitch, heardPitch;
    };
    // The heard pitch is the product of the two: 2.0 * 0.25 = 0.5 and 1.2 * 0.25 = 0.3. All cases
    // share one scene, so most of them also swap the clip of an engine that is already running,
    // and the second one restarts the same engine.
    const Case cases[] = {
        {0, 1, 1.0f, 1.0f},     {0, 1, 1.8f, 1.8f},     {2, 1, 0.65f, 0.65f},
        {3, 0.25f, 2.0f, 0.5f}, {1, 0.25f, 1.2f, 0.3f}, {3, 1, 2.2f, 2.2f},
    };
    for (const Case& c : cases) {
        Time::setTimeScale(c.timeScale);
        RaceEvents::engineStarted.raise(c.engine);
        RaceEvents::enginePitch.raise(c.revsPitch);
        // Read without stepping a frame, so the clip and the pitch must have reached the voice
        // while the events were being raised.
        auto v = voiceOf(sound->audioCarEngine);
        ASSERT_TRUE(v.clip) << "engine " << c.engine << " is not playing";
        EXPECT_EQ(v.clip->name(), "engine_" + std::to_string(c.engine));
        EXPECT_TRUE(v.params.loop);
        EXPECT_NEAR(v.params.pitch, c.heardPitch, 1e-5f)
            << "engine " << c.engine << " at time scale " << c.timeScale << " and revs pitch " << c.revsPitch;
    }
    // An engine id the catalogue has no sound for still gives the car an engine.
    RaceEvents::engineStarted.raise(42);
    EXPECT_TRUE(heard(sound->audioCarEngine));
}

TEST_F(SoundControllerTest, SlowMotionBendsTheMusicAndLeavingItRestoresThePitchAtOnce) {
    startScene();
    auto music = voiceOf(sound->audioMusic);
    ASSERT_TRUE(music.stream) << "the race music starts with the scene";
    EXPECT_FLOAT_EQ(music.params.pitch, 1);
    // The scale is set before the event in both halves, as the pitch expected is the scale in
    // force when the event arrives. No frame runs before the check: the change has to happen
    // within the raise.
    Time::setTimeScale(0.25f);
    RaceEvents::slowMotionStarted.raise();
    EXPECT_FLOAT_EQ(voiceOf(sound->audioMusic).params.pitch, 0.25f);
    Time::setTimeScale(1);
    RaceEvents::slowMotionEnded.raise();
    EXPECT_FLOAT_EQ(voiceOf(sound->audioMusic).params.pitch, 1);
}

TEST_F(SoundControllerTest, PauseFadesRunOnRealTimeAndFadesOnOneSourceCancelEachOther) {
    startScene();
    startEngine();
    RaceEvents::nitroStarted.raise();
    // Paused: the game clock stands still, the fades run on real time (frames of 1/60 s: a fade is a
    // frame behind the clock at most).
    Time::setTimeScale(0);
    RaceEvents::gamePaused.raise();
    struct At {
        double realSeconds;  // since the pause
        float engine, music;
    };
    double t = 0;
    // Half volume at 0.2 s and silence by 0.45 s fit a linear fade of 0.4 s. One frame of 1/60 s
    // is then worth about 0.042 of volume, which the 0.06 tolerance covers.
    for (const At& a : {At{0.2, 0.5f, 0.5f}, At{0.45, 0, 0}}) {
        game->stepSeconds(a.realSeconds - t);
        t = a.realSeconds;
        EXPECT_NEAR(volumeOf(sound->audioCarEngine), a.engine, 0.06f)
            << "engine " << a.realSeconds << " s into the pause";
        EXPECT_NEAR(volumeOf(sound->audioMusic), a.music, 0.06f)
            << "music " << a.realSeconds << " s into the pause";
    }
    EXPECT_FALSE(heard(sound->audioCarNitroLoop)) << "the nitro must go quiet with the engine during a pause";
    // The time scale is still 0 during these 0.5 s, so the fade back in has to run on real time
    // too.
    RaceEvents::gameResumed.raise();
    game->stepSeconds(0.5);
    Time::setTimeScale(1);
    EXPECT_NEAR(volumeOf(sound->audioCarEngine), 1, 1e-3f);
    EXPECT_NEAR(volumeOf(sound->audioMusic), 1, 1e-3f);
    EXPECT_NEAR(volumeOf(sound->audioCarNitroLoop), 1, 1e-3f) << "the nitro still burning comes back";

    // A crash fades the engine out; a continue restarts it before the fade is over: the engine stays on.
    RaceEvents::engineDied.raise();
    game->stepSeconds(0.1);
    RaceEvents::engineStarted.raise(3);
    // Gives a leftover fade-out time to show itself: if the restart had not cancelled it, it would
    // go on pulling the volume below 1.
    game->stepSeconds(0.6);
    EXPECT_TRUE(heard(sound->audioCarEngine)) << "the engine is silent after a continue";
    EXPECT_NEAR(volumeOf(sound->audioCarEngine), 1, 1e-3f);
}

TEST_F(SoundControllerTest, AVolumeChangeDuringAPauseLandsOnTheFadesTarget) {
    startScene();
    startEngine();
    Time::setTimeScale(0);
    RaceEvents::gamePaused.raise();
    game->stepSeconds(0.5);
    // The pause fades are over by now and both volumes are 0. The new settings may change the
    // level that a resume fades up to, but not the level heard during the pause.
    DataController::instance().setSfxVolume(0.5f);
    DataController::instance().setMusicVolume(0.7f);
    game->stepSeconds(0.1);
    EXPECT_NEAR(volumeOf(sound->audioCarEngine), 0, 1e-3f)
        << "the settings screen un-muted the paused engine";
    EXPECT_NEAR(volumeOf(sound->audioMusic), 0, 1e-3f) << "the settings screen un-muted the paused music";
    RaceEvents::gameResumed.raise();
    game->stepSeconds(0.2);
    DataController::instance().setSfxVolume(0.4f);  // changed again while fading back in
    game->stepSeconds(0.5);
    // The second change has to redirect a running fade: the engine lands on 0.4 and not on the 0.5
    // it set out for, while the music, left alone, reaches 0.7.
    EXPECT_NEAR(volumeOf(sound->audioCarEngine), 0.4f, 1e-3f);
    EXPECT_NEAR(volumeOf(sound->audioMusic), 0.7f, 1e-3f);
}

TEST_F(SoundControllerTest, TheBrakeSquealFadesOnGameTimeAndWithThePauseOnRealTime) {
    startScene();
    sound->startBrakeSound();
    auto squeal = voiceOf(sound->audioCarBrake);
    ASSERT_TRUE(squeal.clip);
    // The pitch varies from one squeal to the next within 0.9 to 1.1, so the test checks the range
    // and not a fixed value.
    EXPECT_GE(squeal.params.pitch, 0.9f);
    EXPECT_LE(squeal.params.pitch, 1.1f);
    EXPECT_FLOAT_EQ(squeal.params.volume, 1);
    // Released: 0.3 s of game time, linear, stepped at the end of each frame (of 1/60 s: a frame behind).
    sound->endBrakeSound();
    game->stepSeconds(0.15);
    EXPECT_NEAR(volumeOf(sound->audioCarBrake), 0.5f, 0.06f);
    sound->endBrakeSound();  // ignored while the fade runs
    game->stepSeconds(0.05);
    // Had the second call restarted the fade from 0.5 over a new 0.3 s, the volume would be near
    // 0.42 here, outside the tolerance around 0.33.
    EXPECT_NEAR(volumeOf(sound->audioCarBrake), 1 - 0.2f / 0.3f, 0.06f);
    // Braking again during the fade: full volume at once, with a new pitch.
    const float firstPitch = squeal.params.pitch;
    sound->startBrakeSound();
    EXPECT_FLOAT_EQ(volumeOf(sound->audioCarBrake), 1);
    EXPECT_NE(voiceOf(sound->audioCarBrake).params.pitch, firstPitch);
    // As long as a whole fade, so a fade that survived the new braking would have silenced the
    // squeal by now.
    game->stepSeconds(0.3);
    EXPECT_TRUE(heard(sound->audioCarBrake)) << "a held brake keeps squealing";
    sound->endBrakeSound();
    game->stepSeconds(0.4);
    // Asks isPlaying and not heard, because a source running on at volume 0 would already count as
    // unheard.
    EXPECT_FALSE(sound->audioCarBrake.source()->isPlaying()) << "the squeal stops when its fade ends";

    // Released just before a pause: game time stops, yet the squeal fades out with the engine.
    sound->startBrakeSound();
    sound->endBrakeSound();
    // This takes about 0.05 / 0.3 of the fade, leaving roughly 0.83 of the volume when game time
    // stops. The pause has to bring down the rest.
    game->stepSeconds(0.05);
    Time::setTimeScale(0);
    RaceEvents::gamePaused.raise();
    game->stepSeconds(0.5);
    EXPECT_FALSE(heard(sound->audioCarBrake)) << "the brake squeals on through the pause";
}

TEST_F(SoundControllerTest, TheEffectsVolumeReachesEverySoundAndZeroSilencesThem) {
    startScene(0.6f, 0);
    startEngine();
    EXPECT_FLOAT_EQ(volumeOf(sound->audioCarEngine), 0.6f)
        << "the engine starts at the profile's effects volume";
    EXPECT_FLOAT_EQ(volumeOf(sound->audioMusic), 0) << "music switched off in the settings";
    DataController::instance().setSfxVolume(0);
    EXPECT_FLOAT_EQ(volumeOf(sound->audioCarEngine), 0);
    RaceEvents::crash.raise(CollisionType::FRONT);
    RaceEvents::nitroStarted.raise();
    sound->startBrakeSound();
    // The record also holds the engine, started at 0.6 before the volume went to 0, so the check
    // is limited to the clips of the three effects started afterwards.
    for (const AudioRecord& r : audio->records()) {
        const bool late =
            r.clip.rfind("crash", 0) == 0 || r.clip.rfind("nitro", 0) == 0 || r.clip == "brake_squeal";
        if (r.kind == AudioRecord::Kind::Play && late) {
            EXPECT_FLOAT_EQ(r.volume, 0) << r.clip << " is heard with the effects volume at 0";
        }
    }
    EXPECT_FALSE(plays("crash").empty());
    // Music at volume 0 was started all the same, so turning it up makes it audible without a
    // restart; with nothing started, volumeOf would give -1.
    DataController::instance().setMusicVolume(1);
    EXPECT_FLOAT_EQ(volumeOf(sound->audioMusic), 1);
}

TEST_F(SoundControllerTest, ATypeWithoutAPoolOrASceneWithoutMusicPlaysNothing) {
    startScene();
    // Counts records of every kind, so a call that touched the backend in some other way than a
    // play would be noticed too.
    const size_t before = audio->records().size();
    sound->playFromPool(static_cast<AudioType>(99));
    EXPECT_EQ(audio->records().size(), before);
    sound->musicSounds.clear();
    sound->startMusic();
    EXPECT_EQ(audio->records().size(), before);
}

TEST_F(SoundControllerTest, TheFirstPlayOfAnEffectIsHeardHoweverEarlyInTheRace) {
    startScene();
    ASSERT_LT(Time::time(), 0.5f)
        << "the case needs a request inside the crash pool's interval from the start";
    // A pool that took its last play to be at time 0 would refuse this request, since less than
    // 0.5 s has passed. Never having played must be a state of its own.
    RaceEvents::crash.raise(CollisionType::FRONT);
    EXPECT_EQ(plays("crash").size(), 1u) << "the first crash of the race was silent";
}

TEST(AudioPoolTest, APoolWithoutClipsPlaysNothing) {
    AudioPool empty;
    empty.minInterval = 0.1f;
    EXPECT_FALSE(empty.play()) << "no clips: nothing to rotate through";
    // Asked twice, so that the first refusal is shown not to change the answer to the next
    // request.
    EXPECT_FALSE(empty.play());
}

TEST_F(SoundControllerTest, TheTyresAreHeardAtTheSkidsMoments) {
    // Builds its own scene in place of startScene, because the skid controller has to sit beside
    // the sound controller. The test then goes from skid event to voice through both of them.
    game = std::make_unique<HeadlessGame>();
    SceneManager::registerScene("skidScene", [] {
        GameObject::create("SoundController").addComponent<SoundController>();
        GameObject::create("SkidSound").addComponent<SkidSoundController>();
    });
    ASSERT_TRUE(game->loadScene("skidScene"));
    game->step();
    sound = SoundController::instance();
    ASSERT_NE(sound, nullptr);
    RaceEvents::brakeSkidStarted.raise();
    EXPECT_TRUE(heard(sound->audioCarBrake)) << "a brake skid squeals";
    RaceEvents::brakeSkidEnded.raise();
    game->stepSeconds(0.5);
    EXPECT_FALSE(heard(sound->audioCarBrake)) << "the squeal fades when the skid ends";
    // Compares the number of plays before and after, so it holds whichever skid variant is chosen.
    const size_t before = plays("").size();
    RaceEvents::steeringSkidStarted.raise();
    EXPECT_GT(plays("").size(), before) << "a steering skid plays the skid sound";
}

}  // namespace
}  // namespace ks::testing
