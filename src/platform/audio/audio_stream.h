#pragma once
// A sound made while it plays (the music): the backend pulls a few tenths of a second ahead, so a long
// piece never sits whole in memory.
#include <cstddef>
#include <memory>
#include <string>

namespace ks {

class AudioStream {
  public:
    virtual ~AudioStream() = default;
    virtual const std::string& name() const = 0;
    virtual int channels() const = 0;
    virtual int sampleRate() const = 0;
    /// Writes up to `frames` interleaved frames in -1..1; fewer than asked means the stream has ended.
    virtual size_t read(float* out, size_t frames) = 0;
    /// Back to the first sample (a stream played again starts from its beginning).
    virtual void rewind() = 0;
};

using AudioStreamPtr = std::shared_ptr<AudioStream>;

}  // namespace ks
