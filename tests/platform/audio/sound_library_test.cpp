// The synthesised sound library: every effect type has audible clips that do not clip, the loops join
// without a click, the four engines are four different engines, and the music is music.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "content/synth/sounds.h"
#include "platform/audio/audio_clips.h"
#include "platform/engine/log.h"
#include "support/wav_file.h"

namespace ks {
namespace {

using namespace ks::testing_support;

const sounds::PoolSetup* poolOf(const std::vector<sounds::PoolSetup>& pools, AudioType t) {
    for (const auto& p : pools)
        if (p.type == t) return &p;
    return nullptr;
}

class SoundLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AudioClips::clear();
        sounds::registerClips();
    }
    void TearDown() override { AudioClips::clear(); }
};

TEST_F(SoundLibraryTest, EveryEffectTypeHasAudibleClipsThatDoNotClip) {
    for (int t = 0; t <= static_cast<int>(AudioType::AUDIENCE_LOSE); ++t) {
        const sounds::PoolSetup* pool = poolOf(sounds::racePools(), static_cast<AudioType>(t));
        ASSERT_NE(pool, nullptr) << "sound type " << t << " has no pool";
        EXPECT_FALSE(pool->clips.empty()) << pool->name;
        EXPECT_GT(pool->minInterval, 0) << pool->name;
        std::set<const AudioClip*> variants;
        for (const std::string& path : pool->clips) {
            AudioClipPtr clip = AudioClips::load(path);
            ASSERT_TRUE(clip) << path;
            EXPECT_EQ(AudioClips::load(path).get(), clip.get()) << path << " is rendered once and kept";
            EXPECT_GT(clip->length(), 0.03f) << path;
            EXPECT_LT(clip->length(), 3.0f) << path << " is too long for a short effect";
            EXPECT_GT(rmsOf(clip->samples(), 0, clip->samples().size()), 0.02f) << path << " is silent";
            EXPECT_LE(peakOf(clip->samples(), 0, clip->samples().size()), 0.95f) << path << " would clip";
            variants.insert(clip.get());
        }
        EXPECT_EQ(variants.size(), pool->clips.size()) << pool->name << ": its variants must differ";
    }
}

TEST_F(SoundLibraryTest, EachEngineLoopIsAsLongAsItsRender) {
    // The loop tells its length before it is rendered; a render of another length would be cut or padded.
    for (int id = 0; id < sounds::engineVariants; ++id) {
        AudioClipPtr made = sounds::renderEngineLoop(id);
        AudioClipPtr loop = sounds::engineLoop(id);
        EXPECT_EQ(loop->frames(), made->frames()) << "engine " << id;
        EXPECT_EQ(loop->sampleRate(), made->sampleRate()) << "engine " << id;
        EXPECT_EQ(loop->channels(), made->channels()) << "engine " << id;
        EXPECT_EQ(loop->samples(), made->samples()) << "engine " << id;
    }
}

TEST_F(SoundLibraryTest, EveryEffectClipIsAsLongAsItsRenderAndSoundsTheSame) {
    // Effect clips are handed out before they are rendered, on the length listed for them; a render that
    // came out longer or shorter would be cut or padded, so each listed length must be its render's.
    for (const std::string& name : sounds::clipNames()) {
        AudioClipPtr shared = sounds::clipByName(name);
        AudioClipPtr made = sounds::renderClip(name);
        ASSERT_TRUE(shared && made) << name;
        EXPECT_EQ(shared->frames(), made->frames()) << name;
        EXPECT_EQ(shared->sampleRate(), made->sampleRate()) << name;
        EXPECT_EQ(shared->channels(), made->channels()) << name;
        EXPECT_EQ(shared->samples(), made->samples()) << name;
    }
}

TEST_F(SoundLibraryTest, TheInterfaceHasEverySoundTheMenusPlay) {
    for (AudioType t : {AudioType::UI_CLICK, AudioType::UI_POPUP, AudioType::UI_PURCHASE,
                        AudioType::COIN_COUNTING, AudioType::COIN_COUNTING_LONG, AudioType::AUDIENCE_WIN,
                        AudioType::AUDIENCE_LOSE, AudioType::UI_MINIGAMETICK, AudioType::UI_CAR_WIN})
        EXPECT_NE(poolOf(sounds::interfacePools(), t), nullptr) << "interface sound " << static_cast<int>(t);
    EXPECT_EQ(poolOf(sounds::interfacePools(), AudioType::CRASH), nullptr) << "the menus play no race sounds";
}

TEST_F(SoundLibraryTest, LoopsJoinWithoutAClick) {
    std::vector<std::string> loops = {sounds::nitroLoopPath, sounds::brakePath, "Sounds/Effects/skid"};
    for (int id = 0; id < sounds::engineVariants; ++id) loops.push_back(sounds::enginePath(id));
    for (const std::string& path : loops) {
        AudioClipPtr clip = AudioClips::load(path);
        ASSERT_TRUE(clip) << path;
        const auto& s = clip->samples();
        float largest = 0;
        for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::fabs(s[i] - s[i - 1]));
        EXPECT_LE(std::fabs(s.front() - s.back()), largest) << path << " clicks where it loops";
    }
}

