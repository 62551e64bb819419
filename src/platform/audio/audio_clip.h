#pragma once
// A sound as PCM samples: mono or stereo, interleaved, kept as floats in -1..1 whatever they came from.
// A deferred clip knows its length up front and renders its samples the first time they are read, so a
// game that nobody hears (headless, the null backend) never pays for making its sounds.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks {

class AudioClip {
  public:
    static std::shared_ptr<AudioClip> fromFloat(std::string name, std::vector<float> interleaved,
                                                int channels, int sampleRate);
    static std::shared_ptr<AudioClip> fromInt16(std::string name, const std::vector<int16_t>& interleaved,
                                                int channels, int sampleRate);

    /// A clip of `frames` frames whose samples `render` makes on first read. A render of another length is
    /// cut or padded with silence to the promised one, so the length told before never changes.
    using Render = std::function<std::shared_ptr<AudioClip>()>;
    static std::shared_ptr<AudioClip> deferred(std::string name, int channels, int sampleRate, size_t frames,
                                               Render render);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    size_t frames() const { return frames_; }
    float length() const { return sampleRate_ > 0 ? static_cast<float>(frames()) / sampleRate_ : 0; }
    const std::vector<float>& samples() const;
    /// False while a deferred clip's samples are still unmade.
    bool rendered() const { return rendered_; }
    /// The samples as 16-bit PCM (what the device is fed).
    std::vector<int16_t> toInt16() const;
    uint64_t id() const { return id_; }

  private:
    AudioClip() = default;
    std::string name_;
    int channels_ = 1, sampleRate_ = 44100;
    size_t frames_ = 0;
    mutable std::vector<float> samples_;
    mutable Render render_;  // set until a deferred clip's samples are made
    mutable std::once_flag renderOnce_;
    mutable std::atomic<bool> rendered_{true};
    uint64_t id_ = 0;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace ks
