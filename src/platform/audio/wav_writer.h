#pragma once
// Writes 16-bit PCM WAV files as the sound is made: the header's sizes are filled in when the file closes,
// and every block written is on disk once write() returns, so a run cut short still leaves a playable file
// up to its last complete block.
#include <cstdint>
#include <cstdio>
#include <string>

namespace ks {

class WavWriter {
  public:
    WavWriter(const std::string& path, int channels, int sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    /// Interleaved frames in -1..1 (clamped), converted to 16 bits.
    void write(const float* samples, size_t frames);
    uint64_t framesWritten() const { return frames_; }
    void close();

  private:
    void writeHeader();
    std::FILE* file_ = nullptr;
    std::string error_;
    int channels_, sampleRate_;
    uint64_t frames_ = 0;
};

}  // namespace ks
