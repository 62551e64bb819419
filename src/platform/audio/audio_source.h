#pragma once
// A sound player on a game object: one clip at a time with its volume, pitch and loop, plus one-shots that
// overlap it. Deactivating or destroying the object stops its sounds.
#include <vector>

#include "platform/audio/audio.h"
#include "platform/engine/object.h"

namespace ks {

class AudioSource : public BehaviourOf<AudioSource> {
  public:
    AudioSource() = default;
    AudioSource(const AudioSource& o);  // a clone starts silent

    AudioClipPtr clip;
    /// Played instead of `clip` when set (music made as it plays).
    AudioStreamPtr stream;
    bool playOnAwake = false;  // starts playing whenever the object becomes active
    /// Sounds from where its object is when it starts (a horn by the road) instead of inside the listener's
    /// head; a source that moves while it plays calls updatePosition() when it moves.
    bool spatial = false;

    void play();
    void stop();
    void pause();
    void unPause();
    bool isPlaying() const;
    /// Seconds into the clip.
    float time() const;
    /// The backend's voice of the main clip or stream (0 when it is not playing): tests read what the
    /// device was told through it.
    VoiceId voice() const { return voice_; }
    /// Plays `c` once at volume × volumeScale without interrupting the main clip.
    void playOneShot(const AudioClipPtr& c, float volumeScale = 1);

    float volume() const { return volume_; }
    void setVolume(float v);
    float pitch() const { return pitch_; }
    void setPitch(float p);
    bool loop() const { return loop_; }
    void setLoop(bool l);
    bool mute() const { return mute_; }
    void setMute(bool m);

    void updatePosition();
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    float effectiveVolume() const { return mute_ ? 0.0f : volume_; }
    VoiceId voice_ = 0;
    std::vector<VoiceId> oneShots_;
    float volume_ = 1, pitch_ = 1;
    bool loop_ = false, mute_ = false;
};

/// Where the player hears from (the race camera); one per scene.
class AudioListener : public BehaviourOf<AudioListener> {
  public:
    void lateUpdate() override;
};

}  // namespace ks
