/*
 * Drives AudioSource components, the static Audio controls, AudioClip and two backends, and checks
 * what reaches the sound layer. In the fixture tests a source's calls travel through Audio to a
 * null backend, whose list of records and live voices are then read back through a raw pointer.
 * Playback time moves there by running engine frames, so no test waits for real sound. The
 * AudioClip tests need neither engine nor backend. The OpenAL tests call their backend directly,
 * and two of them do so in a child process, because environment settings and the stderr
 * redirection must not leak into other tests.
 */
#include "platform/audio/audio_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/audio/null_audio_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace ks {
namespace {

// Builds a mono clip of constant level at 1000 samples a second, so one sample is one millisecond:
// 0.5 s gives 500 frames and 0.001 s gives a single frame.
AudioClipPtr clipOf(const std::string& name, float seconds) {
    return AudioClip::fromFloat(name, std::vector<float>(static_cast<size_t>(seconds * 1000), 0.25f), 1,
                                1000);
}

// Gives each test a fresh engine and a null backend of its own, so record counts start from zero.
class AudioSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::create();
        auto b = std::make_unique<NullAudioBackend>();
        // The raw pointer has to be taken before the move, which leaves b empty. Audio owns the
        // backend from then on.
        audio = b.get();
        Audio::setBackend(std::move(b));
    }
    void TearDown() override {
        // The engine goes down first, so the backend is still installed while the engine shuts
        // down.
        Engine::shutdown();
        Audio::shutdown();
    }
    // Not owned: it points into the backend held by Audio and must not be used after TearDown.
    NullAudioBackend* audio = nullptr;
};

TEST_F(AudioSourceTest, NullBackendRecordsPlaysAndStopsWithVolumeAndPitch) {
    auto& go = GameObject::create("car");
    auto& src = go.addComponent<AudioSource>();
    src.clip = clipOf("engine_loop", 1);
    src.setVolume(0.4f);
    src.setPitch(1.5f);
    src.setLoop(true);
    src.play();
    src.playOneShot(clipOf("horn", 0.5f), 0.5f);
    src.stop();

    const auto& r = audio->records();
    // The setters called before play() leave no records, so the three entries are the play, the
    // one-shot and the stop. The single Stop names the source's own clip; the horn gets none.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, AudioRecord::Kind::Play);
    EXPECT_EQ(r[0].clip, "engine_loop");
    EXPECT_FLOAT_EQ(r[0].volume, 0.4f);
    EXPECT_FLOAT_EQ(r[0].pitch, 1.5f);
    EXPECT_TRUE(r[0].loop);
    EXPECT_EQ(r[1].clip, "horn");
    // 0.4 source volume times 0.5 scale gives 0.2.
    EXPECT_FLOAT_EQ(r[1].volume, 0.2f) << "a one-shot plays at the source volume times its scale";
    EXPECT_EQ(r[2].kind, AudioRecord::Kind::Stop);
    EXPECT_EQ(r[2].clip, "engine_loop");
    EXPECT_EQ(audio->playCount("horn"), 1);
}

TEST_F(AudioSourceTest, NullBackendKeepsABoundedRecordOfTheLatestSoundsAndEveryLiveVoice) {
    auto loop = clipOf("engine_loop", 1);
    auto blip = clipOf("blip", 0.001f);
    VoiceParams looping;
    looping.loop = true;
    const VoiceId engine = audio->play(loop, looping);
    VoiceId last = 0;
    // More than twice the limit, so the list has to drop old entries on the way instead of just
    // filling up.
    const size_t plays = NullAudioBackend::kMaxRecords * 2 + 7;
    for (size_t i = 0; i < plays; ++i) last = audio->play(blip, {});
    EXPECT_LE(audio->records().size(), NullAudioBackend::kMaxRecords);
    // The lower bound leaves room for dropping old records in blocks, as long as at least half the
    // limit stays.
    EXPECT_GE(audio->records().size(), NullAudioBackend::kMaxRecords / 2);
    EXPECT_EQ(audio->records().back().voice, last) << "the newest play is kept";
    // Voice ids grow with each play, so strictly rising ids prove both the order and that no play
    // is listed twice.
    for (size_t i = 1; i < audio->records().size(); ++i)
        EXPECT_LT(audio->records()[i - 1].voice, audio->records()[i].voice) << "oldest first";
    // The loop was the first play and its record has been pushed out by now, so live voices must
    // be tracked apart from the record list.
    EXPECT_TRUE(audio->isPlaying(engine)) << "a looping voice outlives any number of other plays";
    audio->setVolume(engine, 0.3f);
    ASSERT_TRUE(audio->voice(engine).has_value());
    EXPECT_FLOAT_EQ(audio->voice(engine)->params.volume, 0.3f);
    audio->stop(engine);
    EXPECT_FALSE(audio->isPlaying(engine));
    EXPECT_EQ(audio->records().back().kind, AudioRecord::Kind::Stop);
    // The Stop entry still knows the clip name although the matching Play entry is gone.
    EXPECT_EQ(audio->records().back().clip, "engine_loop");
}

