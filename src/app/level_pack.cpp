// kestrune-levelpack: writes the level bundles and their manifest from the level descriptions, as part of
// the build. Every description is checked as the game checks it; a streamed level becomes <id>.kslevel;
// the manifest lists every level in the order given, with each bundle's size and SHA-256.
//   kestrune-levelpack OUT_DIR assets/levels/village.json ... assets/levels/winter.json
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "data/level_bundle.h"
#include "platform/os/atomic_file.h"
#include "platform/os/sha256.h"

namespace {

bool readText(const std::filesystem::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ks;
    if (argc < 3) {
        std::cerr << "usage: kestrune-levelpack OUT_DIR LEVEL.json...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    LevelManifest manifest;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path file = argv[i];
        std::string text;
        if (!readText(file, text)) {
            std::cerr << "kestrune-levelpack: " << file.string() << ": cannot be read\n";
            return 1;
        }
        LevelDescription::Result r = LevelDescription::parse(text, file.string());
        if (!r.ok()) {
            std::cerr << "kestrune-levelpack: " << r.error << "\n";
            return 1;
        }
        if (file.stem() != r.level->id) {
            std::cerr << "kestrune-levelpack: " << file.string() << " describes \"" << r.level->id << "\"\n";
            return 1;
        }
        if (manifest.find(r.level->id)) {
            std::cerr << "kestrune-levelpack: level \"" << r.level->id << "\" is given twice\n";
            return 1;
        }
        LevelManifest::Entry entry;
        entry.id = r.level->id;
        entry.tile = r.level->tile;
        if (entry.tile.streamed) {
            const std::string bundle = LevelBundle::encode(text);
            entry.bundle = entry.id + LevelBundle::extension;
            entry.size = bundle.size();
            entry.sha256 = sha256Hex(bundle);
            if (std::string e = writeFileAtomically(out / entry.bundle, bundle); !e.empty()) {
                std::cerr << "kestrune-levelpack: " << e << "\n";
                return 1;
            }
        }
        manifest.levels.push_back(std::move(entry));
    }
    if (std::string e = writeFileAtomically(out / "manifest.json", manifest.toJson()); !e.empty()) {
        std::cerr << "kestrune-levelpack: " << e << "\n";
        return 1;
    }
    return 0;
}
