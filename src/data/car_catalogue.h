#pragma once
// Reading the car catalogue (assets/catalogue.json) and checking what the game relies on: at least one car,
// unique models, a positive acceleration, a width that fits the 14-unit road, and at least one colour, decal
// and rim per car. A broken file is an error naming the file, the car and the field, never a crash.
//
// The file: {"cars": [car, ...]} in garage order. A car has the CarData field names: "model", "price",
// "maxSpeed", "braking", "handling", "acceleration", "nitro", the five "...MaxUpgrades" counts, "size"
// [width, length], "hoodCameraOffset" and "backCameraOffset" [x, y, z] (added to the camera view's own
// height and distance), "exhaustPositions" [[x, y, z], ...] in the car's space, and the item lists
// "availableColors" [{"price", "color": "#RRGGBB" or "#RRGGBBAA"}], "availableDecals" and "availableTires"
// [{"price", "folder"}]. Optional: "vip", "hasExtraLife" (false), "engineSoundID", "enginePitchModifier" (0),
// "xRotationFactor" (3.15), an item's "price" (0). Indices are never authored: they are list positions.
#include <filesystem>
#include <string>
#include <vector>

#include "data/car_data.h"

namespace ks {

class CarCatalogue {
  public:
    struct Result {
        std::vector<CarData> cars;
        std::string error;  // empty when the catalogue is good
        bool ok() const { return error.empty(); }
    };

    static Result loadFile(const std::filesystem::path& file);
    /// `source` names the text in error messages (the file it came from).
    static Result parse(const std::string& text, const std::string& source);
    /// assets/catalogue.json under $KESTRUNE_ASSETS, else under the source tree the game was built from.
    static std::filesystem::path defaultFile();

    /// The models the game itself names: the starter car and the default car of a race. A catalogue
    /// without them is refused at start-up (the message names the missing model).
    static constexpr const char* requiredModels[] = {"golf_r4", "viper_gts"};
    static std::string checkRequiredModels(const std::vector<CarData>& cars, const std::string& source);

    /// Each car's index is its position in the catalogue, each item's its position in its list.
    static void assignIndices(std::vector<CarData>& cars);
};

}  // namespace ks
