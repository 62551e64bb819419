#pragma once
// Sounds by resource name ("Sounds/Car/engine_3"), the way prefabs are found by name: content registers a
// builder per name, and the first load renders the clip and keeps it for later loads.
#include <functional>
#include <string>

#include "platform/audio/audio_clip.h"

namespace ks {

class AudioClips {
  public:
    using Builder = std::function<AudioClipPtr()>;
    static void registerClip(const std::string& path, Builder builder);
    static bool has(const std::string& path);
    /// The clip at `path`, built on first use; null (logged) when nothing is registered under it.
    static AudioClipPtr load(const std::string& path);
    /// Forgets every registration and built clip (test fixtures).
    static void clear();
};

}  // namespace ks
