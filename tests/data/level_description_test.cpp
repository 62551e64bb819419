// Level descriptions: the four levels of the game read cleanly, and a broken or hostile level is refused
// with the field named, never half-read.
#include "data/level_description.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "data/level_library.h"

namespace ks {
namespace {

using Json = nlohmann::json;

// Builds a new document on every call, so a test can damage its copy without touching another's.
// The cases below address parts by position, such as crane[2] for the cylinder and tiles[1] for
// the shed, so reordering this text changes what they break.
Json smallLevel() {
    // Names and numbers refer to each other: next lists tile types 0 and 1, props name the mesh
    // "crane", road names an entry of roads, and baked names the prop "shed_roof". Changing one
    // side alone makes the level invalid.
    return Json::parse(R"({
      "id": "harbour",
      "tile": {"price": 2500, "released": true, "streamed": true, "preview": "#3366aa"},
      "look": {"fog": "#aabbcc", "fogStart": 60, "fogEnd": 240, "skyTop": "#224488", "skyHorizon": "#ddeeff",
               "light": "#ffffff", "ambient": "#808080", "lightDirection": [0, -1, 0.5]},
      "roads": {"road": {"asphalt": "#444444", "line": "#ffffff", "centreLine": "#ffcc00",
                         "shoulder": "#999999", "ground": "#336633"}},
      "meshes": {"crane": [["box", 0, 5, 0, 1, 10, 1, "#ffaa00"], ["panelX", 0, 2, 0, 3, 2, true, "#ffffff"],
                           ["cylinderY", 0, 0, 0, 0.5, 2, 8, "#333333"]]},
      "tiles": [
        {"name": "quay", "type": 0, "next": [0, 1], "minRepeat": 1, "maxRepeat": 3, "length": 64, "road": "road",
         "props": [{"mesh": "crane", "at": [12, 0, 20], "yaw": 90, "scale": 1.5}]},
        {"name": "shed", "type": 1, "next": [0], "minRepeat": 1, "maxRepeat": 1, "length": 96, "road": "road",
         "props": [{"mesh": "crane", "name": "shed_roof", "at": [0, 0, 48]}],
         "darkZones": [{"from": 20, "to": 76}], "baked": [{"renderer": "shed_roof", "light": 0.5}],
         "snowfall": [32]}
      ]
    })");
}

TEST(LevelDescription, ASmallLevelReadsWithEveryPart) {
    // Dumping to text and parsing again sends the level through the same text entry point that the
    // broken levels use.
    LevelDescription::Result r = LevelDescription::parse(smallLevel().dump(), "harbour.json");
    // Fatal, because the next line dereferences the level.
    ASSERT_TRUE(r.ok()) << r.error;
    const LevelDescription& l = *r.level;
    EXPECT_EQ(l.id, "harbour");
    EXPECT_EQ(l.tile.price, 2500);
    EXPECT_TRUE(l.tile.streamed);
    EXPECT_EQ(l.tile.preview, Color::hex(0x3366aa));
    EXPECT_EQ(l.look.paintSaturation, 1.0f) << "the paint adjustment is optional";
    ASSERT_EQ(l.meshes.at("crane").size(), 3u);
    EXPECT_EQ(l.meshes.at("crane")[1].shape, LevelDescription::Shape::PanelX);
    // The flag is the true that follows the panel's six numbers in the mesh part.
    EXPECT_TRUE(l.meshes.at("crane")[1].flag);
    ASSERT_EQ(l.tiles.size(), 2u);
    EXPECT_EQ(l.tiles[0].props[0].scale, Vec3(1.5f)) << "one number scales evenly";
    EXPECT_EQ(l.tiles[0].props[0].name, "crane") << "a prop is named after its mesh by default";
    EXPECT_EQ(l.tiles[1].props[0].name, "shed_roof");
    // The fixture gives the zone only from and to, so 8 is the default half width.
    EXPECT_EQ(l.tiles[1].darkZones[0].halfWidth, 8.0f);
    EXPECT_EQ(l.tiles[1].baked[0].light, 0.5f);
}

TEST(LevelDescription, BrokenLevelsAreRefusedNamingTheField) {
    // The lambda edits a valid level in place; what describes the damage in failure messages, and
    // expected is searched for within the error.
    struct Case {
        const char* what;
        std::function<void(Json&)> breakIt;
        const char* expected;  // part of the error
    };
    // Positions in the errors count from zero and include the shape name: in ["cylinderY", 0, 0,
    // 0, 0.5, 2, 8, ...] index 6 is the 8, the number of sides. Erasing index 1 of the box leaves
    // five of its six numbers. The range cases work against values left in place: fogEnd 10 lies
    // before fogStart 60, and a dark zone ending at 10 lies before its start at 20.
    const Case cases[] = {
        {"an id that could leave the bundle folder", [](Json& j) { j["id"] = "../x"; }, "\"id\""},
        {"a price below zero", [](Json& j) { j["tile"]["price"] = -1; }, "tile price"},
        {"a colour that is no colour", [](Json& j) { j["look"]["fog"] = "red"; }, "look fog"},
        {"fog that ends before it starts", [](Json& j) { j["look"]["fogEnd"] = 10; }, "fogEnd"},
        {"an unknown shape", [](Json& j) { j["meshes"]["crane"][0][0] = "sphere"; }, "unknown shape"},
        {"a shape short of numbers", [](Json& j) { j["meshes"]["crane"][0].erase(1); }, "takes 6 numbers"},
        {"a cylinder of a million sides", [](Json& j) { j["meshes"]["crane"][2][6] = 1000000; },
         "meshes \"crane\"[2][6]"},
        {"a coordinate far off the map", [](Json& j) { j["meshes"]["crane"][0][1] = 1e12; }, "[0][1]"},
        {"a mesh of endless parts",
         [](Json& j) {
             // The crane already has 3 parts, so this makes 4103, just over the limit of 4096. The
             // copies are valid boxes, which leaves the count as the only fault.
             for (int i = 0; i < 4100; ++i) j["meshes"]["crane"].push_back(j["meshes"]["crane"][0]);
         },
         "more than 4096"},
        {"a prop of a mesh nobody made", [](Json& j) { j["tiles"][0]["props"][0]["mesh"] = "ship"; },
         "no mesh \"ship\""},
        {"a follow-up kind no tile has",
         [](Json& j) {
             // The braces make a JSON array. Kind 0 exists and 7 does not, so the error has to
             // pick out the bad entry and not just the list.
             j["tiles"][1]["next"] = {0, 7};
         },
         "kind 7"},
        {"a baked renderer the tile lacks", [](Json& j) { j["tiles"][1]["baked"][0]["renderer"] = "roof"; },
         "\"roof\""},
        {"a dark zone that ends before it starts", [](Json& j) { j["tiles"][1]["darkZones"][0]["to"] = 10; },
         "darkZones[0]"},
        {"a tile of no length", [](Json& j) { j["tiles"][0]["length"] = 0; }, "\"length\""},
        {"a road colouring nobody defined", [](Json& j) { j["tiles"][0]["road"] = "gravel"; }, "\"gravel\""},
        {"two tiles of one name", [](Json& j) { j["tiles"][1]["name"] = "quay"; }, "two tiles"},
        {"no tiles", [](Json& j) { j["tiles"] = Json::array(); }, "at least one tile"},
        {"a missing look", [](Json& j) { j.erase("look"); }, "\"look\" is missing"},
    };
    for (const Case& c : cases) {
        // A fresh level per case keeps one case's damage from causing the next case's error.
        Json level = smallLevel();
        c.breakIt(level);
        LevelDescription::Result r = LevelDescription::parse(level.dump(), "harbour.json");
        EXPECT_FALSE(r.ok()) << c.what << " was accepted";
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.what << ": " << r.error;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test.
        EXPECT_EQ(r.error.rfind("harbour.json: ", 0), 0u) << c.what << ": the error names the file";
    }
    // Text cut short is tested apart from the table, because dumping a Json value always gives
    // complete JSON and no edit there could produce it.
    EXPECT_NE(LevelDescription::parse("{\"id\": ", "cut.json").error.find("not valid JSON"),
              std::string::npos);
}

TEST(LevelDescription, TheGamesLevelsAreDescribedInItsAssets) {
    LevelLibrary::reset();
    for (const char* id : {"village", "desert", "city", "winter"}) {
        LevelDescription::Result r = LevelDescription::loadFile(
            (LevelLibrary::builtInFolder() / (std::string(id) + ".json")).string());
        // Fatal, so the first level that fails to load ends the test and the later ones are not
        // tried.
        ASSERT_TRUE(r.ok()) << r.error;
        // The id inside the file must equal the file's name without its extension.
        EXPECT_EQ(r.level->id, id);
        // A lower bound, so levels can gain tiles without a change here.
        EXPECT_GE(r.level->tiles.size(), 3u) << id;
    }
}

}  // namespace
}  // namespace ks
