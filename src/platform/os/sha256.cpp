/*
 * Hashes bytes with libsodium and writes the digest as text. Memory is hashed in one call, a file
 * in chunks through a running state, so its size does not affect memory use.
 */
#include "platform/os/sha256.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

namespace ks {

namespace {
std::string hex(const unsigned char* d, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // The high four bits come first: 0xAF becomes "af".
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}
}  // namespace

std::string sha256Hex(std::string_view bytes) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex(out, sizeof out);
}

std::optional<FileDigest> sha256OfFile(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(64 * 1024);
    FileDigest d;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        crypto_hash_sha256_update(&state, buffer.data(), n);
        // The size counts the bytes actually hashed, so it and the digest describe the same data.
        d.size += n;
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, out);
    d.sha256 = hex(out, sizeof out);
    return d;
}

}  // namespace ks