TEST_F(SoundLibraryTest, TheFourEnginesAreDifferentEnginesLedByTheirFiringNote) {
    // What tells engines apart by ear: the firing note (how deep) and the brightness (where the energy is).
    struct Voice {
        float firingHz, brightnessHz;
    };
    std::vector<Voice> voices;
    for (int id = 0; id < sounds::engineVariants; ++id) {
        AudioClipPtr clip = AudioClips::load(sounds::enginePath(id));
        ASSERT_TRUE(clip);
        EXPECT_NEAR(clip->length(), 1.0f, 0.001f);
        const float f = sounds::engineFiringHz(id);
        // The firing note must lead the low end, so the revs are heard (and measured) as its pitch.
        EXPECT_NEAR(strongestFrequency(clip->samples(), 0, 44100, 44100, f * 0.8f, f * 2.6f), f, 1.5f)
            << "engine " << id << ": a harmonic drowns the firing note";
        const float zeroCrossingHz = [&] {
            int z = 0;
            for (size_t i = 1; i < clip->samples().size(); ++i)
                z += (clip->samples()[i - 1] < 0) != (clip->samples()[i] < 0);
            return z / 2.0f;
        }();
        voices.push_back({f, zeroCrossingHz});
    }
    for (size_t a = 0; a < voices.size(); ++a)
        for (size_t b = a + 1; b < voices.size(); ++b) {
            const float note = std::fabs(std::log2(voices[a].firingHz / voices[b].firingHz));
            const float bright = std::fabs(std::log2(voices[a].brightnessHz / voices[b].brightnessHz));
            EXPECT_TRUE(note > 0.25f || bright > 0.25f)
                << "engines " << a << " and " << b << " sound alike: " << voices[a].firingHz << "/"
                << voices[b].firingHz << " Hz, brightness " << voices[a].brightnessHz << "/"
                << voices[b].brightnessHz;
        }
    // The truck is the deepest engine and the V12 the highest, as players expect of them.
    EXPECT_LT(sounds::engineFiringHz(2), sounds::engineFiringHz(0));
    EXPECT_GT(sounds::engineFiringHz(3), sounds::engineFiringHz(1));
    Log::setEcho(false);
    EXPECT_EQ(AudioClips::load("Sounds/Car/engine_9"), nullptr);
}

TEST(MusicStreamTest, MusicHasBeatChordsAndAMelodyAndRestartsTheSame) {
    for (AudioStreamPtr stream : {sounds::menuMusic(), sounds::miniGameMusic(), sounds::raceMusic(0)}) {
        auto* music = dynamic_cast<sounds::MusicStream*>(stream.get());
        ASSERT_NE(music, nullptr);
        const size_t frames = 44100 * 24;
        std::vector<float> stereo(frames * 2);
        ASSERT_EQ(stream->read(stereo.data(), frames), frames) << "music never runs out";
        std::vector<float> mono(frames);
        for (size_t i = 0; i < frames; ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        EXPECT_LE(peakOf(mono, 0, frames), 0.85f) << stream->name();
        // Chords move: the bass's root changes from bar to bar.
        std::set<int> roots(music->barRoots().begin(), music->barRoots().end());
        EXPECT_GE(roots.size(), 3u) << stream->name() << " stays on one chord: a drone";
        // A beat: loudness over sixteenths rises and falls, not a steady wash.
        const size_t six = static_cast<size_t>(music->barSeconds() / 16 * 44100);
        float quiet = 1, loud = 0;
        for (size_t at = 44100 * 12; at + six < frames; at += six) {
            quiet = std::min(quiet, rmsOf(mono, at, six));
            loud = std::max(loud, rmsOf(mono, at, six));
        }
        EXPECT_GT(loud, 0.05f) << stream->name() << " is silent";
        EXPECT_GT(loud, quiet * 1.6f) << stream->name() << " has no rhythm";
        // A melody: the strongest pitch of the upper register changes often.
        std::set<int> pitches;
        for (size_t at = 44100 * 12; at + 4410 < frames; at += 44100)
            pitches.insert(static_cast<int>(strongestFrequency(mono, at, 4410, 44100, 250, 1300, 5) / 10));
        EXPECT_GE(pitches.size(), 5u) << stream->name() << " has no tune";
        // Rewinding plays the same piece again from its start.
        std::vector<float> first(stereo.begin(), stereo.begin() + 44100), again(44100);
        stream->rewind();
        stream->read(again.data(), 22050);
        EXPECT_EQ(first, again) << stream->name();
    }
}

TEST(MusicStreamTest, EachCycleTakesNewChordsAndKeySoTheMusicDoesNotRepeat) {
    sounds::MusicStream music(sounds::MusicStyle::Race, 7001, "race");
    // The notes are what repeat or not; skipping composes every bar without spending time on its sound.
    const double minutes = 5;
    music.skip(static_cast<size_t>(minutes * 60 * 44100));
    const std::vector<uint64_t>& bars = music.barFingerprints();
    ASSERT_GT(bars.size(), 120u);
    // No stretch of eight bars comes back note for note over the whole time.
    int repeats = 0;
    for (size_t a = 0; a + 8 <= bars.size(); ++a)
        for (size_t b = a + 1; b + 8 <= bars.size(); ++b)
            repeats +=
                std::equal(bars.begin() + static_cast<long>(a), bars.begin() + static_cast<long>(a) + 8,
                           bars.begin() + static_cast<long>(b));
    EXPECT_EQ(repeats, 0) << "eight bars repeat exactly within " << minutes << " minutes";
    // Yet it is a song, not noodling: the chords of a cycle's two verses are the same.
    std::set<int> roots(music.barRoots().begin(), music.barRoots().end());
    EXPECT_LE(roots.size(), 20u);
}

}  // namespace
}  // namespace ks
