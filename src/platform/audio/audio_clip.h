#pragma once
// A sound as PCM samples: mono or stereo, interleaved, kept as floats in -1..1 whatever they came from.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class AudioClip {
  public:
    static std::shared_ptr<AudioClip> fromFloat(std::string name, std::vector<float> interleaved,
                                                int channels, int sampleRate);
    static std::shared_ptr<AudioClip> fromInt16(std::string name, const std::vector<int16_t>& interleaved,
                                                int channels, int sampleRate);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    size_t frames() const { return channels_ > 0 ? samples_.size() / static_cast<size_t>(channels_) : 0; }
    float length() const { return sampleRate_ > 0 ? static_cast<float>(frames()) / sampleRate_ : 0; }
    const std::vector<float>& samples() const { return samples_; }
    /// The samples as 16-bit PCM (what the device is fed).
    std::vector<int16_t> toInt16() const;
    uint64_t id() const { return id_; }

  private:
    AudioClip() = default;
    std::string name_;
    int channels_ = 1, sampleRate_ = 44100;
    std::vector<float> samples_;
    uint64_t id_ = 0;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace ks
