#pragma once
// The multiplayer game being raced: what the race needs of it (seed, side, target, opponent's car and run,
// the bet) and where the player's own run goes at the finish. The matchmaking client fills it from the game
// server; a local run file fills it for players without a network and for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "multiplayer/multi_player_car_data.h"
#include "multiplayer/multiplayer_data.h"

namespace ks {

/// Takes the player's run at the finish (or a forfeit when the race is left early). The client behind it
/// outlives the race scene, so leaving the race right after the finish loses nothing.
class RunUpload {
  public:
    virtual ~RunUpload() = default;
    /// Streams are empty when nothing was recorded (recording was switched off, or a forfeit).
    virtual void SaveGame(const std::vector<uint8_t>& carPositions, const std::vector<uint8_t>& ingameData,
                          bool didWin, bool didFinish) = 0;
};

/// Answers a rematch request; until the game server's matchmaking answers them, every request is refused.
class RematchRequests {
  public:
    virtual ~RematchRequests() = default;
    /// Calls back with whether the opponent accepted.
    virtual void RematchOpponent(std::function<void(bool)> callback) = 0;
};

struct MultiplayerGame {
    int32_t GameID = 0;  // the game server's id of the game; 0 for a local race
    int32_t Seed = 0;
    bool IsPlayer1 = true;
    float TargetDistance = 1;  // km
    int Bet = 0;               // coins each side put in; the pot is twice this
    MultiPlayerCarData SelfCarData;
    std::optional<MultiPlayerCarData> OpponentCarData;  // none: racing alone, to record a first run
    std::string OpponentName;
    MultiplayerData opponentRun;
    bool SelfFinished = false;
};

class MultiplayerSession {
  public:
    /// The game the next multiplayer race scene races; none outside multiplayer.
    static inline std::optional<MultiplayerGame> game;
    static inline std::shared_ptr<RunUpload> upload;
    static inline std::shared_ptr<RematchRequests> rematches;
    /// The network as the platform reports it; a lost connection ends a race after a warning.
    static inline bool isConnected = true;
};

}  // namespace ks
