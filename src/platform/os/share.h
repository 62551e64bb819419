#pragma once
// Sharing on the desktop: the picture goes into the pictures folder, the text onto the clipboard.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class Share {
  public:
    /// Writes an already encoded PNG as <pictures>/kestrune-<local date and time>.png (a new name if
    /// taken) and returns where it went; nullopt (logged) when it could not be written.
    static std::optional<std::filesystem::path> savePicture(const std::vector<uint8_t>& png);
    /// Puts `text` on the clipboard when a video subsystem is up; otherwise only logs it. True when copied.
    static bool copyText(const std::string& text);
};

}  // namespace ks
