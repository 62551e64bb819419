#pragma once
// Starting a race straight from the command line: the level, game type, road, car and seed the player
// asked for, checked against what the game has before anything runs.
#include <cstdint>
#include <optional>
#include <string>

#include "data/enums.h"

namespace ks {

struct RaceLaunchRequest {
    std::optional<std::string> level, mode, lanes, car;
    std::optional<int32_t> seed;
    std::optional<float> freeSpeed, freeDensity;  // 0..1 each
    // A multiplayer race: the run file written at the finish, the run file raced against (its seed, level
    // and target unless given here), the side, and the target distance.
    std::optional<std::string> recordRun, opponentRun;
    bool player2 = false;
    std::optional<float> targetKm;
    /// Anything asked for at all (otherwise the game starts at its menus).
    bool any() const {
        return level || mode || lanes || car || seed || freeSpeed || freeDensity || recordRun ||
               opponentRun || targetKm;
    }
};

class RaceLaunch {
  public:
    /// Names of the game types and road layouts as the command line spells them.
    static std::optional<GameType> parseMode(const std::string& text);
    static std::optional<LaneType> parseLanes(const std::string& text);

    /// An error text naming what is wrong and what would be accepted; empty when the race can start.
    static std::string validate(const RaceLaunchRequest& request);
    /// Sets the race choice, the seed and the free-ride settings, registers the race scenes and loads the
    /// chosen level. The request must have passed validate().
    static void start(const RaceLaunchRequest& request);

  private:
    static bool hasCar(const std::string& model);
    /// The multiplayer game of a local race: alone, or against a run file.
    static void prepareMultiplayer(const RaceLaunchRequest& request);
};

}  // namespace ks
