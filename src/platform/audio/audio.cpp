/*
 * Holds the app's one audio backend and folds mute and volume into a single gain, sent again
 * whenever the backend or either setting changes.
 */
#include "platform/audio/audio.h"

#include "platform/audio/null_audio_backend.h"

namespace ks {

void Audio::setBackend(std::unique_ptr<AudioBackend> backend) {
    backend_ = std::move(backend);
    applyGain();
}

AudioBackend& Audio::backend() {
    // Going through setBackend gives the fallback the current gain too.
    if (!backend_) setBackend(std::make_unique<NullAudioBackend>());
    return *backend_;
}

void Audio::setMuted(bool muted) {
    muted_ = muted;
    applyGain();
}

void Audio::setMasterVolume(float volume) {
    masterVolume_ = clamp01(volume);
    applyGain();
}

void Audio::applyGain() {
    // Without a backend the settings just wait in the statics until setBackend applies them.
    if (backend_) backend_->setMasterGain(muted_ ? 0.0f : masterVolume_);
}

void Audio::shutdown() {
    backend_.reset();
    muted_ = false;
    masterVolume_ = 1;
}

}  // namespace ks
