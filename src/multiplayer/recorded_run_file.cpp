/*
 * Turns a recorded run into JSON text and back, and moves that text to and from disk. Saving sends
 * toJson's text to a temporary file and renames it; loading checks the size, reads the whole text
 * and gives it to fromJson, which fills a local run field by field and returns it only if nothing
 * was refused. The small readers answer nullopt for a value of the wrong kind, and their caller
 * decides whether that refuses the file or falls back to a default.
 */
#include "multiplayer/recorded_run_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "multiplayer/multiplayer_data.h"
#include "platform/json/base64.h"

namespace ks {

namespace {
using nlohmann::json;

// A run file holds a few minutes of samples at most; anything far larger is not a run.
constexpr std::uintmax_t largestFile = 64ull * 1024 * 1024;

// The form's flags are "1" and "0"; numbers and booleans are taken too, nothing else.
std::optional<bool> readFlag(const json& j) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_string()) {
        const auto s = j.get<std::string>();
        if (s == "1") return true;
        if (s == "0") return false;
        return std::nullopt;
    }
    // 2 and -1 fall through to nullopt instead of counting as true. 1.0 is refused too, because
    // the JSON library holds it as floating point, not as an integer.
    if (j.is_number_integer()) {
        const auto v = j.get<int64_t>();
        if (v == 0 || v == 1) return v == 1;
    }
    return std::nullopt;
}

// A number written with a fraction or an exponent, such as 5.0 or 1e3, counts as floating point in
// the JSON library and gives nullopt here.
std::optional<int32_t> readInt(const json& j) {
    if (j.is_number_integer()) {
        const auto v = j.get<int64_t>();
        if (std::in_range<int32_t>(v)) return static_cast<int32_t>(v);
        return std::nullopt;
    }
    if (j.is_number_unsigned()) {
        const auto v = j.get<uint64_t>();
        if (std::in_range<int32_t>(v)) return static_cast<int32_t>(v);
    }
    return std::nullopt;
}

std::optional<float> readFloat(const json& j) {
    if (!j.is_number()) return std::nullopt;
    const double v = j.get<double>();
    // The range is tested while the value is still a double: 1e39 is finite as a double but lies
    // beyond the largest float, so it must be refused before the cast.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

// An index into the car's lists that another device got wrong shows the first item.
int readItemIndex(const json& car, const char* name) {
    // A missing key, -1 and the text "3" all give 0, so a bad index never refuses the run.
    if (!car.contains(name)) return 0;
    auto v = readInt(car[name]);
    return v && *v >= 0 ? *v : 0;
}

std::optional<std::vector<uint8_t>> readStream(const json& j, const char* name, std::string& error) {
    // Absent and null are successes with an empty vector, while nullopt means refusal, so callers
    // must test the optional and not the size.
    if (!j.contains(name) || j[name].is_null())
        return std::vector<uint8_t>{};  // the form leaves empty ones out
    if (!j[name].is_string()) {
        error = std::string("\"") + name + "\" is not Base64 text";
        return std::nullopt;
    }
    auto bytes = base64Decode(j[name].get<std::string>());
    if (!bytes) error = std::string("\"") + name + "\" is not Base64 text";
    return bytes;
}
}  // namespace

std::string RecordedRunFile::toJson() const {
    json car{
        {"CarModel", carData.CarModel}, {"ColorID", carData.ColorID},           {"DecalID", carData.DecalID},
        {"TireID", carData.TireID},     {"MaxSpeed", carData.MaxSpeed},         {"Braking", carData.Braking},
        {"Handling", carData.Handling}, {"Acceleration", carData.Acceleration}, {"Nitro", carData.Nitro}};
    json j;
    j["seed"] = seed;
    j["is_P1"] = isPlayer1 ? "1" : "0";
    j["did_win"] = didWin ? "1" : "0";
    j["did_finish"] = didFinish ? "1" : "0";
    j["car_data"] = car;
    // An empty stream is left out, and readStream turns the missing key back into an empty one.
    if (!carPositions.empty()) j["car_positions"] = base64Encode(carPositions);
    if (!ingameData.empty()) j["ingame_data"] = base64Encode(ingameData);
    j["level"] = level;
    if (targetKm > 0) j["target_km"] = targetKm;  // a run without a target reads back without one
    return j.dump(2) + "\n";
}

