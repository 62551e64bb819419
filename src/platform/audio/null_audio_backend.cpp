/*
 * Simulates playback by arithmetic on the real clock. Each voice stores a position and the time it
 * was taken, and the current position is worked out from these when asked. Anything that changes
 * how time counts, such as pause, pitch, loop or stop, must call settle() first. Finished voices
 * stay until update() sweeps them, which add() also triggers when many have piled up.
 */
#include "platform/audio/null_audio_backend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/time.h"

namespace ks {

namespace {
double now() { return Time::realtimeSinceStartup(); }
constexpr size_t kVoicesBeforeUpdate = 256;
}  // namespace

NullAudioBackend::NullAudioBackend() {
    // add() sweeps at 256 voices, so this storage is outgrown only when more than 257 are held at
    // once.
    voices_.reserve(kVoicesBeforeUpdate + 1);
    records_.reserve(kMaxRecords);
}

NullAudioBackend::VoiceState* NullAudioBackend::find(VoiceId v) {
    return const_cast<VoiceState*>(std::as_const(*this).find(v));
}

const NullAudioBackend::VoiceState* NullAudioBackend::find(VoiceId v) const {
    // The binary search needs voices_ in id order: add() appends growing ids and update() erases
    // without reordering. The returned pointer goes into the vector, so do not keep it across
    // either call.
    auto it = std::lower_bound(voices_.begin(), voices_.end(), v,
                               [](const auto& entry, VoiceId id) { return entry.first < id; });
    return it != voices_.end() && it->first == v ? &it->second : nullptr;
}

VoiceId NullAudioBackend::add(VoiceState s) {
    // Apps that never call update() (short tests, bots) must not pile up finished voices forever.
    if (voices_.size() >= kVoicesBeforeUpdate) update();
    VoiceId id = next_++;
    voices_.emplace_back(id, std::move(s));
    return id;
}

void NullAudioBackend::record(AudioRecord r) {
    // At 4096 records the oldest 2048 go in one move, which spares shifting the whole vector on
    // every later record.
    if (records_.size() >= kMaxRecords)
        records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 2));
    records_.push_back(std::move(r));
}

VoiceId NullAudioBackend::play(const AudioClipPtr& clip, const VoiceParams& params) {
    // 0 means no voice; real ids start at 1.
    if (!clip) return 0;
    VoiceState s;
    s.clip = clip;
    s.params = params;
    s.position = std::max(0.0f, params.startTime);
    s.since = now();
    VoiceId id = add(std::move(s));
    record({AudioRecord::Kind::Play, clip->name(), params.volume, params.pitch, params.loop, id});
    return id;
}

VoiceId NullAudioBackend::playStream(const AudioStreamPtr& stream, const VoiceParams& params) {
    if (!stream) return 0;
    VoiceState s;
    s.stream = stream;
    s.params = params;
    s.since = now();
    VoiceId id = add(std::move(s));
    record({AudioRecord::Kind::Play, stream->name(), params.volume, params.pitch, params.loop, id});
    return id;
}

double NullAudioBackend::lengthOf(const VoiceState& s) {
    // An infinite length keeps a stream from ever counting as finished by time.
    return s.clip ? s.clip->length() : std::numeric_limits<double>::infinity();
}

const std::string& NullAudioBackend::nameOf(const VoiceState& s) {
    return s.clip ? s.clip->name() : s.stream->name();
}

void NullAudioBackend::setPosition(VoiceId v, Vec3 position) {
    if (VoiceState* s = find(v)) s->params.position = position;
}

void NullAudioBackend::stop(VoiceId v) {
    VoiceState* s = find(v);
    // A second stop adds no second Stop record.
    if (!s || s->stopped) return;
    // Must precede the flag, because settle() ignores elapsed time once a voice is stopped.
    settle(*s);
    s->stopped = true;
    record({AudioRecord::Kind::Stop, nameOf(*s), s->params.volume, s->params.pitch, s->params.loop, v});
}

double NullAudioBackend::positionOf(const VoiceState& s) const {
    if (s.stopped) return s.position;
    // Position 2 taken at time 10 with pitch 1.5 reads 6.5 at time 13. In a 5 s clip that wraps to
    // 1.5 when looping and stays at 5 otherwise.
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
    VoiceState* s = find(v);
    if (!s) return;
    // Pausing banks the time played so far; resuming adds nothing but restarts `since`, so the
    // pause itself is not counted.
    settle(*s);
    s->paused = paused;
}

void NullAudioBackend::setVolume(VoiceId v, float volume) {
    if (VoiceState* s = find(v)) s->params.volume = volume;
}

void NullAudioBackend::setPitch(VoiceId v, float pitch) {
    VoiceState* s = find(v);
    if (!s) return;
    // Banks the time at the old pitch: 4 s at pitch 1 and then 1 s at pitch 2 gives 6, not 10.
    settle(*s);
    s->params.pitch = pitch;
}

void NullAudioBackend::setLoop(VoiceId v, bool loop) {
    VoiceState* s = find(v);
    if (!s) return;
    // Wraps under the old setting first. A 5 s loop turned off after 12 s is at 2 and plays its
    // last 3 s; unwrapped, it would end at once.
    settle(*s);
    s->params.loop = loop;
}

bool NullAudioBackend::isPlaying(VoiceId v) const {
    const VoiceState* s = find(v);
    if (!s || s->stopped) return false;
    // A paused voice still counts as playing, since its position stays short of the end.
    return s->params.loop || positionOf(*s) < lengthOf(*s);
}

float NullAudioBackend::time(VoiceId v) const {
    const VoiceState* s = find(v);
    return s ? static_cast<float>(positionOf(*s)) : 0.0f;
}

void NullAudioBackend::update() {
    std::erase_if(voices_, [this](const auto& kv) {
        // The same test as isPlaying() turned round, so a sweep never removes a voice that still
        // reports playing.
        return kv.second.stopped || (!kv.second.params.loop && positionOf(kv.second) >= lengthOf(kv.second));
    });
}

int NullAudioBackend::playCount(const std::string& clipName) const {
    int n = 0;
    // Counts only the records still held, so plays already dropped or cleared are not included.
    for (auto& r : records_) n += r.kind == AudioRecord::Kind::Play && r.clip == clipName ? 1 : 0;
    return n;
}

std::optional<NullAudioBackend::VoiceState> NullAudioBackend::voice(VoiceId v) const {
    const VoiceState* s = find(v);
    if (!s) return std::nullopt;
    // A copy, so the caller's snapshot survives later sweeps; its position is as of `since`, not
    // now.
    return *s;
}

}  // namespace ks
