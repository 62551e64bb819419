// Sections: limits - field readers - the level's parts - parse.
#include "data/level_description.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace ks {

namespace {

using Json = nlohmann::json;

// ---- Limits ----
// Far beyond what a level needs (the largest has about 40 meshes and 600 parts), small enough that a
// hostile bundle cannot make the game build millions of triangles.
constexpr size_t maxRoads = 16, maxMeshes = 256, maxPartsPerMesh = 4096, maxParts = 32768, maxTiles = 64,
                 maxPropsPerTile = 2048, maxZonesPerTile = 16, maxSnowfallPerTile = 8, maxNameLength = 64;
// Both ends are allowed wherever these limits are used. Kinds run from 0 to 63, so a tile's "next"
// list, capped at maxTileType + 1, has room for each kind once.
constexpr int maxTileType = 63, maxRepeatCount = 50, minSides = 3, maxSides = 64;
constexpr float maxCoordinate = 10000, maxTileLength = 2000;

// The one way a reader reports bad input: fail() throws it with the place and the reason, and
// LevelDescription::parse catches it and turns it into the Result's error. Readers can therefore
// return plain values and callers need no checks between steps.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- Field readers ----

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw FieldError(where + what); }

// Treats an explicit null like an absent field. The reference returned points into the parsed
// document, so it is valid only while that document lives. `where` is put directly before the
// quoted field name, so it must end with its own space.
const Json& need(const Json& obj, const char* name, const std::string& where) {
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) fail(where, std::string("\"") + name + "\" is missing");
    return *it;
}

// The range check is done on the double, before narrowing, so a value just outside the limit
// cannot be rounded onto it. Callers that give no range get -10000 to 10000, which is what bounds
// positions, sizes and radii.
float number(const Json& v, const std::string& where, float lo = -maxCoordinate, float hi = maxCoordinate) {
    if (!v.is_number()) fail(where, " must be a number");
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi)
        fail(where, " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<float>(d);
}

// With a default, a missing or null field yields that default without a range check; with nullopt
// the field is required. A value that is present is checked in either case.
float numberField(const Json& obj, const char* name, const std::string& where, std::optional<float> def,
                  float lo = -maxCoordinate, float hi = maxCoordinate) {
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) {
        if (def) return *def;
        fail(where, std::string("\"") + name + "\" is missing");
    }
    return number(*it, where + "\"" + name + "\"", lo, hi);
}

// A number written with a fraction or exponent, such as 3.0, is refused, since the JSON library
// stores it as a float. The range is tested in 64 bits, so the cast to int cannot cut off digits.
int integer(const Json& v, const std::string& where, int lo, int hi) {
    if (!v.is_number_integer()) fail(where, " must be a whole number");
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) fail(where, " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(n);
}

bool boolField(const Json& obj, const char* name, const std::string& where, bool def) {
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return def;
    if (!it->is_boolean()) fail(where, std::string("\"") + name + "\" must be true or false");
    return it->get<bool>();
}

// The size is counted in bytes. Looping over unsigned char matters: std::isalnum has undefined
// behaviour for negative values, which bytes above 127 would be where char is signed.
std::string name(const Json& v, const std::string& where) {
    if (!v.is_string()) fail(where, " must be a text");
    std::string s = v.get<std::string>();
    if (s.empty() || s.size() > maxNameLength) fail(where, " must be 1 to 64 characters");
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-'))
            fail(where, " may hold only letters, digits, '_' and '-'");
    return s;
}

Color color(const Json& v, const std::string& where) {
    std::optional<Color> c =
        v.is_string() ? LevelDescription::colourFromHex(v.get<std::string>()) : std::nullopt;
    if (!c) fail(where, " must be a colour \"#rrggbb\"");
    return *c;
}

// Hands back the same reference it was given, once the kind and size are checked, so a caller can
// check and bind a list in one expression before looping over it. An empty list passes; callers
// that need an entry test for that themselves.
const Json& array(const Json& v, const std::string& where, size_t maxSize) {
    if (!v.is_array()) fail(where, " must be a list");
    if (v.size() > maxSize) fail(where, " holds more than " + std::to_string(maxSize) + " entries");
    return v;
}

