// Sections: style settings; the composer (form, progressions, motifs, one bar at a time); the synthesiser
// (one small voice per note, drums included); read().
#include "content/synth/music_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ks::sounds {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// Tempo and key of one style. The bar length, the note grid and the scale choice all derive from
// these values, so a change here reshapes the whole composition of that style.
struct StyleSettings {
    double bpm;
    bool minor;
    int tonic;  // MIDI note of the key's tonic in the bass's octave
};

StyleSettings settingsOf(MusicStyle s) {
    switch (s) {
        case MusicStyle::Menu:
            return {96, false, 41};  // F major
        case MusicStyle::Race:
            return {132, true, 45};  // A minor
        case MusicStyle::MiniGame:
            return {140, false, 43};  // G major
    }
    // Reached only by a value outside the three styles above; it gives a neutral C major at 120
    // bpm.
    return {120, false, 48};
}

// Semitones above the tonic for each of the seven scale degrees; midiOfDegree() folds a degree
// into 0..6 before it indexes here.
constexpr int majorScale[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int minorScale[7] = {0, 2, 3, 5, 7, 8, 10};

// Four-bar progressions as scale degrees (0 = the tonic's chord): the staples of pop and dance music.
constexpr int majorProgressions[][4] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {3, 0, 4, 5},
                                        {0, 3, 1, 4}, {5, 3, 0, 4}, {0, 2, 3, 4}};
constexpr int minorProgressions[][4] = {{0, 5, 2, 6}, {0, 3, 5, 4}, {0, 6, 5, 6},
                                        {5, 6, 0, 0}, {0, 3, 6, 2}, {0, 5, 3, 4}};
// startCycle() draws a row index below this for whichever table the style uses, so both tables
// need at least this many rows.
constexpr int progressionCount = 6;

// Each new cycle moves the key, so the same material never comes back in the same place.
constexpr int keyShifts[] = {0, 5, -2, 3, -4, 2};

// Onsets (in sixteenths over two bars) of the melody rhythms a motif starts from.
const std::vector<std::vector<int>> rhythms = {
    {0, 4, 6, 8, 12, 16, 20, 22, 24},         {0, 3, 6, 8, 10, 12, 16, 19, 22, 24, 28},
    {0, 2, 4, 8, 10, 12, 14, 16, 18, 20, 24}, {2, 4, 6, 8, 12, 14, 18, 20, 22, 24, 28},
    {0, 6, 8, 12, 14, 16, 22, 24, 28},
};

// Equal temperament around A4, MIDI 69 at 440 Hz: the race's tonic 45 lies 24 semitones lower, so
// 440 / 4 = 110 Hz.
double midiHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace

MusicStream::MusicStream(MusicStyle style, uint32_t seed, std::string name)
    : style_(style), seed_(seed), name_(std::move(name)) {
    rewind();
}

// Four beats to the bar: the menu's 96 bpm gives 240 / 96 = 2.5 s.
double MusicStream::barSeconds() const { return 4 * 60.0 / settingsOf(style_).bpm; }

// Restores the state the constructor leaves, so the same seed composes the same bars again.
// Nothing is composed yet: position_ and nextBar_ are both 0, which makes the first read() compose
// the opening bar.
void MusicStream::rewind() {
    // A xorshift generator never leaves zero, so seed 0 is replaced by a fixed non-zero state.
    rng_ = seed_ ? seed_ : 0x2545F491u;
    noiseState_ = 0x9E3779B9u ^ seed_;
    position_ = nextBar_ = 0;
    barInCycle_ = 0;
    cycle_ = 0;
    voices_.clear();
    barRoots_.clear();
    barPrints_.clear();
    // Comes last because it draws from rng_ and takes the key from cycle_, both reset above.
    startCycle();
}

// Xorshift step for the composer's choices. The low 24 bits over 2^24 fit a float exactly and stay
// below 1, so a draw scaled by a count truncates to a valid index. The sequence of calls is part
// of the tune: an extra draw anywhere changes everything composed after it.
float MusicStream::random01() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xFFFFFF) / static_cast<float>(0x1000000);
}

