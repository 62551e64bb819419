#pragma once
// A downloadable level: the ".kslevel" bundle and the manifest the game ships with.
//
// A bundle is data only, the level's description wrapped with its format number:
//   {"kslevel": 1, "level": {...the description, see level_description.h...}}
// It is served by the game server at "/bundle/scene/<id>.kslevel" and never holds code.
//
// The manifest (manifest.json, written by the build beside the bundles) lists every level of the game in
// screen order with its tile, and for a streamed level the bundle's file name, size and SHA-256:
//   {"kslevel": 1, "levels": [{"id", "price", "released", "preview", "streamed",
//                               "bundle", "size", "sha256"}, ...]}
// A download is trusted only when its size and SHA-256 are those of the manifest.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/level_description.h"

namespace ks {

class LevelBundle {
  public:
    static constexpr const char* extension = ".kslevel";
    static constexpr int formatVersion = 1;

    /// The bundle of a level description (the text of a file that LevelDescription::parse accepted).
    static std::string encode(const std::string& descriptionText);
    /// The level inside a bundle's bytes, checked as any description is.
    static LevelDescription::Result decode(const std::string& bytes, const std::string& source);
};

struct LevelManifest {
    struct Entry {
        std::string id;
        LevelDescription::Tile tile;
        std::string bundle;  // streamed levels: "<id>.kslevel"
        uint64_t size = 0;
        std::string sha256;  // lower-case hex
    };
    std::vector<Entry> levels;

    const Entry* find(const std::string& id) const;
    std::string toJson() const;
    /// Empty `error` when the manifest is good.
    static LevelManifest parse(const std::string& text, const std::string& source, std::string& error);
    static LevelManifest loadFile(const std::filesystem::path& file, std::string& error);

    /// Where the build writes the bundles and the manifest: $KESTRUNE_BUNDLES, else the build folder's
    /// "bundles".
    static std::filesystem::path builtFolder();
    static std::filesystem::path builtFile() { return builtFolder() / "manifest.json"; }
};

}  // namespace ks
