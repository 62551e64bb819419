#include "sound/audio_pool.h"

#include "platform/audio/audio_clips.h"
#include "platform/engine/time.h"

namespace ks {

void AudioPool::build(GameObject& container) {
    sources.clear();
    for (const std::string& path : clips) {
        GameObject& holder = GameObject::create(path.substr(path.find_last_of('/') + 1));
        holder.transform().setParent(&container.transform(), false);
        sources.emplace_back(&holder.addComponent<AudioSource>());
    }
    length = static_cast<int>(sources.size());
    index = 0;
    lastPlay.reset();
}

double AudioPool::now() const { return realTimeInterval ? Time::preciseRealtime() : Time::preciseTime(); }

bool AudioPool::play() {
    if (length <= 0) return false;  // a pool set up without clips plays nothing
    const double t = now();
    if (lastPlay && t - *lastPlay <= minInterval) return false;
    lastPlay = t;
    const int i = index;
    index = (index + 1) % length;
    AudioSource* s = sources[static_cast<size_t>(i)].get();
    if (!s) return false;
    // The clip is made the first time it is needed, then kept by the library for the rest of the run.
    if (!s->clip) s->clip = AudioClips::load(clips[static_cast<size_t>(i)]);
    s->playOneShot(s->clip);
    return true;
}

void AudioPools::build(const std::vector<sounds::PoolSetup>& setups, GameObject& container) {
    pool.clear();
    audioList.fill(nullptr);
    pool.reserve(setups.size());  // the look-up points into it
    for (const sounds::PoolSetup& setup : setups) {
        AudioPool& p = pool.emplace_back();
        p.name = setup.name;
        p.type = setup.type;
        p.clips = setup.clips;
        p.minInterval = setup.minInterval;
        p.realTimeInterval = setup.realTimeInterval;
        p.build(container);
        const auto t = static_cast<size_t>(p.type);
        if (t < audioList.size()) audioList[t] = &p;
    }
}

void AudioPool::setVolume(float volume) {
    for (auto& r : sources)
        if (AudioSource* s = r.get()) s->setVolume(volume);
}

}  // namespace ks
