/*
 * Packs a level description into a versioned JSON envelope, unpacks it again, and reads and writes
 * the manifest that lists the levels. Decoding checks the envelope only and leaves the level
 * itself to LevelDescription::parse. A manifest entry carries the tile's data and, for a streamed
 * level, the bundle's file name, size and SHA-256. Size and hash are checked here for their form,
 * not against a bundle's bytes. One rejected entry discards the whole manifest.
 */
#include "data/level_bundle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace ks {

namespace {
using Json = nlohmann::json;

// Bundles are small (the largest level is about 30 KB); anything near this is not one of ours.
constexpr uint64_t maxBundleBytes = 16u << 20;

std::string hexColour(Color c) {
    // Clamping keeps each channel within two hex digits, so the text with its terminator takes 7
    // of the 8 bytes. 0.5 gives 127.5, rounded to 128, written as 80.
    auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return s;
}

bool isSha256Hex(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

// Text that is not JSON throws here, unlike in decode(), and the level's content is not validated.
// The library sorts object keys and dump() writes no spacing, so layout and key order in the
// description don't change the bundle's bytes or its hash.
std::string LevelBundle::encode(const std::string& descriptionText) {
    Json level = Json::parse(descriptionText);
    Json bundle{{"kslevel", formatVersion}, {"level", std::move(level)}};
    return bundle.dump() + "\n";
}

LevelDescription::Result LevelBundle::decode(const std::string& bytes, const std::string& source) {
    // Tested before parsing, so an oversized input costs no parsing work. Exactly 16777216 bytes
    // still pass.
    if (bytes.size() > maxBundleBytes) return {nullptr, source + ": larger than any level bundle"};
    Json doc = Json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {nullptr, source + ": not a level bundle"};
    auto version = doc.find("kslevel");
    if (version == doc.end() || !version->is_number_integer())
        return {nullptr, source + ": not a level bundle"};
    // The version is judged before the level is looked up, so a bundle of another format is
    // reported as such and not as one without a level.
    if (version->get<int64_t>() != formatVersion)
        return {nullptr, source + ": bundle format " + version->dump() + ", this game reads format " +
                             std::to_string(formatVersion)};
    auto level = doc.find("level");
    if (level == doc.end()) return {nullptr, source + ": the bundle holds no level"};
    // The level goes back to text because the description parser takes text; its errors carry the
    // same source name.
    return LevelDescription::parse(level->dump(), source);
}

// The pointer leads into `levels` and holds only until that vector is changed. An unknown id gives
// null.
const LevelManifest::Entry* LevelManifest::find(const std::string& id) const {
    for (const Entry& e : levels)
        if (e.id == id) return &e;
    return nullptr;
}

std::string LevelManifest::toJson() const {
    Json list = Json::array();
    for (const Entry& e : levels) {
        Json j{{"id", e.id},
               {"price", e.tile.price},
               {"released", e.tile.released},
               {"preview", hexColour(e.tile.preview)},
               {"streamed", e.tile.streamed}};
        // Levels that are not streamed have no bundle, and parse() ignores these three fields for
        // them.
        if (e.tile.streamed) {
            j["bundle"] = e.bundle;
            j["size"] = e.size;
            j["sha256"] = e.sha256;
        }
        list.push_back(std::move(j));
    }
    return Json{{"kslevel", LevelBundle::formatVersion}, {"levels", std::move(list)}}.dump(2) + "\n";
}

LevelManifest LevelManifest::parse(const std::string& text, const std::string& source, std::string& error) {
    LevelManifest m;
    error.clear();
    Json doc = Json::parse(text, nullptr, false);
    // Returns a fresh manifest, so entries already read into `m` are dropped with the first error.
    // As `error` is cleared at the start, an empty one after the call means success.
    auto bad = [&](const std::string& why) {
        error = source + ": " + why;
        return LevelManifest{};
    };
    if (doc.is_discarded() || !doc.is_object()) return bad("not valid JSON");
    if (doc.value("kslevel", 0) != LevelBundle::formatVersion) return bad("not a level manifest of format 1");
    auto levels = doc.find("levels");
    if (levels == doc.end() || !levels->is_array() || levels->empty() || levels->size() > 256)
        return bad("\"levels\" must list 1 to 256 levels");
    std::set<std::string> ids;
    try {
        for (size_t i = 0; i < levels->size(); ++i) {
            const Json& j = (*levels)[i];
            const std::string at = "levels[" + std::to_string(i) + "] ";
            if (!j.is_object()) return bad(at + "must be an object");
            Entry e;
            // A missing field becomes null, which fails the type test, so one check covers both
            // absent and wrongly typed values.
            const Json id = j.value("id", Json());
            if (!id.is_string() || !LevelDescription::isLevelId(id.get<std::string>()))
                return bad(at + "\"id\" must be a level id");
            e.id = id.get<std::string>();
            // insert() reports false for an id already seen. Unique ids mean that find() can stop
            // at its first match.
            if (!ids.insert(e.id).second) return bad(at + "lists \"" + e.id + "\" a second time");
            const Json price = j.value("price", Json());
            // The range is checked in 64 bits before the value is narrowed to int, which the upper
            // limit fits.
            if (!price.is_number_integer() || price.get<int64_t>() < 0 ||
                price.get<int64_t>() > 1'000'000'000)
                return bad(at + "\"price\" must be a whole number from 0 to 1000000000");
            e.tile.price = price.get<int>();
            // These two may be left out: a level then counts as released and not streamed. A value
            // that is not a boolean throws and ends in the handler below.
            e.tile.released = j.value("released", true);
            e.tile.streamed = j.value("streamed", false);
            const std::optional<Color> preview =
                LevelDescription::colourFromHex(j.value("preview", std::string()));
            if (!preview) return bad(at + "\"preview\" must be a colour \"#rrggbb\"");
            e.tile.preview = *preview;
            if (e.tile.streamed) {
                e.bundle = j.value("bundle", std::string());
                // The id alone determines the file name, so an entry cannot point to another
                // level's bundle.
                if (e.bundle != e.id + LevelBundle::extension)
                    return bad(at + "\"bundle\" must be \"" + e.id + LevelBundle::extension + "\"");
                const Json size = j.value("size", Json());
                // Negative and fractional numbers are not unsigned and fail here. The upper limit
                // is the one decode() applies, so a listed size is never beyond what it would
                // read.
                if (!size.is_number_unsigned() || size.get<uint64_t>() == 0 ||
                    size.get<uint64_t>() > maxBundleBytes)
                    return bad(at + "\"size\" must be the bundle's size in bytes");
                e.size = size.get<uint64_t>();
                e.sha256 = j.value("sha256", std::string());
                if (!isSha256Hex(e.sha256)) return bad(at + "\"sha256\" must be 64 lower-case hex digits");
            }
            m.levels.push_back(std::move(e));
        }
    } catch (const Json::exception& e) {  // a field of the wrong type
        return bad(e.what());
    }
    return m;
}

LevelManifest LevelManifest::loadFile(const std::filesystem::path& file, std::string& error) {
    // Binary mode keeps line ends as they are on every platform. An empty file opens normally and
    // is then refused by parse() as invalid JSON.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string(), error);
}

std::filesystem::path LevelManifest::builtFolder() {
    // The environment variable wins over the folder set at build time, but an empty one counts as
    // unset. With neither, the path is relative to the working directory.
    if (const char* dir = std::getenv("KESTRUNE_BUNDLES"); dir && *dir) return dir;
#ifdef KESTRUNE_BUILD_BUNDLES
    return KESTRUNE_BUILD_BUNDLES;
#else
    return "bundles";
#endif
}

}  // namespace ks