TEST_F(AudioSourceTest, PitchChangesReachThePlayingVoice) {
    auto& src = GameObject::create("car").addComponent<AudioSource>();
    src.clip = clipOf("engine_loop", 1);
    src.setLoop(true);
    src.play();
    src.setPitch(2.2f);
    src.setVolume(0.3f);
    // Changing pitch and volume on a sounding source adjusts the live voice and adds no record.
    // The new values are therefore read from the voice, not from the Play record.
    ASSERT_EQ(audio->records().size(), 1u);
    auto v = audio->voice(audio->records()[0].voice);
    ASSERT_TRUE(v.has_value());
    EXPECT_FLOAT_EQ(v->params.pitch, 2.2f);
    EXPECT_FLOAT_EQ(v->params.volume, 0.3f);
}

TEST_F(AudioSourceTest, AOneShotClipEndsAfterItsLengthAtItsPitch) {
    auto& src = GameObject::create("ui").addComponent<AudioSource>();
    src.clip = clipOf("crash", 1.0f);
    src.setPitch(2);  // twice as fast: done in half a second
    src.play();
    EXPECT_TRUE(src.isPlaying());
    // 24 frames of 1/60 s are 0.4 s of game time, which at pitch 2 is 0.8 s into the clip. time()
    // counts clip seconds, not elapsed seconds.
    Engine::get().runFrames(24, 1.0 / 60);
    EXPECT_TRUE(src.isPlaying());
    EXPECT_NEAR(src.time(), 0.8f, 0.05f);
    // 36 frames in total are 0.6 s, or 1.2 s of clip at pitch 2, which is past its 1.0 s end.
    Engine::get().runFrames(12, 1.0 / 60);
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(AudioSourceTest, DeactivatingTheObjectStopsItsSound) {
    auto& go = GameObject::create("menu");
    auto& src = go.addComponent<AudioSource>();
    src.clip = clipOf("music_loop", 2);
    src.setLoop(true);
    src.play();
    go.setActive(false);
    EXPECT_FALSE(src.isPlaying());
    // Deactivation must send a real stop to the backend, not merely make the source report
    // silence.
    ASSERT_EQ(audio->records().size(), 2u);
    EXPECT_EQ(audio->records()[1].kind, AudioRecord::Kind::Stop);

    // Set while the object is inactive, so the restart shows that the flag counts at activation
    // and not just when the component is added.
    src.playOnAwake = true;
    go.setActive(true);
    EXPECT_TRUE(src.isPlaying()) << "play-on-awake sources start again when shown";
}

TEST_F(AudioSourceTest, MuteAndMasterVolumeSetOneGain) {
    Audio::setMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(audio->masterGain(), 0.5f);
    // Muting drives the gain to zero but keeps the master volume, so unmuting returns to 0.5
    // without setting it again.
    Audio::setMuted(true);
    EXPECT_FLOAT_EQ(audio->masterGain(), 0.0f);
    Audio::setMuted(false);
    EXPECT_FLOAT_EQ(audio->masterGain(), 0.5f);
    // Values above the range are clamped: 3 becomes 1.
    Audio::setMasterVolume(3);
    EXPECT_FLOAT_EQ(Audio::masterVolume(), 1.0f);
}

TEST(AudioClipTest, SamplesAreKeptWholeFramesInRange) {
    // Five values in two channels make two whole frames and the odd 0.1 is left out. Of the rest,
    // 2.0 is clamped to 1.0 and NAN becomes silence. Two frames at 100 per second last 0.02 s.
    auto stereo = AudioClip::fromFloat("s", {0.5f, -0.5f, 2.0f, NAN, 0.1f}, 2, 100);
    EXPECT_EQ(stereo->frames(), 2u) << "a trailing half frame is dropped";
    EXPECT_EQ(stereo->samples(), (std::vector<float>{0.5f, -0.5f, 1.0f, 0.0f}));
    EXPECT_FLOAT_EQ(stereo->length(), 0.02f);
    // Sixteen-bit samples are divided by 32768: -32768 becomes -1.0 and 16384 becomes 0.5, which
    // converts back to exactly 16384.
    auto pcm = AudioClip::fromInt16("p", {-32768, 0, 16384}, 1, 8000);
    EXPECT_FLOAT_EQ(pcm->samples()[0], -1.0f);
    EXPECT_FLOAT_EQ(pcm->samples()[2], 0.5f);
    EXPECT_EQ(pcm->toInt16()[2], 16384);
}

TEST(AudioClipTest, DeferredClipTellsItsLengthAndRendersOnceOnFirstRead) {
    int renders = 0;
    // The arguments promise two channels at 100 frames a second for 3 frames, hence 0.03 s. Name,
    // frame count and length are answered from this promise without calling the render function.
    auto clip = AudioClip::deferred("d", 2, 100, 3, [&renders] {
        ++renders;
        return AudioClip::fromFloat("made", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 2, 100);
    });
    EXPECT_EQ(clip->frames(), 3u);
    EXPECT_FLOAT_EQ(clip->length(), 0.03f);
    // The clip keeps its own name, not the one the render function gives its result.
    EXPECT_EQ(clip->name(), "d");
    EXPECT_FALSE(clip->rendered());
    EXPECT_EQ(renders, 0);
    // This first read of the samples triggers the render; toInt16() below reuses the result, so
    // the counter stays at 1.
    EXPECT_EQ(clip->samples(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(clip->toInt16().size(), 6u);
    EXPECT_TRUE(clip->rendered());
    EXPECT_EQ(renders, 1) << "the samples are made once and kept";
}

TEST(AudioClipTest, DeferredClipKeepsItsPromisedLengthWhateverTheRenderMade) {
    struct Case {
        std::vector<float> made;
        int madeChannels;
        std::vector<float> kept;
    };
    const std::vector<Case> cases = {
        {{0.5f}, 1, {0.5f, 0, 0}},                          // too short: padded with silence
        {{0.1f, 0.2f, 0.3f, 0.4f}, 1, {0.1f, 0.2f, 0.3f}},  // too long: cut
        {{0.1f, 0.2f}, 2, {0, 0, 0}},                       // another channel count: silence
    };
    // Each clip promises three mono frames. The samples are read inside the loop body, while the
    // case captured by reference is still valid.
    for (const Case& c : cases) {
        auto clip = AudioClip::deferred(
            "d", 1, 100, 3, [&c] { return AudioClip::fromFloat("m", c.made, c.madeChannels, 100); });
        EXPECT_EQ(clip->samples(), c.kept);
        EXPECT_EQ(clip->frames(), 3u);
    }
    // A render that returns no clip at all still yields the promised two frames, as silence.
    auto failed = AudioClip::deferred("d", 1, 100, 2, [] { return AudioClipPtr{}; });
    EXPECT_EQ(failed->samples(), (std::vector<float>{0, 0}));
}

TEST_F(AudioSourceTest, NullBackendPlaysADeferredClipWithoutRenderingIt) {
    // Nobody hears the null backend: it keeps time on the clip's length and records the play, but never
    // needs the samples.
    int renders = 0;
    // 50 frames at 100 a second make a half-second clip. The counter would betray any render
    // during the plays below.
    auto clip = AudioClip::deferred("quiet", 1, 100, 50, [&renders] {
        ++renders;
        return AudioClip::fromFloat("quiet", std::vector<float>(50, 0.1f), 1, 100);
    });
    GameObject& go = GameObject::create("speaker");
    AudioSource& src = go.addComponent<AudioSource>();
    src.clip = clip;
    src.setPitch(2);
    src.play();
    EXPECT_TRUE(src.isPlaying());
    // 18 frames are 0.3 s, or 0.6 s of clip at pitch 2, just past its 0.5 s end.
    Engine::get().runFrames(18, 1.0 / 60);
    EXPECT_FALSE(src.isPlaying()) << "half a second at double speed is over after a quarter";
    src.setLoop(true);
    src.play();
    // 36 frames are 0.6 s, or 1.2 s of clip at pitch 2. Two full loops take 1.0 s of that, leaving
    // the position at 0.2 s.
    Engine::get().runFrames(36, 1.0 / 60);
    EXPECT_TRUE(src.isPlaying());
    EXPECT_NEAR(src.time(), 0.2f, 0.05f) << "1.2 s into a half-second loop";
    // Calling update() directly checks that it does not touch the samples either.
    audio->update();
    EXPECT_EQ(audio->playCount("quiet"), 2);
    EXPECT_EQ(renders, 0);
    EXPECT_FALSE(clip->rendered());
}

TEST(OpenAlAudioBackendTest, PlaysOnTheNullDriverWithoutErrors) {
    // CTest sets ALSOFT_DRIVERS=null; a direct run of the binary gets the same here.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Capture begins before the backend is created, so messages from opening the device count too.
    Log::startCapture();
    auto backend = createOpenAlAudioBackend();
    ASSERT_TRUE(backend->audible()) << backend->name();
    // The third value makes the voice loop, so it cannot run out by itself before the stop is
    // checked.
    VoiceId v = backend->play(clipOf("horn", 0.5f), VoiceParams{0.8f, 1.2f, true, 0});
    ASSERT_NE(v, 0u);
    EXPECT_TRUE(backend->isPlaying(v));
    backend->setPitch(v, 1.6f);
    backend->stop(v);
    EXPECT_FALSE(backend->isPlaying(v));
    // Destroyed before the log is checked, so errors during teardown are caught as well. The
    // front() in the message below is evaluated only if the list is not empty.
    backend.reset();
    EXPECT_TRUE(Log::captured().empty()) << Log::captured().front();
    Log::stopCapture();
}

TEST(OpenAlAudioBackendTest, WithNoDeviceItRunsMutedAfterOneLogLine) {
    // In a fresh process: OpenAL reads its driver list once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code. Without a device a play must still return a nonzero
    // voice that counts as playing, so game logic sees the same behaviour as with sound. After 51
    // plays the log must still hold exactly one line, so the failure is not repeated per play.
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
            Log::setEcho(false);
            Log::startCapture();
            auto backend = createOpenAlAudioBackend();
            auto clip = clipOf("crash", 0.5f);
            VoiceId v = backend->play(clip, VoiceParams{});
            bool ok = !backend->audible() && v != 0 && backend->isPlaying(v);
            for (int i = 0; i < 50; ++i) backend->play(clip, VoiceParams{});
            ok = ok && Log::captured().size() == 1;
            backend.reset();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OpenAlAudioBackendTest, StartsWithAtMostOneLineOnTheTerminal) {
    // Whatever the machine has (a sound card, a sound server or nothing), opening the default device must
    // not spill library errors onto the player's terminal.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Descriptor 2 itself is redirected to a temporary file, because a library writes to stderr
    // without going through Log. Exit code 2 means that setup failed and 1 means too many lines.
    // The inner block destroys the backend before the file is read, so anything printed while
    // closing is counted too.
    EXPECT_EXIT(
        {
            unsetenv("ALSOFT_DRIVERS");
            unsetenv("ALSOFT_LOGLEVEL");
            char path[] = "/tmp/kestrune-audio-stderr-XXXXXX";
            int fd = mkstemp(path);
            if (fd < 0 || dup2(fd, 2) < 0) std::exit(2);
            {
                auto backend = createOpenAlAudioBackend();
                backend->play(clipOf("ui_click", 0.05f), VoiceParams{});
            }
            std::ifstream in(path);
            int lines = 0;
            for (std::string l; std::getline(in, l);) ++lines;
            unlink(path);
            std::exit(lines <= 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ks
