#pragma once
// Base64 with the standard alphabet and '=' padding (RFC 4648 section 4).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

std::string base64Encode(std::span<const uint8_t> bytes);
inline std::string base64Encode(std::string_view text) {
    return base64Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
/// Strict: the length is a multiple of 4, only alphabet characters, padding only at the end (at most two),
/// and the unused bits of the last character are zero, so every byte string has exactly one accepted text.
/// nullopt for anything else (spaces and line breaks included).
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace ks
