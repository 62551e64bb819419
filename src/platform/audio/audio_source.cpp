/*
 * Turns a component's settings into backend voices. play() starts the main sound and keeps its id
 * in voice_, through which later setters reach the running sound; playOneShot() keeps its ids in a
 * separate list. Setters store the value first, so it also applies to the next play() when nothing
 * is sounding. Disabling stops both kinds.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>

namespace ks {

// voice_ and oneShots_ are left at their defaults on purpose: sharing ids would let a clone stop
// the original's sounds.
AudioSource::AudioSource(const AudioSource& o)
    : BehaviourOf<AudioSource>(o),
      clip(o.clip),
      stream(o.stream),
      playOnAwake(o.playOnAwake),
      spatial(o.spatial),
      volume_(o.volume_),
      pitch_(o.pitch_),
      loop_(o.loop_),
      mute_(o.mute_) {}

void AudioSource::play() {
    AudioBackend& b = Audio::backend();
    // Starting again replaces the main sound; without this the old voice would play on with no id
    // left to stop it.
    if (voice_) b.stop(voice_);
    voice_ = 0;
    VoiceParams p{
        effectiveVolume(), pitch_, loop_, 0, spatial, spatial ? transform().position() : Vec3{0, 0, 0}};
    if (stream) {
        // The stream object holds its own read position, so it would otherwise continue from where
        // it last stopped.
        stream->rewind();
        voice_ = b.playStream(stream, p);
    } else if (clip) {
        voice_ = b.play(clip, p);
    }
}

void AudioSource::stop() {
    if (voice_) Audio::backend().stop(voice_);
    voice_ = 0;
}

void AudioSource::pause() {
    if (voice_) Audio::backend().setPaused(voice_, true);
}

void AudioSource::unPause() {
    if (voice_) Audio::backend().setPaused(voice_, false);
}

bool AudioSource::isPlaying() const { return voice_ && Audio::backend().isPlaying(voice_); }

float AudioSource::time() const { return voice_ ? Audio::backend().time(voice_) : 0.0f; }

void AudioSource::playOneShot(const AudioClipPtr& c, float volumeScale) {
    if (!c) return;
    AudioBackend& b = Audio::backend();
    // Finished ids are dropped before each new one, so the list does not grow with every shot ever
    // played.
    std::erase_if(oneShots_, [&b](VoiceId v) { return !b.isPlaying(v); });
    // Volume and pitch are fixed at the start, since the setters address only voice_. A source at
    // 0.5 with a scale of 0.5 plays at 0.25.
    VoiceParams p{effectiveVolume() * volumeScale,
                  pitch_,
                  false,
                  0,
                  spatial,
                  spatial ? transform().position() : Vec3{0, 0, 0}};
    if (VoiceId v = b.play(c, p)) oneShots_.push_back(v);
}

void AudioSource::setVolume(float v) {
    volume_ = std::max(0.0f, v);
    if (voice_) Audio::backend().setVolume(voice_, effectiveVolume());
}

void AudioSource::setPitch(float p) {
    pitch_ = p;
    if (voice_) Audio::backend().setPitch(voice_, pitch_);
}

void AudioSource::setLoop(bool l) {
    loop_ = l;
    if (voice_) Audio::backend().setLoop(voice_, loop_);
}

void AudioSource::setMute(bool m) {
    mute_ = m;
    // volume_ is untouched by muting, so unmuting brings back the latest volume, even one set
    // while muted.
    if (voice_) Audio::backend().setVolume(voice_, effectiveVolume());
}

void AudioSource::onEnable() {
    // Room for a few overlapping one-shots before the first is played, so a hit mid-race allocates nothing.
    if (oneShots_.capacity() == 0) oneShots_.reserve(8);
    if (playOnAwake) play();
}

void AudioSource::updatePosition() {
    // No per-frame visit of every source: only the few that move and matter call this.
    if (spatial && voice_) Audio::backend().setPosition(voice_, transform().position());
}

void AudioSource::onDisable() {
    stop();
    for (VoiceId v : oneShots_) Audio::backend().stop(v);
    oneShots_.clear();
}

// Harmless after an earlier onDisable(), which leaves voice_ at 0 and the list empty.
void AudioSource::onDestroy() { onDisable(); }

void AudioListener::lateUpdate() {
    Audio::backend().setListener(transform().position(), transform().rotation());
}

}  // namespace ks
