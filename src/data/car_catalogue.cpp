/*
 * Turns the catalogue's JSON text into CarData, or into one error text that says where the problem
 * is. loadFile() reads the bytes and parse() walks the car list, calling readCar() for each entry,
 * which draws on the small typed readers above it. Those readers throw FieldError, each level puts
 * its own place in front of the message, and parse() turns it into Result::error. Indices are
 * assigned last, once the whole list is good.
 */
#include "data/car_catalogue.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace ks {

namespace {

using Json = nlohmann::json;

// The road is 14 units wide (x from -7 to 7): a car at least that wide could not stay on it.
constexpr float roadWidth = 14.0f;

// Thrown inside the loader only, caught in parse(): the message names the field.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A field set to null counts as absent, so it takes the default or raises the "is missing" error
// just as if it had been left out.
const Json* member(const Json& obj, const char* name) {
    auto it = obj.find(name);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// Leaving out `def` is what makes a field required; the other readers with a `def` follow the same
// rule.
float readFloat(const Json& obj, const char* name, std::optional<float> def = std::nullopt) {
    const Json* v = member(obj, name);
    if (!v) {
        if (def) return *def;
        throw FieldError(std::string("field \"") + name + "\" is missing");
    }
    if (!v->is_number()) throw FieldError(std::string("field \"") + name + "\" must be a number");
    return v->get<float>();
}

int readInt(const Json& obj, const char* name, std::optional<int> def = std::nullopt) {
    const Json* v = member(obj, name);
    if (!v) {
        if (def) return *def;
        throw FieldError(std::string("field \"") + name + "\" is missing");
    }
    // The JSON type decides, not the value: 5 passes, while 5.0 is stored as a floating-point
    // number and refused.
    if (!v->is_number_integer())
        throw FieldError(std::string("field \"") + name + "\" must be a whole number");
    // Read as 64 bits so the range test comes before the narrowing: 3000000000 is refused here
    // instead of wrapping to a negative int. The limit also keeps the cast below exact.
    int64_t n = v->get<int64_t>();
    if (n < 0 || n > 1'000'000'000)
        throw FieldError(std::string("field \"") + name + "\" must be from 0 to 1000000000");
    return static_cast<int>(n);
}

// Optional by design: an absent flag is false, but a present one must be a real boolean, so 1 or
// "true" is an error.
bool readBool(const Json& obj, const char* name) {
    const Json* v = member(obj, name);
    if (!v) return false;
    if (!v->is_boolean()) throw FieldError(std::string("field \"") + name + "\" must be true or false");
    return v->get<bool>();
}

std::string readString(const Json& obj, const char* name, std::optional<std::string> def = std::nullopt) {
    const Json* v = member(obj, name);
    if (!v) {
        if (def) return *def;
        throw FieldError(std::string("field \"") + name + "\" is missing");
    }
    if (!v->is_string()) throw FieldError(std::string("field \"") + name + "\" must be a text");
    return v->get<std::string>();
}

// Takes the value itself rather than its parent, so it also serves list elements such as
// "exhaustPositions[2]", whose name the caller builds. The length must match exactly; extra
// numbers are not ignored.
template <int N>
glm::vec<N, float> readVector(const Json& v, const std::string& name) {
    if (!v.is_array() || v.size() != static_cast<size_t>(N))
        throw FieldError("field \"" + name + "\" must be a list of " + std::to_string(N) + " numbers");
    glm::vec<N, float> out{};
    for (int i = 0; i < N; ++i) {
        if (!v[static_cast<size_t>(i)].is_number())
            throw FieldError("field \"" + name + "\" must be a list of " + std::to_string(N) + " numbers");
        out[i] = v[static_cast<size_t>(i)].get<float>();
    }
    return out;
}

template <int N>
glm::vec<N, float> readVectorField(const Json& obj, const char* name, std::optional<glm::vec<N, float>> def) {
    const Json* v = member(obj, name);
    if (!v) {
        if (def) return *def;
        throw FieldError(std::string("field \"") + name + "\" is missing");
    }
    return readVector<N>(*v, name);
}

// The reference points into the parsed document, so it is valid only while that document lives.
const Json& readNonEmptyList(const Json& obj, const char* name) {
    const Json* v = member(obj, name);
    if (!v) throw FieldError(std::string("field \"") + name + "\" is missing");
    if (!v->is_array()) throw FieldError(std::string("field \"") + name + "\" must be a list");
    if (v->empty()) throw FieldError(std::string("field \"") + name + "\" must not be empty");
    return *v;
}

// Returns -1 for anything that is not a hex digit, which parseColor() tests for.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" or "#RRGGBBAA".
Color parseColor(const std::string& text, const std::string& field) {
    // Only these two lengths give whole pairs of digits after the '#', so text[i + 1] below stays
    // inside the text and p stays below 4.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        throw FieldError("field \"" + field + "\" must be a colour \"#RRGGBB\"");
    // Alpha starts at 1, so a colour of six digits is opaque.
    float parts[4] = {1, 1, 1, 1};
    for (size_t i = 1, p = 0; i < text.size(); i += 2, ++p) {
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) throw FieldError("field \"" + field + "\" must be a colour \"#RRGGBB\"");
        // "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha left at 1.
        parts[p] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
}

// Reads what all item lists share, the object check and the price, and leaves the field special to
// each kind to `fill`. Items keep the order of the file, which later becomes their index.
template <class Item, class Fill>
std::vector<Item> readItems(const Json& car, const char* name, Fill fill) {
    const Json& list = readNonEmptyList(car, name);
    std::vector<Item> items;
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
        if (!entry.is_object()) throw FieldError("field \"" + where + "\" must be an object");
        Item item;
        try {
            item.price = readInt(entry, "price", 0);
            fill(entry, item);
        } catch (const FieldError& e) {
            // Adds the list position to the message, as in: availableColors[1]: field "color" is
            // missing. Without it, the same field name in several items could not be told apart.
            throw FieldError(where + ": " + e.what());
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Fields are checked in the order read, and the first bad one ends the car, so an author sees one
// error per run. Indices are not set here; assignIndices() does that.
CarData readCar(const Json& j) {
    if (!j.is_object()) throw FieldError("must be an object");
    CarData car;
    car.model = readString(j, "model");
    if (car.model.empty()) throw FieldError("field \"model\" must not be empty");
    car.price = readInt(j, "price");
    car.vip = readBool(j, "vip");
    car.hasExtraLife = readBool(j, "hasExtraLife");
    car.maxSpeed = readFloat(j, "maxSpeed");
    car.braking = readFloat(j, "braking");
    car.handling = readFloat(j, "handling");
    car.acceleration = readFloat(j, "acceleration");
    // Written as a negated comparison so that a NaN would be refused as well as zero and negative
    // values.
    if (!(car.acceleration > 0)) throw FieldError("field \"acceleration\" must be greater than 0");
    car.nitro = readFloat(j, "nitro");
    car.maxSpeedMaxUpgrades = readInt(j, "maxSpeedMaxUpgrades");
    car.brakingMaxUpgrades = readInt(j, "brakingMaxUpgrades");
    car.handlingMaxUpgrades = readInt(j, "handlingMaxUpgrades");
    car.accelerationMaxUpgrades = readInt(j, "accelerationMaxUpgrades");
    car.nitroMaxUpgrades = readInt(j, "nitroMaxUpgrades");
    car.engineSoundID = readInt(j, "engineSoundID", 0);
    car.enginePitchModifier = readFloat(j, "enginePitchModifier", 0.0f);
    car.xRotationFactor = readFloat(j, "xRotationFactor", 3.15f);
    car.size = readVectorField<2>(j, "size", std::nullopt);
    // Both bounds are exclusive: a width of 13.9 passes, 14 does not.
    if (!(car.size.x > 0 && car.size.x < roadWidth))
        throw FieldError("field \"size\": the width must be greater than 0 and less than 14");
    if (!(car.size.y > 0)) throw FieldError("field \"size\": the length must be greater than 0");
    car.hoodCameraOffset = readVectorField<3>(j, "hoodCameraOffset", std::nullopt);
    car.backCameraOffset = readVectorField<3>(j, "backCameraOffset", std::nullopt);
    const Json& exhausts = readNonEmptyList(j, "exhaustPositions");
    for (size_t i = 0; i < exhausts.size(); ++i)
        car.exhaustPositions.push_back(
            readVector<3>(exhausts[i], "exhaustPositions[" + std::to_string(i) + "]"));
    car.availableColors = readItems<CarColor>(j, "availableColors", [](const Json& e, CarColor& c) {
        c.color = parseColor(readString(e, "color"), "color");
    });
    car.availableDecals = readItems<CarDecal>(
        j, "availableDecals", [](const Json& e, CarDecal& d) { d.folder = readString(e, "folder"); });
    car.availableTires = readItems<CarTire>(
        j, "availableTires", [](const Json& e, CarTire& t) { t.folder = readString(e, "folder"); });
    return car;
}

}  // namespace

CarCatalogue::Result CarCatalogue::parse(const std::string& text, const std::string& source) {
    Result result;
    // With exceptions off, broken text comes back as a discarded value, which is tested next,
    // rather than as a throw.
    Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        result.error = source + ": not valid JSON";
        return result;
    }
    const Json* list = root.is_object() ? member(root, "cars") : nullptr;
    if (!list || !list->is_array()) {
        result.error = source + ": field \"cars\" must be a list of cars";
        return result;
    }
    if (list->empty()) {
        result.error = source + ": field \"cars\" must hold at least one car";
        return result;
    }
    std::set<std::string> models;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        // Counts from 1 for the reader. The model is looked up here without the strict readers, so
        // that the message can name the car even when readCar() fails on it.
        std::string name = "car " + std::to_string(i + 1);
        if (entry.is_object())
            if (auto m = entry.find("model"); m != entry.end() && m->is_string())
                name += " \"" + m->get<std::string>() + "\"";
        try {
            CarData car = readCar(entry);
            // Thrown inside the try so that a repeated model gets the same file and car prefix as
            // a field error.
            if (!models.insert(car.model).second) throw FieldError("field \"model\" repeats an earlier car");
            result.cars.push_back(std::move(car));
        } catch (const FieldError& e) {
            // Cars already read are dropped, so a failed result never carries half a catalogue.
            result.cars.clear();
            result.error = source + ": " + name + ": " + e.what();
            // Also catches what the JSON library itself may throw while a car is read, keeping the
            // promise that a bad entry ends as an error text.
            return result;
        } catch (const Json::exception& e) {
            result.cars.clear();
            result.error = source + ": " + name + ": " + e.what();
            return result;
        }
    }
    assignIndices(result.cars);
    return result;
}

CarCatalogue::Result CarCatalogue::loadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Result r;
        r.error = file.string() + ": cannot be read";
        return r;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string());
}