Vec3 vec3(const Json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 3) fail(where, " must be [x, y, z]");
    return {number(v[0], where + "[0]"), number(v[1], where + "[1]"), number(v[2], where + "[2]")};
}

// ---- The level's parts ----

struct ShapeRule {
    // The shape's name in level files, compared exactly, capitals included.
    const char* word;
    LevelDescription::Shape shape;
    size_t numbers;
    bool flag;
    // Counted from 0 among the numbers alone. For "cylinderY" it is 5, the sixth number, which
    // sits at index 6 of the JSON list because the shape word takes index 0.
    int sidesAt;  // index of the side count among the numbers, -1 when none
};
// A part is checked against its row here, so a new shape needs a row as well as its enum value.
// The number counts must match what the shape is documented to take in level_description.h.
constexpr ShapeRule shapeRules[] = {
    {"box", LevelDescription::Shape::Box, 6, false, -1},
    {"taperedBox", LevelDescription::Shape::TaperedBox, 9, false, -1},
    {"gableRoof", LevelDescription::Shape::GableRoof, 6, false, -1},
    {"cylinderX", LevelDescription::Shape::CylinderX, 6, false, 5},
    {"cylinderY", LevelDescription::Shape::CylinderY, 6, false, 5},
    {"cone", LevelDescription::Shape::Cone, 6, false, 5},
    {"flat", LevelDescription::Shape::Flat, 5, false, -1},
    {"panelZ", LevelDescription::Shape::PanelZ, 5, true, -1},
    {"panelX", LevelDescription::Shape::PanelX, 5, true, -1},
};

// Reads one mesh part by looking up its shape word and letting that rule decide how many entries
// follow and what each must be. The numbers keep their file order in Part::numbers, without the
// word, the facing or the colour.
LevelDescription::Part part(const Json& v, const std::string& where) {
    if (!v.is_array() || v.empty() || !v[0].is_string()) fail(where, " must be [shape, numbers..., colour]");
    const std::string word = v[0].get<std::string>();
    const ShapeRule* rule = nullptr;
    for (const ShapeRule& r : shapeRules)
        if (word == r.word) rule = &r;
    if (!rule) fail(where, ": unknown shape \"" + word + "\"");
    // Word, numbers, optional facing, colour: a box needs 1 + 6 + 0 + 1 = 8 entries, a panelZ 1 +
    // 5 + 1 + 1 = 8. This exact match must come before the loop, because indexing a const JSON
    // list past its end is not checked.
    const size_t expected = 1 + rule->numbers + (rule->flag ? 1 : 0) + 1;
    if (v.size() != expected)
        fail(where, ": a " + word + " takes " + std::to_string(rule->numbers) + " numbers" +
                        (rule->flag ? ", a facing" : "") + " and a colour");
    LevelDescription::Part p;
    p.shape = rule->shape;
    for (size_t i = 0; i < rule->numbers; ++i) {
        const std::string at = where + "[" + std::to_string(i + 1) + "]";
        // The side count must be whole and from 3 to 64, as it decides how much geometry is built.
        // It is stored as a float among the others, which holds such small whole numbers exactly.
        if (static_cast<int>(i) == rule->sidesAt)
            p.numbers.push_back(static_cast<float>(integer(v[i + 1], at, minSides, maxSides)));
        else
            p.numbers.push_back(number(v[i + 1], at));
    }
    if (rule->flag) {
        // The facing follows the last number: for a panel with 5 numbers it is index 6, and the
        // colour is index 7.
        const Json& f = v[rule->numbers + 1];
        if (!f.is_boolean()) fail(where, ": the facing must be true or false");
        p.flag = f.get<bool>();
    }
    p.color = color(v.back(), where + " colour");
    return p;
}

