/*
 * Builds a table from model name to fully upgraded stats out of the car catalogue's JSON. load
 * reads the file and passes its text to fromJson, which checks each car's fields, applies the
 * upgrade rule and stores the result; fullyUpgraded then looks models up. One bad car makes the
 * whole load throw, so a partly read table is never returned.
 */
#include "server/multiplayer/car_limits.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace kestrune::server {
namespace {

// The game's upgrade rule: each level adds 3 % of the stat's ceiling, computed in single precision in the
// game's order so the limit has the same bits as the stat the game reports; nitro gains one unit a level.
constexpr float kTopMaxSpeed = 260.0f, kTopAcceleration = 100.0f, kTopHandling = 250.0f, kTopBraking = 250.0f;

// A base of 200 with 5 levels and a ceiling of 260 gives 1300, then 39, then 239. Multiplying in
// another order could round differently.
float upgraded(float base, int levels, float ceiling) {
    float step = static_cast<float>(levels) * ceiling;
    step = step * 0.03f;
    return base + step;
}

}  // namespace

CarLimits CarLimits::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the car catalogue " + path);
    std::stringstream text;
    text << in.rdbuf();
    return fromJson(text.str(), path);
}

CarLimits CarLimits::fromJson(const std::string& text, const std::string& origin) {
    // The false turns off parse exceptions, so malformed text ends in the same error as a missing
    // list.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("cars") || !doc["cars"].is_array())
        throw std::runtime_error(origin + ": not a car catalogue (no \"cars\" list)");
    CarLimits limits;
    for (const auto& car : doc["cars"]) {
        auto number = [&](const char* name) -> double {
            // The contains test has to come first: car is const, and operator[] on a const object
            // requires the key to exist.
            if (!car.contains(name) || !car[name].is_number())
                throw std::runtime_error(origin + ": a car without a number \"" + name + "\"");
            return car[name].get<double>();
        };
        if (!car.contains("model") || !car["model"].is_string())
            throw std::runtime_error(origin + ": a car without a \"model\"");
        // A fractional level count is cut, so 2.7 counts as 2.
        auto levels = [&](const char* name) { return static_cast<int>(number(name)); };
        CarStats s;
        s.maxSpeed =
            upgraded(static_cast<float>(number("maxSpeed")), levels("maxSpeedMaxUpgrades"), kTopMaxSpeed);
        s.braking =
            upgraded(static_cast<float>(number("braking")), levels("brakingMaxUpgrades"), kTopBraking);
        s.handling =
            upgraded(static_cast<float>(number("handling")), levels("handlingMaxUpgrades"), kTopHandling);
        s.acceleration = upgraded(static_cast<float>(number("acceleration")),
                                  levels("accelerationMaxUpgrades"), kTopAcceleration);
        s.nitro = static_cast<float>(number("nitro")) + static_cast<float>(levels("nitroMaxUpgrades"));
        // A model listed twice keeps its last entry.
        limits.models_[car["model"].get<std::string>()] = s;
    }
    return limits;
}

std::optional<CarStats> CarLimits::fullyUpgraded(const std::string& model) const {
    auto it = models_.find(model);
    if (it == models_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kestrune::server
