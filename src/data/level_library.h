#pragma once
// The level descriptions the race scenes are built from. A built-in level is read from
// assets/levels/<id>.json the first time it is raced; a streamed level is known only once its bundle was
// downloaded, checked and loaded (LevelBundles), never from a file of the install.
#include <filesystem>
#include <memory>
#include <string>

#include "data/level_description.h"

namespace ks {

class LevelLibrary {
  public:
    /// The level's description, or nullptr when it is unknown, broken (logged) or streamed and not loaded.
    static std::shared_ptr<const LevelDescription> find(const std::string& id);
    /// Makes a streamed level's description raceable (its bundle passed its checks).
    static void addLoaded(std::shared_ptr<const LevelDescription> level);
    static bool isLoaded(const std::string& id);
    /// assets/levels under $KESTRUNE_ASSETS, else under the source tree the game was built from.
    static std::filesystem::path builtInFolder();
    /// Forgets everything read or loaded (tests).
    static void reset();
};

}  // namespace ks
