#pragma once
// One effect type's sound sources: a source per variant clip, played in turn so that repeated effects overlap
// instead of cutting each other off, and at most once per minimum interval. Race effects count the interval
// in game time; interface sounds in real time, so buttons pressed while the game stands still (pause,
// tutorials) still click every time.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "content/synth/sounds.h"
#include "data/enums.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class AudioPool {
  public:
    std::string name;
    AudioType type = AudioType::UI_CLICK;
    std::vector<std::string> clips;  // resource names of the variants, each rendered when first played
    std::vector<Ref<AudioSource>> sources;
    int length = 0;  // number of clips
    int index = 0;   // next source to play
    float minInterval = 0;
    bool realTimeInterval = false;
    /// Time of the last play; unset until the first, which therefore always plays.
    std::optional<double> lastPlay;

    /// Creates one source per clip, each on a child of `container` named after its clip.
    void build(GameObject& container);
    /// Plays the next variant unless the last play was no more than minInterval ago (on this pool's clock).
    /// False when nothing played (too soon, or a pool without clips).
    bool play();
    void setVolume(float volume);

    /// The clock this pool counts its interval on.
    double now() const;
};

/// Every pool of a scene, with its sources under one container, and the look-up by type.
struct AudioPools {
    std::vector<AudioPool> pool;
    std::array<AudioPool*, static_cast<size_t>(AudioType::AUDIENCE_LOSE) + 1> audioList{};

    /// One pool per setup, its sources on children of `container`; a later pool of a type replaces an
    /// earlier one in the look-up.
    void build(const std::vector<sounds::PoolSetup>& setups, GameObject& container);
    /// The pool of a type, or null (a type without a pool plays nothing).
    AudioPool* find(AudioType type) const {
        const auto t = static_cast<size_t>(type);
        return t < audioList.size() ? audioList[t] : nullptr;
    }
    void setVolume(float volume) {
        for (AudioPool& p : pool) p.setVolume(volume);
    }
};

}  // namespace ks