// White noise in -1 to just under 1 for the drums. It has its own state because the number of
// draws depends on how many samples are rendered; sharing rng_ would make the composition depend
// on playback, and bars passed over by skip() would alter the tune.
float MusicStream::noise() {
    noiseState_ ^= noiseState_ << 13;
    noiseState_ ^= noiseState_ >> 17;
    noiseState_ ^= noiseState_ << 5;
    return static_cast<float>(noiseState_ & 0xFFFF) / 32768.0f - 1.0f;
}

// ---- composer --------------------------------------------------------------------------------------------

void MusicStream::startCycle() {
    const StyleSettings settings = settingsOf(style_);
    key_ = settings.tonic + keyShifts[cycle_ % 6];
    const auto& progs = settings.minor ? minorProgressions : majorProgressions;
    int v = static_cast<int>(random01() * progressionCount) % progressionCount;
    int c = static_cast<int>(random01() * progressionCount) % progressionCount;
    if (c == v) c = (c + 1) % progressionCount;  // the chorus must move somewhere new
    std::copy(progs[v], progs[v] + 4, progressionVerse_);
    std::copy(progs[c], progs[c] + 4, progressionChorus_);
    // The second pass keeps the tune's shape but not its notes, so the verse comes back recognisable and new.
    motifVerse_[0] = makeMotif();
    motifVerseB_[0] = vary(motifVerse_[0]);
    motifChorus_[0] = makeMotif();
    motifChorusB_[0] = vary(motifChorus_[0]);
    motifVerse_[1] = vary(motifVerse_[0]);
    motifVerseB_[1] = vary(motifVerseB_[0]);
    motifChorus_[1] = vary(motifChorus_[0]);
    motifChorusB_[1] = vary(motifChorusB_[0]);
    // Counts restart with the cycle, so its first verse and chorus are again treated as the first
    // pass.
    std::fill(std::begin(sectionsSeen_), std::end(sectionsSeen_), 0);
    form_.clear();
    auto add = [this](Section s, int bars) { form_.insert(form_.end(), static_cast<size_t>(bars), s); };
    // The intro belongs to the first cycle alone: that cycle has 40 bars, later ones 36.
    // Neighbouring entries must be different sections, because composeBar() finds section borders
    // by looking for a change and would take two equal neighbours for one long section.
    if (cycle_ == 0) add(Section::Intro, 4);
    add(Section::Verse, 8);
    add(Section::Chorus, 8);
    add(Section::Verse, 8);
    add(Section::Chorus, 8);
    add(Section::Break, 4);
}

// Builds a two-bar tune as onsets and lengths in sixteenths plus degrees relative to the current
// chord, not the key, so one motif fits any chord of the progression. The first onset is always
// kept; each later one is dropped about 15% of the time, which varies the rhythm.
MusicStream::Motif MusicStream::makeMotif() {
    const auto& onsets =
        rhythms[static_cast<size_t>(random01() * static_cast<float>(rhythms.size())) % rhythms.size()];
    std::vector<int> kept;
    for (size_t i = 0; i < onsets.size(); ++i)
        if (i == 0 || random01() > 0.15f) kept.push_back(onsets[i]);
    Motif m;
    int degree = static_cast<int>(random01() * 3) * 2;  // starts on a chord tone: root, third or fifth
    for (size_t i = 0; i < kept.size(); ++i) {
        // A note lasts until the next onset or the end of the two bars at 32, capped at 6
        // sixteenths, or 8 for the last note. A last onset at 28 therefore gets 4, and one at 24
        // gets the full 8.
        int next = i + 1 < kept.size() ? kept[i + 1] : 32;
        int length = std::min(next - kept[i], i + 1 < kept.size() ? 6 : 8);
        if (i > 0) {
            // Mostly steps, sometimes a leap; on the beat it settles on a chord tone.
            float r = random01();
            int step = r < 0.35f ? 1 : r < 0.7f ? -1 : r < 0.85f ? 2 : -2;
            degree += step;
            if (kept[i] % 4 == 0) {
                // Finds the nearest root, third or fifth (0, 2 or 4 within an octave). The strict
                // comparison keeps the first of two equally near tones, which is the lower one:
                // degree 3 settles on 2, not 4. The search reaches past the clamp below because a
                // step can overshoot it.
                int best = 0;
                for (int t = -7; t <= 11; ++t) {
                    // The second modulo folds negative degrees into 0..6: -3 becomes 4, the fifth
                    // below the root.
                    const int inOctave = (t % 7 + 7) % 7;
                    const bool chordTone = inOctave == 0 || inOctave == 2 || inOctave == 4;
                    if (chordTone && std::abs(t - degree) < std::abs(best - degree)) best = t;
                }
                degree = best;
            }
            // Keeps the tune within a singable span. Both limits are chord tones (-3 a fifth, 9 a
            // third), so clamping does not undo the settling on the beat.
            degree = std::clamp(degree, -3, 9);
        }
        m.push_back({kept[i], std::max(1, length), degree});
    }
    return m;
}

