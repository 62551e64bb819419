#pragma once
// SHA-256 of bytes and of files, in lower-case hex: how a downloaded level bundle is checked against the
// manifest the game ships with.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ks {

std::string sha256Hex(std::string_view bytes);

struct FileDigest {
    uint64_t size = 0;
    std::string sha256;  // lower-case hex
};
/// Reads the file through once; nullopt when it cannot be opened or read whole.
std::optional<FileDigest> sha256OfFile(const std::filesystem::path& file);

}  // namespace ks