LevelDescription::Road road(const Json& v, const std::string& where) {
    if (!v.is_object()) fail(where, " must be an object");
    // The braces fill Road by position, so this order must stay that of the struct's fields. All
    // five are colours, so a swap would compile and only show on screen.
    return {color(need(v, "asphalt", where + " "), where + " asphalt"),
            color(need(v, "line", where + " "), where + " line"),
            color(need(v, "centreLine", where + " "), where + " centreLine"),
            color(need(v, "shoulder", where + " "), where + " shoulder"),
            color(need(v, "ground", where + " "), where + " ground")};
}

// Looks the mesh up in `level`, so the level's meshes must already be read when this runs.
LevelDescription::Prop prop(const Json& v, const std::string& where, const LevelDescription& level) {
    if (!v.is_object()) fail(where, " must be an object");
    LevelDescription::Prop p;
    p.mesh = name(need(v, "mesh", where + " "), where + " mesh");
    if (!level.meshes.count(p.mesh)) fail(where, ": no mesh \"" + p.mesh + "\"");
    auto n = v.find("name");
    // The default matters beyond display: a baked entry finds its prop by this name, so an unnamed
    // prop is reached through its mesh name.
    p.name = n == v.end() ? p.mesh : name(*n, where + " name");
    p.at = vec3(need(v, "at", where + " "), where + " at");
    p.yaw = numberField(v, "yaw", where + " ", 0.0f, -3600, 3600);
    if (auto s = v.find("scale"); s != v.end()) {
        // One number scales all three axes alike, so 2 becomes {2, 2, 2}; a list gives each axis
        // its own. Without the field the scale stays {1, 1, 1}.
        if (s->is_number()) {
            const float k = number(*s, where + " scale", 0.001f, 1000);
            p.scale = {k, k, k};
        } else {
            p.scale = vec3(*s, where + " scale");
        }
    }
    return p;
}

// Reads one road tile. The roads and meshes it refers to must already be in `level`, which is only
// partly built at this point. Whether the kinds in "next" exist cannot be told here, since later
// tiles may supply them; level() checks that at the end.
LevelDescription::RoadTile roadTile(const Json& v, const std::string& where, const LevelDescription& level) {
    if (!v.is_object()) fail(where, " must be an object");
    LevelDescription::RoadTile t;
    t.name = name(need(v, "name", where + " "), where + " name");
    // The name is read first so that the errors after it can give both the tile's index and its
    // name.
    const std::string at = where + " \"" + t.name + "\"";
    t.type = integer(need(v, "type", at + " "), at + " type", 0, maxTileType);
    const Json& next = array(need(v, "next", at + " "), at + " next", maxTileType + 1);
    if (next.empty()) fail(at, " next must name at least one kind");
    for (size_t i = 0; i < next.size(); ++i)
        t.next.push_back(integer(next[i], at + " next[" + std::to_string(i) + "]", 0, maxTileType));
    t.minRepeat = integer(need(v, "minRepeat", at + " "), at + " minRepeat", 0, maxRepeatCount);
    t.maxRepeat = integer(need(v, "maxRepeat", at + " "), at + " maxRepeat", 0, maxRepeatCount);
    t.length = numberField(v, "length", at + " ", std::nullopt, 1, maxTileLength);
    t.road = name(need(v, "road", at + " "), at + " road");
    if (!level.roads.count(t.road)) fail(at, ": no road \"" + t.road + "\"");
    if (auto p = v.find("props"); p != v.end()) {
        const Json& props = array(*p, at + " props", maxPropsPerTile);
        for (size_t i = 0; i < props.size(); ++i)
            t.props.push_back(prop(props[i], at + " props[" + std::to_string(i) + "]", level));
    }
    if (auto d = v.find("darkZones"); d != v.end()) {
        const Json& zones = array(*d, at + " darkZones", maxZonesPerTile);
        for (size_t i = 0; i < zones.size(); ++i) {
            const std::string zw = at + " darkZones[" + std::to_string(i) + "] ";
            if (!zones[i].is_object()) fail(zw, "must be an object");
            LevelDescription::DarkZone z;
            z.from = numberField(zones[i], "from", zw, std::nullopt);
            z.to = numberField(zones[i], "to", zw, std::nullopt);
            z.halfWidth = numberField(zones[i], "halfWidth", zw, 8.0f, 0.1f, 1000);
            // A zone of no length is refused too: from 10 to 10 fails, from 10 to 10.5 passes.
            if (z.to <= z.from) fail(zw, "must end after it starts");
            t.darkZones.push_back(z);
        }
    }
    if (auto b = v.find("baked"); b != v.end()) {
        const Json& baked = array(*b, at + " baked", maxPropsPerTile);
        for (size_t i = 0; i < baked.size(); ++i) {
            const std::string bw = at + " baked[" + std::to_string(i) + "] ";
            if (!baked[i].is_object()) fail(bw, "must be an object");
            LevelDescription::Baked k;
            k.renderer = name(need(baked[i], "renderer", bw), bw + "renderer");
            k.light = numberField(baked[i], "light", bw, std::nullopt, 0, 1);
            bool found = false;
            // Needs t.props filled, so "props" is read before "baked" whatever their order in the
            // file. Props may share a name, and one match is enough.
            for (const auto& p : t.props) found |= p.name == k.renderer;
            if (!found) fail(bw, "names no prop of the tile: \"" + k.renderer + "\"");
            t.baked.push_back(k);
        }
    }
    if (auto s = v.find("snowfall"); s != v.end()) {
        const Json& snow = array(*s, at + " snowfall", maxSnowfallPerTile);
        for (size_t i = 0; i < snow.size(); ++i)
            t.snowfall.push_back(number(snow[i], at + " snowfall[" + std::to_string(i) + "]"));
    }
    return t;
}

