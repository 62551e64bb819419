#pragma once
// Multiplayer games: pairing a player with another player's recorded run, rematches against the opponent
// of the server's own game record, and the checked upload that records each game's result once.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/multiplayer/car_limits.h"
#include "server/requests.h"
#include "server/server_config.h"
#include "server/storage/storage.h"

namespace kestrune::server {

class SettingsRecord;

class MatchService {
  public:
    /// Loads the bootstrap runs of config.bootstrapDir (a run that fails the checks is skipped with a log
    /// line). Throws std::runtime_error when the car catalogue cannot be read.
    MatchService(Storage& storage, const SettingsRecord& settings, const ServerConfig& config);

    /// The GameData reply of a new game for that player (find game or rematch). Throws RequestError.
    std::string findGame(const FindGameRequest& request);
    /// The reply of an upload: the game and whether the player won. Throws RequestError.
    std::string saveGame(const SaveGameRequest& request);
    /// Forgets an unsaved game of that player. Throws RequestError(404) when there is none.
    void cancelGame(std::int64_t userId, std::int64_t gameId);

    /// The players online in every room of the settings, as {"Online":[{"RoomID":..,"Online":..},...]}:
    /// players who asked for a game there within the last kOnlineWindowSeconds.
    std::string roomsOnline();
    static constexpr std::int64_t kOnlineWindowSeconds = 300;

    /// Rooms that have a bootstrap run.
    std::size_t bootstrapRooms() const { return bootstrap_.size(); }

  private:
    struct Room {
        std::string level;
        double targetKm = 0;
    };
    std::int64_t now() const;
    void expireGames();
    const Room& roomOf(std::int64_t roomId) const;
    std::string answerGame(const GameRecord& game, const StoredRun& run);
    void loadBootstrapRuns();

    Storage& storage_;
    const SettingsRecord& settings_;
    const ServerConfig& config_;
    CarLimits limits_;
    std::map<std::int64_t, Room> rooms_;
    std::map<std::int64_t, StoredRun> bootstrap_;  // by room
    std::atomic<std::int64_t> lastExpiry_{0};
};

}  // namespace kestrune::server
