#include "platform/audio/null_audio_backend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/time.h"

namespace ks {

namespace {
double now() { return Time::realtimeSinceStartup(); }
}  // namespace

VoiceId NullAudioBackend::play(const AudioClipPtr& clip, const VoiceParams& params) {
    if (!clip) return 0;
    // Apps that never call update() (short tests, bots) must not pile up finished voices forever.
    if (voices_.size() >= 256) update();
    VoiceId id = next_++;
    VoiceState s;
    s.clip = clip;
    s.params = params;
    s.position = std::max(0.0f, params.startTime);
    s.since = now();
    voices_[id] = s;
    records_.push_back({AudioRecord::Kind::Play, clip->name(), params.volume, params.pitch, params.loop, id});
    return id;
}

VoiceId NullAudioBackend::playStream(const AudioStreamPtr& stream, const VoiceParams& params) {
    if (!stream) return 0;
    if (voices_.size() >= 256) update();
    VoiceId id = next_++;
    VoiceState s;
    s.stream = stream;
    s.params = params;
    s.since = now();
    voices_[id] = s;
    records_.push_back(
        {AudioRecord::Kind::Play, stream->name(), params.volume, params.pitch, params.loop, id});
    return id;
}

double NullAudioBackend::lengthOf(const VoiceState& s) {
    return s.clip ? s.clip->length() : std::numeric_limits<double>::infinity();
}

const std::string& NullAudioBackend::nameOf(const VoiceState& s) {
    return s.clip ? s.clip->name() : s.stream->name();
}

void NullAudioBackend::setPosition(VoiceId v, Vec3 position) {
    if (auto it = voices_.find(v); it != voices_.end()) it->second.params.position = position;
}

void NullAudioBackend::stop(VoiceId v) {
    auto it = voices_.find(v);
    if (it == voices_.end() || it->second.stopped) return;
    VoiceState& s = it->second;
    settle(s);
    s.stopped = true;
    records_.push_back(
        {AudioRecord::Kind::Stop, nameOf(s), s.params.volume, s.params.pitch, s.params.loop, v});
}

double NullAudioBackend::positionOf(const VoiceState& s) const {
    if (s.stopped) return s.position;
    double p = s.position + (s.paused ? 0.0 : (now() - s.since) * s.params.pitch);
    double len = lengthOf(s);
    if (!s.clip) return p;
    if (s.params.loop) return len > 0 ? std::fmod(p, len) : 0;
    return std::min(p, len);
}

void NullAudioBackend::settle(VoiceState& s) {
    double p = s.position + (s.paused || s.stopped ? 0.0 : (now() - s.since) * s.params.pitch);
    double len = lengthOf(s);
    s.position = !s.clip ? p : s.params.loop && len > 0 ? std::fmod(p, len) : std::min(p, len);
    s.since = now();
}

void NullAudioBackend::setPaused(VoiceId v, bool paused) {
    auto it = voices_.find(v);
    if (it == voices_.end()) return;
    settle(it->second);
    it->second.paused = paused;
}

void NullAudioBackend::setVolume(VoiceId v, float volume) {
    if (auto it = voices_.find(v); it != voices_.end()) it->second.params.volume = volume;
}

void NullAudioBackend::setPitch(VoiceId v, float pitch) {
    auto it = voices_.find(v);
    if (it == voices_.end()) return;
    settle(it->second);
    it->second.params.pitch = pitch;
}

void NullAudioBackend::setLoop(VoiceId v, bool loop) {
    auto it = voices_.find(v);
    if (it == voices_.end()) return;
    settle(it->second);
    it->second.params.loop = loop;
}

bool NullAudioBackend::isPlaying(VoiceId v) const {
    auto it = voices_.find(v);
    if (it == voices_.end() || it->second.stopped) return false;
    const VoiceState& s = it->second;
    return s.params.loop || positionOf(s) < lengthOf(s);
}

float NullAudioBackend::time(VoiceId v) const {
    auto it = voices_.find(v);
    return it == voices_.end() ? 0.0f : static_cast<float>(positionOf(it->second));
}

void NullAudioBackend::update() {
    std::erase_if(voices_, [this](const auto& kv) {
        return kv.second.stopped || (!kv.second.params.loop && positionOf(kv.second) >= lengthOf(kv.second));
    });
}

int NullAudioBackend::playCount(const std::string& clipName) const {
    int n = 0;
    for (auto& r : records_) n += r.kind == AudioRecord::Kind::Play && r.clip == clipName ? 1 : 0;
    return n;
}

std::optional<NullAudioBackend::VoiceState> NullAudioBackend::voice(VoiceId v) const {
    auto it = voices_.find(v);
    if (it == voices_.end()) return std::nullopt;
    return it->second;
}

}  // namespace ks