// Returns a changed copy with the same rhythm. The first note is left alone so the phrase stays
// recognisable, and both nudges may land on the same note.
MusicStream::Motif MusicStream::vary(const Motif& m) {
    Motif v = m;
    // The answer to a phrase: a couple of notes move a step, and it ends somewhere else.
    for (int k = 0; k < 2 && v.size() > 2; ++k) {
        size_t i = 1 + static_cast<size_t>(random01() * static_cast<float>(v.size() - 1)) % (v.size() - 1);
        v[i].degree = std::clamp(v[i].degree + (random01() < 0.5f ? 1 : -1), -3, 9);
    }
    // Ends on the fifth or third rather than the root, which leaves the phrase open.
    if (!v.empty()) v.back().degree = random01() < 0.5f ? 4 : 2;
    return v;
}

// Turns a scale degree of any sign into a MIDI note in the current key. Division rounds towards
// zero, so negative degrees need their own formula to round down: -3 gives oct -1 and d 4, the
// fifth in the octave below, while -7 gives oct -1 and d 0.
int MusicStream::midiOfDegree(int degree, int octave) const {
    const int* scale = settingsOf(style_).minor ? minorScale : majorScale;
    int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int d = degree - oct * 7;
    return key_ + 12 * (octave + oct) + scale[d];
}

// Queues a note with its start as an absolute sample position and its length in samples. Drums
// pass 0 for both seconds and hz, as their envelopes in renderVoice() set how they ring and sound.
void MusicStream::addNote(Instrument i, int64_t start, double seconds, double hz, float velocity, float pan) {
    Voice v{i, start, static_cast<int64_t>(seconds * rate), hz, velocity, pan};
    voices_.push_back(v);
}

