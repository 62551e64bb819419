/*
 * Turns float samples into little-endian 16-bit PCM behind a 44-byte header. The constructor
 * writes that header with a data size of zero, which reserves its space; write() appends samples
 * and counts frames, and close() rewrites the header from the final count. A null file_ stands for
 * both a failed open and a closed writer, and write() and close() then do nothing.
 */
#include "platform/audio/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace ks {

namespace {
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
}  // namespace

WavWriter::WavWriter(const std::string& path, int channels, int sampleRate)
    : channels_(channels), sampleRate_(sampleRate) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error_ = std::strerror(errno);
        return;
    }
    writeHeader();
}

WavWriter::~WavWriter() { close(); }

void WavWriter::writeHeader() {
    // A WAV file's sizes are 32-bit: past 4 GB the header says the most it can.
    const uint64_t dataBytes64 = frames_ * static_cast<uint64_t>(channels_) * 2;
    // The RIFF size written below is this value plus 36, so the cap leaves room for the sum to fit
    // in 32 bits.
    const uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(dataBytes64, 0xFFFFFFFFull - 36));
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    put32(h, 36 + dataBytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, static_cast<uint32_t>(channels_));
    put32(h, static_cast<uint32_t>(sampleRate_));
    // Bytes per second: 48000 Hz stereo gives 48000 * 2 * 2 = 192000.
    put32(h, static_cast<uint32_t>(sampleRate_ * channels_ * 2));
    put16(h, static_cast<uint32_t>(channels_ * 2));
    put16(h, 16);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(h, dataBytes);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), file_);
    std::fseek(file_, 0, SEEK_END);
}

void WavWriter::write(const float* samples, size_t frames) {
    if (!file_ || frames == 0) return;
    const size_t n = frames * static_cast<size_t>(channels_);
    std::vector<uint8_t> bytes;
    bytes.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        float v = std::clamp(samples[i], -1.0f, 1.0f);
        // The clamp keeps the product inside int16_t: 1 becomes 32767 and -1 becomes -32767.
        auto s = static_cast<int16_t>(std::lround(v * 32767.0f));
        put16(bytes, static_cast<uint16_t>(s));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() && error_.empty())
        error_ = std::strerror(errno);
    frames_ += frames;
    std::fflush(file_);
}

void WavWriter::close() {
    if (!file_) return;
    writeHeader();
    std::fclose(file_);
    // Makes a second close() harmless, such as the destructor's after an explicit one.
    file_ = nullptr;
}

}  // namespace ks
