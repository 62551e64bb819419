#pragma once
// What a level is, as data: its tile on the level screen (price, released, streamed, preview colour), its
// atmosphere (sky, fog, sun, ambient light, paint adjustment), the road colours, the scenery meshes cut
// from a few low-poly shapes, and the road tiles with their kinds, follow-up kinds, repeat counts, length,
// scenery placement, dark zones, baked renderers and snowfall. The race scene is built from this alone, so
// a new level is a new file and no code.
//
// The file (assets/levels/<id>.json, and the "level" of a .kslevel bundle):
//   {"id": "winter",
//    "tile": {"price": 0, "released": true, "streamed": true, "preview": "#c8dcef"},
//    "look": {"fog", "skyTop", "skyHorizon", "light", "ambient": "#rrggbb", "fogStart", "fogEnd",
//             "lightDirection": [x, y, z], "paintSaturation", "paintBrightness"},
//    "roads": {"road": {"asphalt", "line", "centreLine", "shoulder", "ground"}, ...},
//    "meshes": {"pine": [[shape, numbers..., colour], ...], ...},
//    "tiles": [{"name", "type", "next": [kinds], "minRepeat", "maxRepeat", "length", "road",
//               "props": [{"mesh", "name" (defaults to the mesh), "at": [x, y, z], "yaw", "scale"}],
//               "darkZones": [{"from", "to", "halfWidth"}], "baked": [{"renderer", "light"}],
//               "snowfall": [z, ...]}]}
// Shapes and their numbers (the TrafficMeshKit primitives): "box" centre xyz, size xyz; "taperedBox" base
// xyz, bottom xz, top xz, height, top shift z; "gableRoof" base xyz, size xyz; "cylinderX" centre xyz,
// radius, width, sides; "cylinderY" and "cone" base xyz, radius, height, sides; "flat" centre xyz, size xz;
// "panelZ" centre xyz, size, facing back (true/false); "panelX" centre xyz, size, facing right.
//
// A level may come from the game server, so everything is checked and bounded: a broken or hostile file is
// an error naming the field, never a crash or a runaway allocation.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace ks {

struct LevelDescription {
    struct Tile {
        int price = 0;
        bool released = true;
        bool streamed = false;  // the scene comes as a bundle from the game server
        Color preview;
    };
    struct Look {
        Color fog, skyTop, skyHorizon, light, ambient;
        Vec3 lightDirection{-0.3f, -1.0f, 0.5f};
        float fogStart = 70, fogEnd = 270;
        float paintSaturation = 1, paintBrightness = 1;
    };
    struct Road {
        Color asphalt, line, centreLine, shoulder, ground;
    };
    enum class Shape { Box, TaperedBox, GableRoof, CylinderX, CylinderY, Cone, Flat, PanelZ, PanelX };
    struct Part {
        Shape shape = Shape::Box;
        std::vector<float> numbers;  // as many as the shape takes
        bool flag = false;           // panels: which way they face
        Color color;
    };
    struct Prop {
        std::string name, mesh;
        Vec3 at{0, 0, 0};
        float yaw = 0;
        Vec3 scale{1, 1, 1};
    };
    struct DarkZone {
        float from = 0, to = 0, halfWidth = 8;
    };
    struct Baked {
        std::string renderer;
        float light = 1;
    };
    struct RoadTile {
        std::string name;
        int type = 0;
        std::vector<int> next;
        int minRepeat = 1, maxRepeat = 1;
        float length = 64;
        std::string road;
        std::vector<Prop> props;
        std::vector<DarkZone> darkZones;
        std::vector<Baked> baked;
        std::vector<float> snowfall;
    };

    std::string id;
    Tile tile;
    Look look;
    std::map<std::string, Road> roads;
    std::map<std::string, std::vector<Part>> meshes;
    std::vector<RoadTile> tiles;

    struct Result {
        std::shared_ptr<const LevelDescription> level;
        std::string error;  // empty when the level is good
        bool ok() const { return level != nullptr; }
    };
    /// `source` names the text in error messages (the file or bundle it came from).
    static Result parse(const std::string& text, const std::string& source);
    static Result loadFile(const std::string& path);

    /// "#rrggbb"; nullopt for anything else.
    static std::optional<Color> colourFromHex(const std::string& text);
    /// Level ids name files and scenes: 1 to 32 of a-z, 0-9 and '_'.
    static bool isLevelId(const std::string& id);
};

}  // namespace ks
