/*
 * Drives one source's volume through a single named tween, so a fade always has at most one rival
 * to replace. Fades and direct volume changes meet in setLevel, which looks at the two fade flags
 * to decide whether to store, retarget or apply the level.
 */
#include "sound/faded_source.h"

#include "platform/engine/tween.h"

namespace ks {

namespace {
const std::string volumeProperty = "volume";
}

bool FadedSource::fading() const {
    AudioSource* s = source_.get();
    return s && Tweens::isTweening(s, volumeProperty);
}

void FadedSource::setLevel(float level) {
    level_ = level;
    AudioSource* s = source_.get();
    if (!s || fadedOut_) return;
    // Retargeting starts a full-length fade from the current volume: a change 1.5 seconds into a
    // 2-second fade makes it last 2 seconds more.
    if (fadingIn_ && fading())
        fadeTo(level_, fadeSeconds_, fadeRealTime_, nullptr);
    else
        s->setVolume(level_);
}

void FadedSource::restore(float level) {
    cancelFade();
    level_ = level;
    fadedOut_ = false;
    if (AudioSource* s = source_.get()) s->setVolume(level_);
}

// Leaves fadedOut_ as it was, so after a cancelled fade-out setLevel only stores the level until
// restore or fadeIn.
void FadedSource::cancelFade() {
    if (AudioSource* s = source_.get()) Tweens::cancel(s, volumeProperty);
    fadingIn_ = false;
}

void FadedSource::fadeOut(float seconds, bool realTime, std::function<void()> done) {
    fadedOut_ = true;
    fadingIn_ = false;
    fadeTo(0, seconds, realTime, std::move(done));
}

void FadedSource::fadeIn(float seconds, bool realTime) {
    fadedOut_ = false;
    fadingIn_ = true;
    fadeTo(level_, seconds, realTime, nullptr);
}

void FadedSource::fadeTo(float to, float seconds, bool realTime, std::function<void()> done) {
    AudioSource* s = source_.get();
    if (!s) return;
    fadeSeconds_ = seconds;
    fadeRealTime_ = realTime;
    TweenSettings t;
    t.duration = seconds;
    t.realTime = realTime;
    Ref<AudioSource> ref = s;
    // Captures this, so the object must keep its address while a fade runs.
    t.onComplete = [this, done = std::move(done)] {
        fadingIn_ = false;
        if (done) done();
    };
    // A tween on the same source and property replaces the running one: fades cancel each other.
    Tweens::value(
        s, volumeProperty, s->volume(), to,
        [ref](float v) {
            if (AudioSource* a = ref.get()) a->setVolume(v);
        },
        t, &s->gameObject());
}

}  // namespace ks