// Queues all the notes of the bar starting at nextBar_, then moves nextBar_ on. Notes may ring
// past the bar line, so voices_ can still hold earlier bars' notes when this runs.
void MusicStream::composeBar() {
    if (barInCycle_ >= static_cast<int>(form_.size())) {
        ++cycle_;
        barInCycle_ = 0;
        startCycle();
    }
    const Section section = form_[static_cast<size_t>(barInCycle_)];
    // Counts back through equal neighbours in the form to find the place within the section, 0 for
    // its first bar.
    int barInSection = 0;
    for (int b = barInCycle_ - 1; b >= 0 && form_[static_cast<size_t>(b)] == section; --b) ++barInSection;
    const bool lastOfSection = barInCycle_ + 1 >= static_cast<int>(form_.size()) ||
                               form_[static_cast<size_t>(barInCycle_ + 1)] != section;
    if (barInSection == 0) ++sectionsSeen_[static_cast<int>(section)];
    // 0 on the first verse and chorus of a cycle, 1 on the second: the second pass adds a part.
    const int pass = std::min(1, sectionsSeen_[static_cast<int>(section)] - 1);
    // Marks where this bar's notes begin in voices_, so the fingerprint at the end leaves out
    // older notes still ringing.
    const size_t firstVoice = voices_.size();
    const int64_t bar = nextBar_;
    const double barLen = barSeconds();
    const double six = barLen / 16;  // a sixteenth
    // Positions are computed from the bar's start rather than added up, so rounding to whole
    // samples does not accumulate across the bar.
    auto at = [&](double sixteenths) { return bar + static_cast<int64_t>(sixteenths * six * rate); };

    const int* prog = section == Section::Chorus ? progressionChorus_ : progressionVerse_;
    // The four chords run twice through an eight-bar section.
    const int chordRoot = prog[barInSection % 4];
    const int bassRoot = midiOfDegree(chordRoot, 0);
    barRoots_.push_back(bassRoot);
    // Stacking every other scale degree keeps the triad in key. In the race's first cycle (key
    // 45), chord degree 5 gives 65, 69 and 72: F, A and C.
    const int triad[3] = {midiOfDegree(chordRoot, 1), midiOfDegree(chordRoot + 2, 1),
                          midiOfDegree(chordRoot + 4, 1)};

    // Drums.
    const bool full = section == Section::Verse || section == Section::Chorus;
    const bool kickIn = full || (section == Section::Intro && barInSection >= 2);
    for (int s = 0; s < 16; ++s) {
        const bool beat = s % 4 == 0;
        const bool fill = lastOfSection && full && s >= 12;
        switch (style_) {
            case MusicStyle::Race:
                if (kickIn && beat) addNote(Instrument::Kick, at(s), 0, 0, 1, 0);
                if (full && (s == 4 || s == 12)) {
                    addNote(Instrument::Snare, at(s), 0, 0, 0.9f, 0.05f);
                    addNote(Instrument::Clap, at(s), 0, 0, 0.7f, -0.1f);
                }
                // Sixteenths 13 to 15 rise from 0.45 to 0.65 towards the next section; 12 is left
                // out because the backbeat snare already sounds there.
                if (fill && s != 12) addNote(Instrument::Snare, at(s), 0, 0, 0.35f + 0.1f * (s - 12), 0.05f);
                addNote(Instrument::Hat, at(s), 0, 0, s % 2 ? 0.45f : 0.8f, 0.3f);
                if (s % 4 == 2 && section != Section::Intro)
                    addNote(Instrument::OpenHat, at(s), 0, 0, 0.6f, -0.3f);
                break;
            case MusicStyle::Menu:
                if (kickIn && (s == 0 || s == 6 || s == 8)) addNote(Instrument::Kick, at(s), 0, 0, 0.8f, 0);
                if (full && (s == 4 || s == 12)) addNote(Instrument::Snare, at(s), 0, 0, 0.55f, 0.05f);
                if (fill && s == 14) addNote(Instrument::Snare, at(s), 0, 0, 0.4f, 0.05f);
                // The off-beat hats come a fifth of a sixteenth late, about 31 ms at 96 bpm, which
                // gives the menu a light swing.
                if (s % 2 == 0)
                    addNote(Instrument::Hat, at(s + (s % 4 == 2 ? 0.2 : 0)), 0, 0, s % 4 ? 0.5f : 0.7f, 0.3f);
                break;
            case MusicStyle::MiniGame:
                if (kickIn && (s == 0 || s == 8 || s == 10)) addNote(Instrument::Kick, at(s), 0, 0, 0.85f, 0);
                if (full && (s == 4 || s == 12)) addNote(Instrument::Snare, at(s), 0, 0, 0.6f, 0.05f);
                if (fill && s >= 12) addNote(Instrument::Snare, at(s), 0, 0, 0.3f + 0.1f * (s - 12), 0.05f);
                addNote(Instrument::Hat, at(s), 0, 0, s % 2 ? 0.35f : 0.6f, 0.35f);
                break;
        }
    }

    // Bass.
    if (section != Section::Break || style_ == MusicStyle::Menu) {
        switch (style_) {
            case MusicStyle::Race:
                // Eighth notes jumping between the root and its octave; each lasts 1.6 of its 2
                // sixteenths, so a short gap separates them.
                for (int e = 0; e < 8; ++e)
                    addNote(Instrument::Bass, at(e * 2), six * 1.6, midiHz(bassRoot + (e % 2 ? 12 : 0)), 0.9f,
                            0);
                break;
            case MusicStyle::Menu:
                addNote(Instrument::Bass, at(0), six * 5.5, midiHz(bassRoot), 0.9f, 0);
                addNote(Instrument::Bass, at(6), six * 1.8, midiHz(bassRoot + 7), 0.7f, 0);
                addNote(Instrument::Bass, at(8), six * 5.5, midiHz(bassRoot), 0.85f, 0);
                // A pickup one scale step above the root, taken through midiOfDegree() so that it
                // stays in key.
                addNote(Instrument::Bass, at(14), six * 1.8, midiHz(midiOfDegree(chordRoot + 1, 0)), 0.6f, 0);
                break;
            case MusicStyle::MiniGame: {
                // Semitones above the bass root: root, fifth, octave, fifth.
                const int walk[4] = {0, 7, 12, 7};
                for (int q = 0; q < 4; ++q)
                    addNote(Instrument::Bass, at(q * 4), six * 2, midiHz(bassRoot + walk[q]), 0.85f, 0);
                break;
            }
        }
    }

    // Chords: a held pad, and the menu's electric piano comping on the off-beats.
    if (style_ != MusicStyle::MiniGame || section == Section::Break || pass == 1) {
        for (int k = 0; k < 3; ++k)
            addNote(Instrument::Pad, at(0), barLen * 0.98, midiHz(triad[k]), 0.8f,
                    k == 0 ? 0 : (k == 1 ? -0.35f : 0.35f));
    }
    if (style_ == MusicStyle::Menu && section != Section::Intro) {
        for (double s : {2.0, 6.0, 10.0, 14.0})
            for (int k = 0; k < 3; ++k)
                addNote(Instrument::Keys, at(s), six * 1.5, midiHz(triad[k] + 12), 0.35f, -0.25f);
    }

    // Arpeggio: sixteenths up through the chord, in the race's choruses and breaks.
    if ((style_ == MusicStyle::Race &&
         (section == Section::Chorus || section == Section::Break || pass == 1)) ||
        (style_ == MusicStyle::Menu && section == Section::Chorus && pass == 1)) {
        // Indices into the triad continued upwards: i % 3 picks the chord tone and i / 3 adds an
        // octave. Index 4 is thus the third, two octaves above the pad's. Second-pass race verses
        // and the menu's second chorus get this part too.
        const int steps[8] = {0, 1, 2, 3, 4, 3, 2, 1};
        for (int s = 0; s < 16; ++s) {
            int i = steps[s % 8];
            int midi = triad[i % 3] + 12 * (1 + i / 3);
            addNote(Instrument::Arp, at(s), six * 0.8, midiHz(midi), 0.7f, 0.4f);
        }
    }

    // Melody.
    if (section == Section::Verse || section == Section::Chorus) {
        const bool chorus = section == Section::Chorus;
        // The eight bars form four pairs in the order A, A, B, A. A motif spans one pair, and half
        // selects which of its two bars to play now.
        const int pair = barInSection / 2, half = barInSection % 2;
        const Motif& m = pair == 2 ? (chorus ? motifChorusB_[pass] : motifVerseB_[pass])
                                   : (chorus ? motifChorus_[pass] : motifVerse_[pass]);
        const Instrument lead = style_ == MusicStyle::Race   ? Instrument::Lead
                                : style_ == MusicStyle::Menu ? Instrument::Keys
                                                             : Instrument::Marimba;
        const int octave = chorus ? 3 : 2;
        for (const MotifNote& n : m) {
            if (n.onset16 / 16 != half) continue;
            // The phrase's last two bars end on the chord's root, held: a cadence.
            if (pair == 3 && half == 1) continue;
            // Adding the chord's degree before the scale lookup moves the tune with the harmony
            // while keeping it in key: degree 2 over chord 4 becomes scale degree 6.
            int midi = midiOfDegree(chordRoot + n.degree, octave);
            addNote(lead, at(n.onset16 % 16), six * n.length16 * 0.9, midiHz(midi), chorus ? 0.9f : 0.75f,
                    0.1f);
        }
        if (pair == 3 && half == 1)
            addNote(lead, at(0), six * 12, midiHz(midiOfDegree(chordRoot, octave)), 0.8f, 0.1f);
    }

    uint64_t print = 1469598103934665603ull;  // FNV-1a over the bar's notes
    auto mix = [&print](uint64_t x) {
        print ^= x;
        print *= 1099511628211ull;
    };
    for (size_t i = firstVoice; i < voices_.size(); ++i) {
        const Voice& v = voices_[i];
        mix(static_cast<uint64_t>(v.instrument));
        // Starts are taken relative to the bar, so the same notes give the same print wherever the
        // bar falls in the stream. Length and pan are not included.
        mix(static_cast<uint64_t>(v.start - bar));
        mix(static_cast<uint64_t>(std::lround(v.hz * 100)));
        mix(static_cast<uint64_t>(std::lround(v.velocity * 1000)));
    }
    barPrints_.push_back(print);

    ++barInCycle_;
    // The next bar starts on a whole sample, and all its notes are placed from that value, so
    // notes and bar lines cannot drift apart.
    nextBar_ += static_cast<int64_t>(barLen * rate);
}

