#pragma once
// A sound source whose volume the game both sets (the player's volume setting) and fades (pause, crash,
// tutorial). The two are kept apart: `level` is the volume the source has when not faded out, so a volume
// change during a fade-out lands on the fade's target instead of un-muting the source, and a new fade on the
// source replaces the running one (a continue right after a crash brings the engine back).
#include <functional>

#include "platform/audio/audio_source.h"
#include "platform/engine/ref.h"

namespace ks {

class FadedSource {
  public:
    void attach(AudioSource* s) { source_ = s; }
    AudioSource* source() const { return source_.get(); }
    explicit operator bool() const { return source_.get() != nullptr; }

    float level() const { return level_; }
    bool fadedOut() const { return fadedOut_; }
    bool fading() const;

    /// The volume when not faded: applied at once unless the source is faded out or fading in (then the
    /// fade heads for the new level).
    void setLevel(float level);
    /// Not faded, at `level`, any running fade cancelled (a source started afresh).
    void restore(float level);
    /// Over `seconds` (real or game time) down to 0; `done` runs at the end (not when another fade replaced
    /// it).
    void fadeOut(float seconds, bool realTime, std::function<void()> done = {});
    /// Over `seconds` back up to the level.
    void fadeIn(float seconds, bool realTime);
    void cancelFade();

  private:
    void fadeTo(float to, float seconds, bool realTime, std::function<void()> done);
    Ref<AudioSource> source_;
    float level_ = 1;
    bool fadedOut_ = false;
    bool fadingIn_ = false;
    float fadeSeconds_ = 0;
    bool fadeRealTime_ = true;
};

}  // namespace ks
