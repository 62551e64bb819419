// The real mixer through OpenAL Soft's loopback device: what the capture file holds is what a player hears.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/peak_limiter.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"

namespace ks {
namespace {

using namespace ks::testing_support;

// Makes a mono tone at 44100 Hz. With a whole number of cycles, such as 440 Hz for 1 s, the clip
// can loop without a jump.
AudioClipPtr sine(const std::string& name, float hz, float seconds, float amplitude) {
    std::vector<float> s(static_cast<size_t>(seconds * 44100));
    for (size_t i = 0; i < s.size(); ++i) s[i] = amplitude * std::sin(2 * 3.14159265f * hz * i / 44100.0f);
    return AudioClip::fromFloat(name, std::move(s), 1, 44100);
}

/// An endless tone made as it plays, counting how much the mixer pulled.
class ToneStream : public AudioStream {
  public:
    explicit ToneStream(float hz) : hz_(hz) {}
    const std::string& name() const override { return name_; }
    int channels() const override { return 1; }
    int sampleRate() const override { return 44100; }
    // Fills the whole request each time, so the stream never ends. The position carries over
    // between calls, which keeps the wave continuous across buffer borders.
    size_t read(float* out, size_t frames) override {
        for (size_t i = 0; i < frames; ++i, ++at_)
            out[i] = 0.5f * std::sin(2 * 3.14159265 * hz_ * at_ / 44100.0);
        return frames;
    }
    void rewind() override { at_ = 0; }
    // Frames read since the last rewind, not over the stream's whole life, since rewind() resets
    // the same counter.
    uint64_t pulled() const { return at_; }

  private:
    std::string name_ = "tone";
    float hz_;
    uint64_t at_ = 0;
};

// A test plays voices, moves the clock with run(), then calls finish() once and measures the
// returned recording.
class OpenAlCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        // The clock is reset before the backend is created, so time left over from another test
        // cannot enter the capture.
        Time::reset();
        folder = makeTempFolder("capture");
        path = (folder / "mix.wav").string();
        backend = createOpenAlAudioBackend(OpenAlOptions{path});
        ASSERT_TRUE(backend->audible()) << "the loopback mixer did not open";
    }
    void TearDown() override {
        // The capture file lies in the folder, so the backend has to let go of it before the
        // folder is removed. After finish() the pointer is already null and this does nothing.
        backend.reset();
        removeTempFolder(folder);
    }
    /// Frames of 1/60 s on the manual clock, the backend updated once a frame like the game does.
    void run(double seconds) {
        // Rounding gives whole frames, 90 for 1.5 s. The clock moves before update(), so each
        // update has a new sixtieth of a second to mix.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) {
            Time::advance(1.0 / 60);
            backend->update();
        }
    }
    // Destroying the backend completes the file, so this must come before reading it. No voice can
    // be played or stopped afterwards.
    WavFile finish() {
        backend.reset();
        return readWav(path);
    }
    std::filesystem::path folder;
    std::string path;
    std::unique_ptr<AudioBackend> backend;
};

TEST_F(OpenAlCaptureTest, CapturesEveryRealSecondOfTheClockAtThePlayedPitch) {
    backend->play(sine("a440", 440, 1, 0.5f), VoiceParams{.volume = 1, .pitch = 1, .loop = true});
    run(1.5);
    backend->play(sine("a440", 440, 1, 0.5f), VoiceParams{.volume = 1, .pitch = 2, .loop = true});
    run(0.5);
    WavFile w = finish();
    ASSERT_EQ(w.channels, 2);
    ASSERT_EQ(w.sampleRate, 44100);
    // 90 and 30 frames add up to 2 s, with one frame of tolerance.
    EXPECT_NEAR(w.seconds(), 2.0, 1.0 / 60) << "the file must be as long as the time that passed";
    EXPECT_GT(rmsOf(w.mono, 0, 44100), 0.05f) << "the tone is missing from the capture";
    // Measures 0.1 s starting at 0.5 s, when the first voice is still alone.
    EXPECT_NEAR(strongestFrequency(w.mono, 22050, 4410, 44100, 300, 1000), 440, 3);
    // Half a second in, the second voice at pitch 2 sounds an octave up alongside.
    EXPECT_NEAR(strongestFrequency(w.mono, 44100 * 3 / 2 + 4410, 4410, 44100, 600, 1200), 880, 3);
}

