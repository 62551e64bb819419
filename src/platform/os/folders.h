#pragma once
// Where the game keeps its files. XDG base directories by default; KESTRUNE_HOME puts everything under one
// folder instead (tests point it at a temporary folder, players may use it for a portable install).
#include <filesystem>

namespace ks {

class Folders {
  public:
    /// Player data (preferences, device id, game service records): $KESTRUNE_HOME/data, else
    /// $XDG_DATA_HOME/kestrune, else ~/.local/share/kestrune. Created when missing.
    static std::filesystem::path data();
    /// Settings files: $KESTRUNE_HOME/config, else $XDG_CONFIG_HOME/kestrune, else ~/.config/kestrune.
    static std::filesystem::path config();
    /// Shared screenshots: $KESTRUNE_HOME/pictures, else XDG_PICTURES_DIR (environment or
    /// user-dirs.dirs), else ~/Pictures.
    static std::filesystem::path pictures();
    /// The game's read-only assets (lang/, levels/ ...): $KESTRUNE_ASSETS, else ../../assets and ../assets
    /// beside the executable, else the source tree the game was built from.
    static std::filesystem::path assets();
    /// The user's home folder ($HOME, else the password database).
    static std::filesystem::path home();
};

}  // namespace ks
