#pragma once
// Plays nothing and records every play and stop (clip name, volume, pitch) for tests. Voices keep time on
// the engine's real clock, so a non-looping clip stops playing once its length has passed. Voices and
// records live in storage taken up front, so a headless race plays its sounds without heap allocations.
#include <optional>
#include <utility>
#include <vector>

#include "platform/audio/audio.h"

namespace ks {

struct AudioRecord {
    enum class Kind { Play, Stop };
    Kind kind = Kind::Play;
    std::string clip;
    float volume = 1, pitch = 1;
    bool loop = false;
    VoiceId voice = 0;
};

class NullAudioBackend final : public AudioBackend {
  public:
    NullAudioBackend();
    std::string name() const override { return "null"; }
    VoiceId play(const AudioClipPtr& clip, const VoiceParams& params) override;
    /// A stream is recorded under its name and plays until stopped (or forever, since nothing reads it).
    VoiceId playStream(const AudioStreamPtr& stream, const VoiceParams& params) override;
    void stop(VoiceId v) override;
    void setPaused(VoiceId v, bool paused) override;
    void setVolume(VoiceId v, float volume) override;
    void setPitch(VoiceId v, float pitch) override;
    void setLoop(VoiceId v, bool loop) override;
    void setPosition(VoiceId v, Vec3 position) override;
    bool isPlaying(VoiceId v) const override;
    float time(VoiceId v) const override;
    void setMasterGain(float gain) override { masterGain_ = gain; }
    void update() override;
    bool audible() const override { return false; }

    /// The most recent plays and stops, oldest first: at most kMaxRecords; when that fills up the older half
    /// goes, so a long headless run keeps a bounded record.
    static constexpr size_t kMaxRecords = 4096;
    const std::vector<AudioRecord>& records() const { return records_; }
    void clearRecords() { records_.clear(); }
    int playCount(const std::string& clipName) const;
    float masterGain() const { return masterGain_; }

    struct VoiceState {
        AudioClipPtr clip;
        AudioStreamPtr stream;  // instead of a clip
        VoiceParams params;
        bool paused = false;
        bool stopped = false;
        double position = 0;  // seconds into the clip at `since`
        double since = 0;     // real time the position was taken
    };
    std::optional<VoiceState> voice(VoiceId v) const;

  private:
    double positionOf(const VoiceState& s) const;
    static double lengthOf(const VoiceState& s);
    static const std::string& nameOf(const VoiceState& s);
    void settle(VoiceState& s);  // folds elapsed time into the position before a rate change
    VoiceState* find(VoiceId v);
    const VoiceState* find(VoiceId v) const;
    VoiceId add(VoiceState s);
    void record(AudioRecord r);
    std::vector<std::pair<VoiceId, VoiceState>> voices_;  // sorted by id: ids only grow
    std::vector<AudioRecord> records_;
    VoiceId next_ = 1;
    float masterGain_ = 1;
};

}  // namespace ks
