#pragma once
// The traffic of a multiplayer race: a fixed set of cars laid out once from the game's seed and placed every
// frame from the race clock and where the player is, so both players of a game meet the same cars at the
// same race times. Each car keeps its index, by which the opponent's recorded crashes name it. A car the
// player or the opponent crashed moves by itself until the player reaches its next repetition.
#include <cstdint>
#include <string>
#include <vector>

#include "multiplayer/multi_player_traffic_layout.h"
#include "vehicles/traffic_controller.h"

namespace ks {

class MultiPlayerTrafficController : public TrafficController {
  public:
    /// The cars of every multiplayer race, in their fixed order (resources "Traffic/<model>").
    static const std::vector<std::string>& templateModels();

    /// Builds the traffic object with its template cars and lays it out from the seed; disabled until the
    /// race controller enables it when the car is ready.
    static MultiPlayerTrafficController* create(int32_t seed);

    std::vector<AIController*> aiControllers;
    MultiPlayerTrafficLayout layout;

    void onEnable() override;
    void update() override;
    void makeReusable(AIController& ai) override;

    /// Places every car for race clock t and the player at z = playerZ.
    void placeCars(float t, float playerZ);

  private:
    void layOut(int32_t seed);
    float lastClock_ = 0;
    bool placedOnce_ = false;
};

}  // namespace ks