// ---- synthesiser -----------------------------------------------------------------------------------------

float MusicStream::renderVoice(Voice& v, int64_t atSample) {
    const double t = static_cast<double>(atSample - v.start) / rate;
    const double held = static_cast<double>(v.length) / rate;
    // A linear attack, then full level until the note's length is up, then a linear fall to zero
    // over rel seconds. The lower bound keeps the gain from turning negative afterwards.
    auto release = [&](double attack, double rel) {
        double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        return t < held ? a : a * std::max(0.0, 1 - (t - held) / rel);
    };
    // Accumulating phase keeps the wave continuous while the frequency changes, as in the kick's
    // drop and the lead's vibrato. The phase is kept in 0..1.
    auto step = [&](double hz) {
        v.phase += hz / rate;
        v.phase -= std::floor(v.phase);
        return v.phase;
    };
    // One-pole filter moving its state by the fraction a towards the input; a smaller a sounds
    // darker. The drums subtract its output from the noise to get a high-pass.
    auto lowPass = [](float& state, float x, float a) { return state += a * (x - state); };
    float s = 0;
    switch (v.instrument) {
        case Instrument::Kick: {
            // The pitch drops from 166 Hz at the strike towards 46 Hz, passing about 53 Hz after
            // 0.1 s; this fall makes the thump.
            double hz = 46 + 120 * std::exp(-t * 28);
            s = static_cast<float>(std::sin(twoPi * step(hz)) * std::exp(-t * 6.5)) * 0.9f;
            break;
        }
        case Instrument::Snare: {
            float n = noise();
            float hp = n - lowPass(v.lp1, n, 0.2f);
            s = static_cast<float>(0.6 * hp * std::exp(-t * 16) +
                                   0.4 * std::sin(twoPi * 185 * t) * std::exp(-t * 30)) *
                0.5f;
            break;
        }
        case Instrument::Clap: {
            float n = noise();
            float hp = n - lowPass(v.lp1, n, 0.3f);
            double env = std::exp(-t * 22);
            // Three sharp bursts 11 ms apart over a longer decay sound like several hands not
            // quite together.
            for (double b : {0.0, 0.011, 0.022})
                if (t >= b) env += std::exp(-(t - b) * 180);
            s = static_cast<float>(hp * env) * 0.18f;
            break;
        }
        case Instrument::Hat:
        case Instrument::OpenHat: {
            float n = noise();
            float hp = n - lowPass(v.lp1, n, 0.45f);
            // A second high-pass stage removes more of the low noise and leaves a thin, metallic
            // sizzle.
            hp -= lowPass(v.lp2, hp, 0.3f);
            double decay = v.instrument == Instrument::Hat ? 70 : 11;
            s = static_cast<float>(hp * std::exp(-t * decay)) *
                (v.instrument == Instrument::Hat ? 0.22f : 0.14f);
            break;
        }
        case Instrument::Bass: {
            double p = step(v.hz);
            float saw = static_cast<float>(2 * p - 1);
            float sub = static_cast<float>(std::sin(twoPi * p));
            // In the race the filter opens at the strike (0.17) and closes towards 0.05, giving a
            // plucked attack; the other styles keep a steady, dark tone.
            float cut =
                style_ == MusicStyle::Race ? 0.05f + 0.12f * static_cast<float>(std::exp(-t * 12)) : 0.045f;
            float f = lowPass(v.lp2, lowPass(v.lp1, saw, cut), cut);
            s = (0.8f * f + 0.55f * sub) * static_cast<float>(release(0.004, 0.03)) * 0.5f;
            break;
        }
        case Instrument::Pad: {
            double p = step(v.hz);
            // A second saw 0.61% sharper beats slowly against the first and widens the pad. The
            // sum p + phase2 - 1 is the average of the two saws.
            v.phase2 += v.hz * 1.0061 / rate;
            v.phase2 -= std::floor(v.phase2);
            float saw = static_cast<float>(p + v.phase2 - 1);
            float f = lowPass(v.lp2, lowPass(v.lp1, saw, 0.06f), 0.06f);
            s = f * static_cast<float>(release(0.25, 0.4)) * 0.16f;
            break;
        }
        case Instrument::Keys: {
            // A two-operator FM electric piano: bright at the strike, mellow as it rings.
            double p = step(v.hz);
            double mod = 1.1 * std::exp(-t * 5) * std::sin(twoPi * p);
            s = static_cast<float>(std::sin(twoPi * p + mod) * std::exp(-t * 2.2) * release(0.003, 0.12)) *
                0.3f;
            break;
        }
        case Instrument::Lead: {
            // Vibrato of 0.4% at 5.5 Hz sets in after 0.18 s, so short notes stay straight and
            // held ones sing.
            double vib = t > 0.18 ? 1 + 0.004 * std::sin(twoPi * 5.5 * t) : 1;
            double p = step(v.hz * vib);
            float raw = static_cast<float>(0.6 * (2 * p - 1) + 0.4 * (p < 0.5 ? 1 : -1));
            float f = lowPass(v.lp2, lowPass(v.lp1, raw, 0.22f), 0.3f);
            s = f * static_cast<float>(release(0.01, 0.08)) * 0.2f;
            break;
        }
        case Instrument::Arp: {
            double p = step(v.hz);
            float sq = p < 0.5 ? 1.0f : -1.0f;
            float f = lowPass(v.lp1, sq, 0.12f + 0.25f * static_cast<float>(std::exp(-t * 20)));
            s = f * static_cast<float>(std::exp(-t * 10) * release(0.002, 0.03)) * 0.1f;
            break;
        }
        case Instrument::Marimba: {
            double p = step(v.hz);
            // The overtone is a whole multiple of the note, so it stays continuous when the phase
            // wraps from 1 to 0. It dies away much faster than the fundamental, like a mallet's
            // knock.
            s = static_cast<float>((std::sin(twoPi * p) + 0.3 * std::sin(twoPi * 4 * p) * std::exp(-t * 40)) *
                                   std::exp(-t * 6) * release(0.001, 0.05)) *
                0.35f;
            break;
        }
    }
    return s * v.velocity;
}

