/*
 * Keeps one shared table from path to builder and built clip; load() fills in the clip on first
 * request and hands out the same pointer afterwards.
 */
#include "platform/audio/audio_clips.h"

#include <map>

#include "platform/engine/log.h"

namespace ks {

namespace {
struct Entry {
    AudioClips::Builder builder;
    AudioClipPtr clip;
};
std::map<std::string, Entry>& entries() {
    static std::map<std::string, Entry> m;
    return m;
}
}  // namespace

void AudioClips::registerClip(const std::string& path, Builder builder) {
    // Registering a path again also drops its built clip, so the next load uses the new builder.
    entries()[path] = Entry{std::move(builder), nullptr};
}

bool AudioClips::has(const std::string& path) { return entries().count(path) != 0; }

AudioClipPtr AudioClips::load(const std::string& path) {
    auto it = entries().find(path);
    if (it == entries().end()) {
        Log::warning("audio: no sound named \"" + path + "\"");
        return nullptr;
    }
    // A builder that returns null is not remembered and runs again on the next load.
    if (!it->second.clip && it->second.builder) it->second.clip = it->second.builder();
    return it->second.clip;
}

void AudioClips::clear() { entries().clear(); }

}  // namespace ks
