#pragma once
// The sound device behind AudioSource. Backends: OpenAL Soft (runs muted when no device opens) and null
// (plays nothing, records every play and stop for tests). One backend per app, chosen at start-up; until
// one is set, the null backend serves.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_stream.h"
#include "platform/engine/math.h"

namespace ks {

using VoiceId = uint64_t;  // 0: no voice

struct VoiceParams {
    float volume = 1;
    float pitch = 1;  // playback rate: 2 plays an octave up and twice as fast
    bool loop = false;
    float startTime = 0;   // seconds into the clip
    bool spatial = false;  // placed at `position` in the world instead of inside the listener's head
    Vec3 position{0, 0, 0};
};

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual std::string name() const = 0;
    virtual VoiceId play(const AudioClipPtr& clip, const VoiceParams& params) = 0;
    /// Plays a stream from where it stands; `loop` rewinds it when it ends.
    virtual VoiceId playStream(const AudioStreamPtr& stream, const VoiceParams& params) = 0;
    virtual void stop(VoiceId v) = 0;
    virtual void setPaused(VoiceId v, bool paused) = 0;
    virtual void setVolume(VoiceId v, float volume) = 0;
    virtual void setPitch(VoiceId v, float pitch) = 0;
    virtual void setLoop(VoiceId v, bool loop) = 0;
    virtual void setPosition(VoiceId /*v*/, Vec3 /*position*/) {}
    virtual bool isPlaying(VoiceId v) const = 0;  // false once a non-looping clip has played out
    virtual float time(VoiceId v) const = 0;      // seconds into the clip
    /// Mute and master volume folded into one gain on everything.
    virtual void setMasterGain(float gain) = 0;
    virtual void setListener(Vec3 /*position*/, Quat /*rotation*/) {}
    /// Once a frame: finished voices are reclaimed.
    virtual void update() {}
    /// False when the backend plays nothing audible (null, or no device).
    virtual bool audible() const = 0;
};

class Audio {
  public:
    static void setBackend(std::unique_ptr<AudioBackend> backend);
    static AudioBackend& backend();
    /// The --mute flag: silences everything without stopping it.
    static void setMuted(bool muted);
    static bool muted() { return muted_; }
    /// 0..1 over every sound.
    static void setMasterVolume(float volume);
    static float masterVolume() { return masterVolume_; }
    /// Once a frame (the app's render step): lets the backend reclaim finished voices.
    static void update() {
        if (backend_) backend_->update();
    }
    static void shutdown();  // releases the backend (end of the app or of a test)

  private:
    static void applyGain();
    static inline std::unique_ptr<AudioBackend> backend_;
    static inline bool muted_ = false;
    static inline float masterVolume_ = 1;
};

struct OpenAlOptions {
    /// Non-empty: mix into this 16-bit stereo WAV file instead of a sound device, through OpenAL Soft's
    /// loopback device, as much sound each frame as the engine's real clock advanced. A headless run on the
    /// manual clock thus captures every second of the game however fast it runs.
    std::string captureFile;
};

/// OpenAL Soft on the default device; with no device (or ALSOFT_DRIVERS naming none that works) it logs one
/// line and runs muted, keeping time like the null backend so game code waiting on sounds still proceeds.
/// Unless the player set them, it sets ALSOFT_LOGLEVEL=0 and, on a machine with no sound card, limits
/// ALSOFT_DRIVERS to the sound servers, so a missing card never floods the terminal. The mix goes through a
/// limiter (OpenAL Soft's on a device, ours when capturing), so it never clips.
std::unique_ptr<AudioBackend> createOpenAlAudioBackend(const OpenAlOptions& options = {});

}  // namespace ks
