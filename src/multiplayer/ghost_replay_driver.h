#pragma once
// The driver of the opponent's ghost car: moves it along the recorded samples at the race clock, turns it
// toward its recorded pitch and sideways motion, shows the brake look, fades it near the player's car and
// keeps the opponent's score.
#include <memory>

#include "multiplayer/multiplayer_data.h"
#include "multiplayer/opponent_replay.h"
#include "vehicles/ghost_driver.h"
#include "vehicles/ghost_look.h"

namespace ks {

class GhostReplayDriver : public GhostDriver {
  public:
    GhostReplayDriver(MultiplayerData& run, std::shared_ptr<GhostLook> look)
        : run_(run), look_(std::move(look)) {}

    void follow(CarController& car, float dt) override;

    OpponentReplay replay;

    static constexpr float turnRate = 10;    // share of the way to the target orientation per second
    static constexpr float skidSpeed = 100;  // braking at this speed or more leaves skid marks
    static constexpr const char* opacityName = "_OpponentOpacity";

  private:
    MultiplayerData& run_;
    std::shared_ptr<GhostLook> look_;
};

}  // namespace ks
