#pragma once
// Reads the 16-bit PCM WAV files the game captures and measures them the way a listener would judge them:
// length, loudness over windows, clipped samples and the pitch of the strongest low partial.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ks::testing_support {

struct WavFile {
    int channels = 0, sampleRate = 0;
    std::vector<float> mono;         // channels averaged, in -1..1
    std::vector<float> left, right;  // the first two channels apart (stereo files)
    int clippedSamples = 0;          // samples at full scale in any channel
    double seconds() const { return sampleRate ? static_cast<double>(mono.size()) / sampleRate : 0; }
};

/// Empty (channels 0) when the file is missing or not a 16-bit PCM WAV.
inline WavFile readWav(const std::string& path) {
    WavFile w;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF") return w;
    int ch = 0, rate = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
        size_t len = u32(at + 4);
        if (id == "fmt ") {
            ch = static_cast<int>(u16(at + 10));
            rate = static_cast<int>(u32(at + 12));
            bits = static_cast<int>(u16(at + 22));
        } else if (id == "data" && bits == 16 && ch > 0) {
            len = std::min(len, b.size() - at - 8);
            size_t frames = len / (2 * static_cast<size_t>(ch));
            w.channels = ch;
            w.sampleRate = rate;
            w.mono.resize(frames);
            if (ch == 2) {
                w.left.resize(frames);
                w.right.resize(frames);
            }
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0;
                for (int c = 0; c < ch; ++c) {
                    auto s = static_cast<int16_t>(u16(at + 8 + (i * ch + c) * 2));
                    if (s >= 32767 || s <= -32767) ++w.clippedSamples;
                    sum += static_cast<float>(s) / 32768.0f;
                    if (ch == 2) (c == 0 ? w.left : w.right)[i] = static_cast<float>(s) / 32768.0f;
                }
                w.mono[i] = sum / static_cast<float>(ch);
            }
            return w;
        }
        at += 8 + len + (len & 1);
    }
    return w;
}

inline float rmsOf(const std::vector<float>& s, size_t from, size_t count) {
    double sum = 0;
    size_t end = std::min(s.size(), from + count);
    for (size_t i = from; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
    return end > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(end - from))) : 0.0f;
}

inline float peakOf(const std::vector<float>& s, size_t from, size_t count) {
    float p = 0;
    for (size_t i = from; i < std::min(s.size(), from + count); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

/// The frequency (Hz) with the strongest magnitude between loHz and hiHz in a window, found by a direct
/// Fourier sum at `stepHz` steps (slow but plain: keep windows and ranges short).
inline float strongestFrequency(const std::vector<float>& s, size_t from, size_t count, int sampleRate,
                                float loHz, float hiHz, float stepHz = 1) {
    count = std::min(count, s.size() - std::min(s.size(), from));
    float best = 0, bestMag = -1;
    for (float hz = loHz; hz <= hiHz; hz += stepHz) {
        std::complex<double> acc = 0;
        const double w = 2 * 3.14159265358979 * hz / sampleRate;
        for (size_t i = 0; i < count; ++i) {
            double hann = 0.5 - 0.5 * std::cos(2 * 3.14159265358979 * static_cast<double>(i) /
                                               static_cast<double>(count));
            acc += std::polar(static_cast<double>(s[from + i]) * hann, -w * static_cast<double>(i));
        }
        if (std::abs(acc) > bestMag) {
            bestMag = static_cast<float>(std::abs(acc));
            best = hz;
        }
    }
    return best;
}

}  // namespace ks::testing_support
