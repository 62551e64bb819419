/*
 * Plays key-framed clips on a widget and its descendants. play() and sample() look a state up by
 * name, bind() resolves each track's target path to a widget, and apply() writes the sampled
 * values into the bound widgets. update() advances the clock of the playing state and either loops
 * it or ends it with the finished event. The states are addressed by index throughout, and the
 * bindings belong to one state at a time.
 */
#include "platform/ui/animator.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/ui/image.h"
#include "platform/ui/widget.h"

namespace ks {

Vec4 AnimationTrack::sample(float t) const {
    if (keys.empty()) return {};
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The two returns above leave t strictly between the first and last key times, so the iterator
    // is neither begin nor end and the key before it exists. With keys 0.5 at 0 s and 1 at 0.25 s,
    // t = 0.1 gives f = 0.4 and the value 0.7.
    auto it =
        std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    float span = b.time - a.time;
    float f = span > 0 ? (t - a.time) / span : 1;
    return a.value + (b.value - a.value) * f;
}

float AnimationClip::length() const {
    float l = 0;
    for (auto& tr : tracks)
        if (!tr.keys.empty()) l = std::max(l, tr.keys.back().time);
    return l;
}

void Animator::addState(AnimationClip clip) {
    int i = indexOf(clip.name);
    if (i >= 0) {
        // Replacing in place keeps the index, so playing_ and last_ still point at the same name.
        states_[static_cast<size_t>(i)] = std::move(clip);
    } else {
        states_.push_back(std::move(clip));
    }
    // Tracks may have moved in memory: rebind on next use.
    boundIndex_ = -1;
    bound_.clear();
    if (playing_ >= 0) bind(playing_);
}

bool Animator::hasState(const std::string& name) const { return indexOf(name) >= 0; }

int Animator::indexOf(const std::string& name) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

// The bindings hold raw pointers to tracks inside states_, so they are valid only until states_
// changes. Widgets are held by Ref, which lets apply() skip one that has gone. A track whose
// target is not found is logged and left out; the others still play.
void Animator::bind(int index) {
    bound_.clear();
    boundIndex_ = index;
    for (auto& tr : states_[static_cast<size_t>(index)].tracks) {
        Widget* w = tr.target.empty() ? owner_ : owner_->find(tr.target);
        if (!w) {
            Log::warning("ui: animation state \"" + states_[static_cast<size_t>(index)].name + "\" of \"" +
                         owner_->name + "\" has no widget \"" + tr.target + "\"");
            continue;
        }
        bound_.push_back({&tr, Ref<Widget>(w)});
    }
}

void Animator::play(const std::string& name) {
    int i = indexOf(name);
    if (i < 0) {
        Log::warning("ui: \"" + owner_->name + "\" has no animation state \"" + name + "\"");
        return;
    }
    playing_ = last_ = i;
    time_ = 0;
    bind(i);
    apply(0);
}

// Leaves last_, the time and the widgets' current values alone, so currentState() still names the
// stopped state.
void Animator::stop() { playing_ = -1; }

bool Animator::isPlaying(const std::string& name) const {
    return playing_ >= 0 && states_[static_cast<size_t>(playing_)].name == name;
}

std::string Animator::currentState() const {
    int i = playing_ >= 0 ? playing_ : last_;
    return i >= 0 ? states_[static_cast<size_t>(i)].name : std::string();
}

void Animator::sample(const std::string& name, float t) {
    int i = indexOf(name);
    if (i < 0) return;
    // Sampling another state while one plays takes over the bindings; update() notices the
    // different boundIndex_ and binds the playing state again.
    if (boundIndex_ != i) bind(i);
    apply(t);
}

void Animator::apply(float t) {
    for (auto& b : bound_) {
        Widget* w = b.target.get();
        if (!w) continue;
        Vec4 v = b.track->sample(t);
        switch (b.track->property) {
            case UiProperty::Position:
                w->anchoredPosition = {v.x, v.y};
                break;
            case UiProperty::Rotation:
                w->rotation = v.x;
                break;
            case UiProperty::Scale:
                w->scale = {v.x, v.y};
                break;
            case UiProperty::Color:
                w->color = {v.x, v.y, v.z, v.w};
                break;
            case UiProperty::Alpha:
                w->alpha = v.x;
                break;
            case UiProperty::FillAmount:
                if (auto* img = dynamic_cast<Image*>(w)) img->fillAmount = v.x;
                break;
            case UiProperty::Size:
                w->sizeDelta = {v.x, v.y};
                break;
            case UiProperty::Active:
                w->setActive(v.x > 0.5f);
                break;
        }
    }
}

void Animator::update(float dt, float unscaledDt) {
    if (playing_ < 0) return;
    const AnimationClip& clip = states_[static_cast<size_t>(playing_)];
    if (boundIndex_ != playing_) bind(playing_);
    time_ += (useRealTime ? unscaledDt : dt) * speed;
    float len = clip.length();
    if (clip.loop) {
        // time_ itself is not wrapped, so time() keeps growing over the loops. A clip of zero
        // length is held at its first values.
        apply(len > 0 ? repeat(time_, len) : 0);
        return;
    }
    if (time_ >= len) {
        // Clamping makes the last keys land exactly: a 0.25 s clip that steps from 0.24 to 0.256
        // is applied at 0.25.
        time_ = len;
        apply(len);
        // Cleared before the event, so a handler may play() the next state without it being
        // stopped here.
        playing_ = -1;
        finished.raise(clip.name);
        return;
    }
    apply(time_);
}

}  // namespace ks
