// The bundles and the manifest the build writes: every streamed level's bundle is in the build's bundle
// folder with the size and SHA-256 the manifest gives, and holds the level described in the assets; a
// bundle or manifest of another format, or one that does not add up, is refused.
#include "data/level_bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/level_library.h"
#include "platform/os/sha256.h"

namespace ks {
namespace {

// Binary mode keeps the bytes exactly as stored, which the size and SHA-256 comparisons depend on.
// A file that cannot be opened gives an empty string and no error, so it shows up only in the
// checks made on the result.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LevelBundle, TheManifestWrittenByTheBuildMatchesItsBundlesAndTheLevelDescriptions) {
    std::string error;
    const LevelManifest m = LevelManifest::loadFile(LevelManifest::builtFile(), error);
    // Fatal, because everything below reads the manifest that this call returned.
    ASSERT_TRUE(error.empty()) << error;
    std::vector<std::string> ids;
    for (const LevelManifest::Entry& e : m.levels) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"village", "desert", "city", "winter"}))
        << "the level screen's order";
    // Checked fatally first, since the next line dereferences the pointer that find returns.
    ASSERT_NE(m.find("winter"), nullptr);
    EXPECT_TRUE(m.find("winter")->tile.streamed) << "players reach winter through the download";
    for (const LevelManifest::Entry& e : m.levels) {
        SCOPED_TRACE(e.id);
        // The id links the two sources: entry "winter" is compared with winter.json in the
        // built-in folder.
        LevelDescription::Result described =
            LevelDescription::loadFile((LevelLibrary::builtInFolder() / (e.id + ".json")).string());
        ASSERT_TRUE(described.ok()) << described.error;
        EXPECT_EQ(e.tile.price, described.level->tile.price);
        EXPECT_EQ(e.tile.preview, described.level->tile.preview);
        EXPECT_EQ(e.tile.streamed, described.level->tile.streamed);
        // A level that is not streamed is done here; only streamed entries have their bundle file
        // opened and checked.
        if (!e.tile.streamed) continue;
        // The same bytes are measured, hashed and decoded, so the three checks speak of one read
        // of one file.
        const std::string bytes = readFile(LevelManifest::builtFolder() / e.bundle);
        EXPECT_EQ(bytes.size(), e.size);
        EXPECT_EQ(sha256Hex(bytes), e.sha256);
        LevelDescription::Result bundled = LevelBundle::decode(bytes, e.bundle);
        ASSERT_TRUE(bundled.ok()) << bundled.error;
        EXPECT_EQ(bundled.level->id, e.id);
        // Tiles and meshes are compared by count only; a changed value inside one of them would
        // not show here.
        EXPECT_EQ(bundled.level->tiles.size(), described.level->tiles.size());
        EXPECT_EQ(bundled.level->meshes.size(), described.level->meshes.size());
    }
}

// Fixed digests check sha256Hex independently of any manifest. They are lower-case hex, and the
// comparison is of plain text, so the letter case matters as well.
TEST(LevelBundle, SHA256IsTheStandardDigest) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(LevelBundle, OtherFormatsAndBrokenManifestsAreRefused) {
    const std::string level = readFile(LevelLibrary::builtInFolder() / "village.json");
    // A bundle made from a real description has to decode first; otherwise a decoder that refused
    // everything would pass the cases below.
    EXPECT_TRUE(LevelBundle::decode(LevelBundle::encode(level), "village.kslevel").ok());
    // Shared by both tables. The input is a std::string because some manifests are joined with the
    // digest at run time; error is a part of the expected message, not all of it.
    struct Case {
        std::string bytes;
        const char* error;
    };
    // The first and last inputs get the same message although one is valid JSON and the other is
    // not. Format 2 is refused by its number even though it has a level, while format 1 without a
    // level gets its own message.
    const Case bundles[] = {
        {level, "not a level bundle"},  // a bare description is no bundle
        {"{\"kslevel\": 2, \"level\": {}}", "format 2"},
        {"{\"kslevel\": 1}", "holds no level"},
        {"\x89PNG\r\n", "not a level bundle"},
    };
    for (const Case& c : bundles) {
        LevelDescription::Result r = LevelBundle::decode(c.bytes, "x.kslevel");
        EXPECT_FALSE(r.ok()) << c.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // Sixty-four hex digits have the form of a SHA-256. It need not match any bundle, because
    // parse is given only the manifest text.
    const std::string sha(64, 'a');
    // The raw string ends right after the opening quote of the sha256 value; the digest is
    // appended, and the second raw string supplies the closing quote and brackets.
    const std::string good = R"({"kslevel": 1, "levels": [{"id": "winter", "price": 0, "preview": "#ffffff",
        "streamed": true, "bundle": "winter.kslevel", "size": 10, "sha256": ")" +
                             sha + R"("}]})";
    std::string error;
    EXPECT_EQ(LevelManifest::parse(good, "m", error).levels.size(), 1u) << error;
    // Each case departs from an acceptable manifest in one respect, such as a path in the bundle
    // name, a three-character digest, no size or a repeated id, so the expected text shows which
    // rule refused it.
    const Case manifests[] = {
        {R"({"kslevel": 1, "levels": [{"id": "winter", "price": 0, "preview": "#ffffff", "streamed": true,
            "bundle": "../../etc/passwd", "size": 10, "sha256": ")" +
             sha + R"("}]})",
         "\"bundle\""},
        {R"({"kslevel": 1, "levels": [{"id": "winter", "price": 0, "preview": "#ffffff", "streamed": true,
            "bundle": "winter.kslevel", "size": 10, "sha256": "abc"}]})",
         "\"sha256\""},
        {R"({"kslevel": 1, "levels": [{"id": "winter", "price": 0, "preview": "#ffffff", "streamed": true,
            "bundle": "winter.kslevel", "sha256": ")" +
             sha + R"("}]})",
         "\"size\""},
        {R"({"kslevel": 1, "levels": [{"id": "a", "price": 0, "preview": "#ffffff"},
            {"id": "a", "price": 0, "preview": "#ffffff"}]})",
         "second time"},
        {R"({"kslevel": 1, "levels": [{"id": "a", "price": "free", "preview": "#ffffff"}]})", "\"price\""},
        {R"({"kslevel": 1, "levels": [{"id": "a", "price": 0, "preview": "#fff"}]})", "\"preview\""},
        {R"({"kslevel": 1, "levels": [{"id": "a", "price": 0, "preview": "#ffffff", "released": "yes"}]})",
         "boolean"},
        {R"({"levels": []})", "format 1"},
    };
    for (const Case& c : manifests) {
        LevelManifest m = LevelManifest::parse(c.bytes, "m", error);
        // Refusal is all or nothing: in the repeated id case the first "a" is fine by itself, yet
        // no level is returned.
        EXPECT_TRUE(m.levels.empty()) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace ks
