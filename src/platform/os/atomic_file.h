#pragma once
// Small files the game keeps whole (the device id, the local player's records): a crash or a full disk
// leaves the old version or the new one, never half of either.
#include <filesystem>
#include <string>
#include <string_view>

namespace ks {

/// Writes `text` under a temporary name beside `path` and renames it into place, making the folder first.
/// Returns what went wrong, or an empty text once the new contents are in place.
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view text);

/// `digits` hexadecimal digits from the system's random source: ids that must differ between installs.
std::string randomHexDigits(int digits);

}  // namespace ks