TEST_F(OpenAlCaptureTest, ManyLoudSoundsAtOnceNeverClip) {
    // Eight full-scale tones from 200 to 459 Hz could add up to far more than full scale. Their
    // different pitches keep them from simply cancelling or moving in step.
    for (int i = 0; i < 8; ++i)
        backend->play(sine("loud" + std::to_string(i), 200 + 37 * i, 1, 1.0f), VoiceParams{.volume = 1});
    run(1);
    WavFile w = finish();
    EXPECT_EQ(w.clippedSamples, 0);
    EXPECT_LE(peakOf(w.mono, 0, w.mono.size()), 0.9f);
    EXPECT_GT(rmsOf(w.mono, 0, 22050), 0.2f) << "the limiter must not silence the mix";
}

TEST_F(OpenAlCaptureTest, StreamsAreFedAheadSoTheyNeverGoSilent) {
    auto tone = std::make_shared<ToneStream>(330);
    VoiceId v = backend->playStream(tone, VoiceParams{.volume = 1});
    run(3);
    EXPECT_TRUE(backend->isPlaying(v));
    // Three seconds need 132300 frames, so the limit of 176400 allows at most one second of
    // reading ahead.
    EXPECT_LT(tone->pulled(), 44100u * 4) << "the stream is read a little ahead, not all at once";
    backend->stop(v);
    run(0.5);
    WavFile w = finish();
    // Checks thirty windows of 0.1 s one by one, because an average over the whole 3 s would hide
    // a short gap.
    for (size_t at = 0; at + 4410 <= 44100 * 3; at += 4410)
        EXPECT_GT(rmsOf(w.mono, at, 4410), 0.1f) << "gap in the streamed tone at " << at / 44100.0 << " s";
    // Starts 0.1 s after the stop, leaving time for the sound to die away.
    EXPECT_LT(rmsOf(w.mono, 44100 * 3 + 4410, 4410), 0.001f) << "a stopped stream must fall silent";
}

TEST_F(OpenAlCaptureTest, APlacedSoundComesFromItsSideOfTheListener) {
    backend->setListener(Vec3{0, 0, 0}, Quat{1, 0, 0, 0});
    const VoiceParams right{.volume = 1, .spatial = true, .position = Vec3{8, 0, 2}};
    VoiceId v = backend->play(sine("horn", 500, 0.5f, 0.5f), right);
    run(0.5);
    // Stopped before the left one starts, so the two halves of the recording hold one side each.
    backend->stop(v);
    const VoiceParams left{.volume = 1, .spatial = true, .position = Vec3{-8, 0, 2}};
    backend->play(sine("horn", 500, 0.5f, 0.5f), left);
    run(0.5);
    WavFile w = finish();
    ASSERT_EQ(w.left.size(), w.mono.size());
    // The windows cover 0.1 to 0.4 s and 0.6 to 0.9 s, keeping clear of the start and end of each
    // sound.
    const size_t first = 4410, second = 22050 + 4410, n = 13230;
    EXPECT_GT(rmsOf(w.right, first, n), 1.5f * rmsOf(w.left, first, n))
        << "a car on the right sounds from the left";
    EXPECT_GT(rmsOf(w.left, second, n), 1.5f * rmsOf(w.right, second, n))
        << "a car on the left sounds from the right";
}

TEST(PeakLimiterTest, HoldsPeaksUnderTheCeilingAndRecoversAfterwards) {
    PeakLimiter limiter(1000, 0.8f, 0.05f);
    std::vector<float> s(2000, 0.4f);
    // A burst of 100 samples at 3.0 needs a gain below 0.27 to fit under 0.8. The 1800 samples
    // after it give the limiter time to recover.
    for (size_t i = 100; i < 200; ++i) s[i] = (i % 2 ? 3.0f : -3.0f);
    limiter.process(s.data(), s.size(), 1);
    for (float v : s) EXPECT_LE(std::fabs(v), 0.8f);
    EXPECT_NEAR(s[1999], 0.4f, 0.01f) << "quiet sound after a peak must come back to its own level";
    // This sample lies 50 before the burst, so the gain reduction must not reach back that far.
    EXPECT_FLOAT_EQ(s[50], 0.4f) << "sound under the ceiling passes untouched";
}

}  // namespace
}  // namespace ks