namespace {
// Seconds a voice is kept after its length has run out. The table is indexed by the Instrument's
// numeric value, so its order must match the enum. A tail shorter than the release in
// renderVoice() would cut notes off audibly; drums have length 0 and live on their tail alone.
double tailOf(int instrument) {
    // Kick, snare, clap, hats: how long each drum rings; the rest: the release after the note.
    constexpr double tails[] = {0.5, 0.3, 0.25, 0.08, 0.4, 0.04, 0.45, 0.15, 0.1, 0.05, 0.6};
    return tails[instrument];
}
}  // namespace

// Moves forward without rendering. Passed bars are still composed, because each may draw random
// numbers through startCycle() and advances the form and key; the music that follows is therefore
// what playing through would have reached.
void MusicStream::skip(size_t frames) {
    position_ += static_cast<int64_t>(frames);
    while (position_ >= nextBar_) {
        composeBar();
        voices_.clear();  // notes of skipped bars are never heard
    }
}

// Fills out with interleaved stereo, so it needs room for 2 * frames floats. The music has no end:
// bars are composed as the position reaches them, and the full count is always returned. Composing
// happens before the loop over voices_, since adding notes may move the vector's storage.
size_t MusicStream::read(float* out, size_t frames) {
    for (size_t f = 0; f < frames; ++f, ++position_) {
        while (position_ >= nextBar_) composeBar();
        float left = 0, right = 0;
        for (Voice& v : voices_) {
            // A bar's notes are queued together at its start, so many wait here for their turn.
            if (position_ < v.start) continue;
            float s = renderVoice(v, position_);
            // Pan lowers the far side and leaves the near side at full level: 0.3 gives left 0.7
            // and right 1, and 0 gives both 1.
            left += s * (1 - std::max(0.0f, v.pan));
            right += s * (1 + std::min(0.0f, v.pan));
        }
        // A gentle saturation keeps the sum of drums, bass and chords inside full scale, and the level sits
        // under the engine and the effects, as background music should.
        out[2 * f] = std::tanh(left * 0.9f) * 0.55f;
        out[2 * f + 1] = std::tanh(right * 0.9f) * 0.55f;
        // Finished voices are cleared every 256 samples rather than at each one, which keeps the
        // sweep cheap; a voice that has rung out may linger until the next sweep.
        if ((position_ & 255) == 0) {
            std::erase_if(voices_, [this](const Voice& v) {
                return position_ > v.start + v.length +
                                       static_cast<int64_t>(tailOf(static_cast<int>(v.instrument)) * rate);
            });
        }
    }
    return frames;
}

}  // namespace ks::sounds