std::optional<RecordedRunFile> RecordedRunFile::fromJson(
    const std::string& text, const std::function<bool(const std::string&)>& hasCarModel, std::string& error) {
    // The last argument turns parse exceptions off: broken text gives a discarded value, tested on
    // the next line.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    RecordedRunFile run;
    // `j` is const, and indexing a const object by a key it lacks is undefined in this library, so
    // contains has to come first here and for the keys below.
    auto seed = j.contains("seed") ? readInt(j["seed"]) : std::nullopt;
    if (!seed) {
        error = "\"seed\" is missing or not a 32-bit whole number";
        return std::nullopt;
    }
    run.seed = *seed;
    for (auto [name, field] : {std::pair{"is_P1", &run.isPlayer1}, std::pair{"did_win", &run.didWin},
                               std::pair{"did_finish", &run.didFinish}}) {
        // A missing flag keeps the struct's default: true for isPlayer1, false for the other two.
        if (!j.contains(name)) continue;
        auto flag = readFlag(j[name]);
        if (!flag) {
            error = std::string("\"") + name + "\" is not \"1\" or \"0\"";
            return std::nullopt;
        }
        *field = *flag;
    }
    // The upload form carries the car as JSON text; a file may hold it as an object.
    json car = j.contains("car_data") ? j["car_data"] : json();
    // If the inner text does not parse, the result is a discarded value, which is no object and so
    // meets the same refusal as a missing car.
    if (car.is_string()) car = json::parse(car.get<std::string>(), nullptr, false);
    if (!car.is_object() || !car.contains("CarModel") || !car["CarModel"].is_string()) {
        error = "\"car_data\" does not name the car";
        return std::nullopt;
    }
    run.carData.CarModel = car["CarModel"].get<std::string>();
    if (!hasCarModel(run.carData.CarModel)) {
        error = "the run's car \"" + run.carData.CarModel + "\" is not in the game";
        return std::nullopt;
    }
    run.carData.ColorID = readItemIndex(car, "ColorID");
    run.carData.DecalID = readItemIndex(car, "DecalID");
    run.carData.TireID = readItemIndex(car, "TireID");
    for (auto [name, field] :
         {std::pair{"MaxSpeed", &run.carData.MaxSpeed}, std::pair{"Braking", &run.carData.Braking},
          std::pair{"Handling", &run.carData.Handling}, std::pair{"Acceleration", &run.carData.Acceleration},
          std::pair{"Nitro", &run.carData.Nitro}}) {
        if (!car.contains(name)) continue;
        auto v = readFloat(car[name]);
        *field = v && *v >= 0 ? *v : 0;  // a stat is only shown; a bad one shows as none
    }
    auto positions = readStream(j, "car_positions", error);
    if (!positions) return std::nullopt;
    auto events = readStream(j, "ingame_data", error);
    if (!events) return std::nullopt;
    // The streams are checked together once both are decoded, and move into the run only after
    // passing.
    if (auto why = MultiplayerData::checkStreams(*positions, *events)) {
        error = *why;
        return std::nullopt;
    }
    run.carPositions = std::move(*positions);
    run.ingameData = std::move(*events);
    if (j.contains("level")) {
        if (!j["level"].is_string()) {
            error = "\"level\" is not a level id";
            return std::nullopt;
        }
        run.level = j["level"].get<std::string>();
    }
    if (j.contains("target_km")) {
        auto km = readFloat(j["target_km"]);
        // Both ends are allowed: 0.01 narrows to the same float as shortestTargetKm, and 1000
        // equals the upper limit. 0 is refused; a run without a target has no key at all.
        if (!km || !(*km >= shortestTargetKm) || *km > longestTargetKm) {
            error = "\"target_km\" is not a distance between 0.01 and " +
                    std::to_string(int(longestTargetKm)) + " km";
            return std::nullopt;
        }
        run.targetKm = *km;
    }
    return run;
}

std::optional<RecordedRunFile> RecordedRunFile::load(
    const std::string& path, const std::function<bool(const std::string&)>& hasCarModel, std::string& error) {
    std::error_code ec;
    // The size is asked before opening, so an oversized file is turned away without being read
    // into memory.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read " + path + ": " + ec.message();
        return std::nullopt;
    }
    if (size > largestFile) {
        error = path + " is too large to be a recorded run";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // An empty file sets the fail bit on `text`, not on `in`, so it passes the test below and is
    // refused by fromJson as not a JSON object.
    text << in.rdbuf();
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    auto run = fromJson(text.str(), hasCarModel, error);
    if (!run) error = path + ": " + error;
    return run;
}

bool RecordedRunFile::save(const std::string& path, std::string& error) const {
    // The temporary file lies beside the target, so the rename stays within one directory and need
    // not copy across file systems.
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << toJson();
        // Flushing pushes buffered bytes out before the state is tested; otherwise a full disk
        // might show only when the stream closes, after the test. The block then closes the file
        // before it is renamed.
        out.flush();
        if (!out) {
            error = "cannot write " + temp;
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    // When the rename fails, only the temporary file is removed; a run already stored at `path` is
    // left alone.
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace ks