// Builds the whole level or throws, so a half-read one never leaves this function. The order is
// fixed by references: roads and meshes come before the tiles that name them, and the follow-up
// kinds are checked once all tiles are known.
std::shared_ptr<LevelDescription> level(const Json& doc) {
    if (!doc.is_object()) fail("", "the level must be a JSON object");
    auto l = std::make_shared<LevelDescription>();
    const Json& id = need(doc, "id", "");
    if (!id.is_string() || !LevelDescription::isLevelId(id.get<std::string>()))
        fail("", "\"id\" must be 1 to 32 of a-z, 0-9 and '_'");
    l->id = id.get<std::string>();

    const Json& tile = need(doc, "tile", "");
    if (!tile.is_object()) fail("", "\"tile\" must be an object");
    l->tile.price = integer(need(tile, "price", "tile "), "tile price", 0, 1'000'000'000);
    l->tile.released = boolField(tile, "released", "tile ", true);
    l->tile.streamed = boolField(tile, "streamed", "tile ", false);
    l->tile.preview = color(need(tile, "preview", "tile "), "tile preview");

    const Json& look = need(doc, "look", "");
    if (!look.is_object()) fail("", "\"look\" must be an object");
    auto& k = l->look;
    k.fog = color(need(look, "fog", "look "), "look fog");
    k.skyTop = color(need(look, "skyTop", "look "), "look skyTop");
    k.skyHorizon = color(need(look, "skyHorizon", "look "), "look skyHorizon");
    k.light = color(need(look, "light", "look "), "look light");
    k.ambient = color(need(look, "ambient", "look "), "look ambient");
    k.lightDirection = vec3(need(look, "lightDirection", "look "), "look lightDirection");
    // A direction of almost no length cannot be normalised into a usable one, so it is refused
    // here.
    if (glm::length(k.lightDirection) < 1e-3f) fail("", "look lightDirection must not be zero");
    k.fogStart = numberField(look, "fogStart", "look ", std::nullopt, 0, maxCoordinate);
    k.fogEnd = numberField(look, "fogEnd", "look ", std::nullopt, 0, maxCoordinate);
    if (k.fogEnd <= k.fogStart) fail("", "look fogEnd must lie beyond fogStart");
    k.paintSaturation = numberField(look, "paintSaturation", "look ", 1.0f, 0, 4);
    k.paintBrightness = numberField(look, "paintBrightness", "look ", 1.0f, 0, 4);

    const Json& roads = need(doc, "roads", "");
    if (!roads.is_object() || roads.empty() || roads.size() > maxRoads)
        fail("", "\"roads\" must hold 1 to 16 road colourings");
    // The key goes through name() like any other name, and at least one road is required because
    // each tile must refer to one.
    for (auto it = roads.begin(); it != roads.end(); ++it)
        l->roads[name(it.key(), "roads key")] = road(it.value(), "roads \"" + it.key() + "\"");

    const Json& meshes = need(doc, "meshes", "");
    if (!meshes.is_object() || meshes.size() > maxMeshes) fail("", "\"meshes\" must hold at most 256 meshes");
    size_t parts = 0;
    for (auto it = meshes.begin(); it != meshes.end(); ++it) {
        const std::string where = "meshes \"" + name(it.key(), "meshes key") + "\"";
        const Json& list = array(it.value(), where, maxPartsPerMesh);
        if (list.empty()) fail(where, " has no parts");
        // The total is needed besides the limit per mesh: 256 meshes of 4096 parts would each
        // pass, yet make 1,048,576 parts. It is tested before this mesh's parts are converted.
        parts += list.size();
        if (parts > maxParts) fail("", "the meshes hold more than " + std::to_string(maxParts) + " parts");
        auto& out = l->meshes[it.key()];
        for (size_t i = 0; i < list.size(); ++i)
            out.push_back(part(list[i], where + "[" + std::to_string(i) + "]"));
    }

    const Json& tiles = array(need(doc, "tiles", ""), "tiles", maxTiles);
    if (tiles.empty()) fail("", "\"tiles\" must hold at least one tile");
    std::set<std::string> names;
    std::set<int> kinds;
    for (size_t i = 0; i < tiles.size(); ++i) {
        l->tiles.push_back(roadTile(tiles[i], "tiles[" + std::to_string(i) + "]", *l));
        // insert() reports false in `second` when the name is already in the set.
        if (!names.insert(l->tiles.back().name).second)
            fail("", "two tiles are named \"" + l->tiles.back().name + "\"");
        // Unlike names, kinds may repeat: several tiles can share one, and the set only records
        // which exist.
        kinds.insert(l->tiles.back().type);
    }
    // The road would stop where a tile asks for a kind no tile has.
    for (const auto& t : l->tiles)
        for (int n : t.next)
            if (!kinds.count(n))
                fail("", "tile \"" + t.name + "\" may be followed by kind " + std::to_string(n) +
                             ", which no tile has");
    return l;
}

}  // namespace

