/*
 * Builds clips from float or 16-bit samples, or from a render function that runs later. Both
 * sample routes end in fromFloat, which cleans the data once; a deferred clip stores only its
 * promised frame count and the function. Every reader goes through samples(), which does the
 * pending render on the first call, and toInt16 converts that result.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ks {

namespace {
// Starts at 1, so the 0 a clip holds before numbering never matches a finished one.
std::atomic<uint64_t> nextClipId{1};
}

std::shared_ptr<AudioClip> AudioClip::fromFloat(std::string name, std::vector<float> interleaved,
                                                int channels, int sampleRate) {
    auto c = std::shared_ptr<AudioClip>(new AudioClip());
    c->name_ = std::move(name);
    c->channels_ = std::clamp(channels, 1, 2);
    c->sampleRate_ = std::max(1, sampleRate);
    // A trailing half frame cannot be played; NaNs would poison the mixer.
    interleaved.resize(interleaved.size() - interleaved.size() % static_cast<size_t>(c->channels_));
    // Infinities become silence like NaNs, while finite overshoots are clipped: 1.5 becomes 1.0.
    for (float& s : interleaved) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    c->samples_ = std::move(interleaved);
    c->frames_ = c->samples_.size() / static_cast<size_t>(c->channels_);
    // The OpenAL backend caches its buffers under this id, so two clips must never share one.
    c->id_ = nextClipId++;
    return c;
}

std::shared_ptr<AudioClip> AudioClip::deferred(std::string name, int channels, int sampleRate, size_t frames,
                                               Render render) {
    auto c = std::shared_ptr<AudioClip>(new AudioClip());
    c->name_ = std::move(name);
    c->channels_ = std::clamp(channels, 1, 2);
    c->sampleRate_ = std::max(1, sampleRate);
    c->frames_ = frames;
    c->render_ = std::move(render);
    // The field defaults to true for clips that arrive with samples; only this route lowers it.
    c->rendered_ = false;
    c->id_ = nextClipId++;
    return c;
}

const std::vector<float>& AudioClip::samples() const {
    // Concurrent first readers wait here until one of them has finished the render.
    std::call_once(renderOnce_, [this] {
        if (!render_) return;
        const std::shared_ptr<AudioClip> made = render_();
        if (made && made->channels_ == channels_) samples_ = made->samples();
        // A null render or one with another channel count leaves samples_ empty, so this fills it
        // with silence: 100 stereo frames give 200 zeros.
        samples_.resize(frames_ * static_cast<size_t>(channels_), 0.0f);
        render_ = nullptr;
        rendered_ = true;
    });
    return samples_;
}

std::shared_ptr<AudioClip> AudioClip::fromInt16(std::string name, const std::vector<int16_t>& interleaved,
                                                int channels, int sampleRate) {
    std::vector<float> f(interleaved.size());
    // Dividing by 32768 maps -32768 to exactly -1.0 and keeps 32767 just below 1.0.
    for (size_t i = 0; i < f.size(); ++i) f[i] = interleaved[i] / 32768.0f;
    return fromFloat(std::move(name), std::move(f), channels, sampleRate);
}

std::vector<int16_t> AudioClip::toInt16() const {
    const std::vector<float>& in = samples();
    std::vector<int16_t> out(in.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

}  // namespace ks
