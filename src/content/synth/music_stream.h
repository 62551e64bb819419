#pragma once
// The game's music, composed and played as it streams: a seeded composer writes one bar at a time (chords
// from a set of progressions, melodies from motifs that repeat, vary and resolve, a bass line and drums)
// and a small synthesiser plays it. Every cycle of sections (about a minute) takes new progressions and
// motifs and moves to a new key, so the music does not repeat exactly for as long as anyone listens, and
// no more than the bar being played is ever held in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_stream.h"

namespace ks::sounds {

enum class MusicStyle {
    Menu,      // relaxed, major, 96 bpm: electric piano, pad, light drums
    Race,      // driving, minor, 132 bpm: pulsing bass, arpeggio, four-on-the-floor drums
    MiniGame,  // playful, major, 140 bpm: marimba, bouncing bass, shaker
};

class MusicStream final : public AudioStream {
  public:
    MusicStream(MusicStyle style, uint32_t seed, std::string name);

    const std::string& name() const override { return name_; }
    int channels() const override { return 2; }
    int sampleRate() const override { return rate; }
    size_t read(float* out, size_t frames) override;  // endless: always fills every frame
    void rewind() override;
    /// Moves on by `frames` without making their sound (starting a track somewhere inside it).
    void skip(size_t frames);

    static constexpr int rate = 44100;
    double barSeconds() const;
    /// What the composer wrote so far, for tests: the bass's root note (MIDI) of each bar, in order.
    const std::vector<int>& barRoots() const { return barRoots_; }
    /// A hash of every note of each bar (instrument, onset, pitch, loudness): equal only for identical bars.
    const std::vector<uint64_t>& barFingerprints() const { return barPrints_; }

  private:
    enum class Instrument { Kick, Snare, Clap, Hat, OpenHat, Bass, Pad, Keys, Lead, Arp, Marimba };
    struct Voice {
        Instrument instrument;
        int64_t start;   // sample of its onset
        int64_t length;  // samples held (drums: ignored)
        double hz;
        float velocity;
        float pan;  // -1 left .. 1 right
        double phase = 0, phase2 = 0;
        float lp1 = 0, lp2 = 0;  // filter state
    };
    struct MotifNote {
        int onset16, length16;  // in sixteenths of the bar pair
        int degree;             // scale steps above the chord's root
    };
    using Motif = std::vector<MotifNote>;
    enum class Section { Intro, Verse, Chorus, Break };

    void composeBar();
    void startCycle();
    Motif makeMotif();
    Motif vary(const Motif& m);
    int midiOfDegree(int degree, int octave) const;
    void addNote(Instrument i, int64_t start, double seconds, double hz, float velocity, float pan);
    float renderVoice(Voice& v, int64_t at);
    float random01();  // composer's own draws, from the seed
    float noise();     // the synthesiser's noise, apart from the composer's draws

    MusicStyle style_;
    uint32_t seed_;
    std::string name_;
    uint32_t rng_ = 1, noiseState_ = 1;
    int64_t position_ = 0, nextBar_ = 0;
    int barInCycle_ = 0, cycle_ = 0, key_ = 0;
    std::vector<Section> form_;
    int progressionVerse_[4] = {}, progressionChorus_[4] = {};
    // Per pass through the verse and chorus (a cycle has two): the motif and its answer.
    Motif motifVerse_[2], motifChorus_[2], motifVerseB_[2], motifChorusB_[2];
    int sectionsSeen_[4] = {};  // per Section, how many began this cycle
    std::vector<Voice> voices_;
    std::vector<int> barRoots_;
    std::vector<uint64_t> barPrints_;
};

}  // namespace ks::sounds