// A variable that is set but empty counts as unset. Without a source folder fixed at build time,
// the path is relative to the working directory.
std::filesystem::path CarCatalogue::defaultFile() {
    if (const char* assets = std::getenv("KESTRUNE_ASSETS"); assets && *assets)
        return std::filesystem::path(assets) / "catalogue.json";
#ifdef KESTRUNE_SOURCE_ASSETS
    return std::filesystem::path(KESTRUNE_SOURCE_ASSETS) / "catalogue.json";
#else
    return std::filesystem::path("assets") / "catalogue.json";
#endif
}

// Returns an empty text when all are present, otherwise names the first one missing: a list with
// only "golf_r4" is refused for "viper_gts". parse() does not call this, so a caller that needs
// these models must.
std::string CarCatalogue::checkRequiredModels(const std::vector<CarData>& cars, const std::string& source) {
    for (const char* model : requiredModels) {
        bool found = false;
        for (const CarData& car : cars) found = found || car.model == model;
        if (!found) return source + ": field \"model\": no car is \"" + model + "\", which the game needs";
    }
    return {};
}

// Overwrites whatever indices were there, so it can be run again after a list changes order or
// length.
void CarCatalogue::assignIndices(std::vector<CarData>& cars) {
    for (size_t i = 0; i < cars.size(); ++i) {
        CarData& car = cars[i];
        car.index = static_cast<int>(i);
        for (size_t k = 0; k < car.availableTires.size(); ++k)
            car.availableTires[k].index = static_cast<int>(k);
        for (size_t k = 0; k < car.availableColors.size(); ++k)
            car.availableColors[k].index = static_cast<int>(k);
        for (size_t k = 0; k < car.availableDecals.size(); ++k)
            car.availableDecals[k].index = static_cast<int>(k);
    }
}

}  // namespace ks
