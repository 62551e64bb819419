#pragma once
// The most a car of the game can have of each stat: the catalogue's base values with every upgrade
// bought. A run claiming more was not raced with a car of this game.

#include <map>
#include <optional>
#include <string>

namespace kestrune::server {

struct CarStats {
    double maxSpeed = 0, braking = 0, handling = 0, acceleration = 0, nitro = 0;
};

class CarLimits {
  public:
    /// Reads the game's car catalogue ("cars": model, base stats and "...MaxUpgrades" counts). Throws
    /// std::runtime_error naming the file and the field.
    static CarLimits load(const std::string& path);
    static CarLimits fromJson(const std::string& text, const std::string& origin);

    /// The fully upgraded stats of a model, or none for a model the game does not have.
    std::optional<CarStats> fullyUpgraded(const std::string& model) const;
    bool empty() const { return models_.empty(); }

  private:
    std::map<std::string, CarStats> models_;
};

}  // namespace kestrune::server