// ---- Parse ----

std::optional<Color> LevelDescription::colourFromHex(const std::string& s) {
    // The digits are checked first because std::stoul would accept a sign, leading spaces or an
    // "0x" prefix, and throws when it finds no digits. "#c8dcef" passes and is read as 0xc8dcef.
    if (s.size() != 7 || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return std::nullopt;
    return Color::hex(static_cast<unsigned>(std::stoul(s.substr(1), nullptr, 16)));
}

// Ids become part of file paths, so dots and slashes must stay out: an id can then only name a
// file directly inside the levels folder. Capitals are refused too.
bool LevelDescription::isLevelId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    for (unsigned char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

LevelDescription::Result LevelDescription::parse(const std::string& text, const std::string& source) {
    // With exceptions turned off here, a syntax error yields a discarded value instead of a throw,
    // which the next line tests.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) return {nullptr, source + ": not valid JSON"};
    try {
        return {level(doc), {}};
    } catch (const FieldError& e) {
        return {nullptr, source + ": " + e.what()};
    } catch (const std::exception& e) {  // a type nlohmann refused to convert
        return {nullptr, source + ": " + e.what()};
    }
}

// Reads the file whole and leaves all checking to parse(), with the path as the source named in
// errors.
LevelDescription::Result LevelDescription::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {nullptr, path + ": cannot be read"};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path);
}

}  // namespace ks
