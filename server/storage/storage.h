#pragma once
// Where the server keeps its players. One interface for every backend (SQLite for a single server or the
// game's embedded one; a shared database for deployments of many server processes), so routes never see
// which one is behind it. Calls block until the data is stored; every backend is safe to call from many
// request threads at once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune::server {

/// Keyed hash of an issued pass; the pass itself is never stored.
using PassHash = std::array<unsigned char, 32>;

/// What the game reports about its player at each sync.
struct PlayerProfile {
    std::string uuid;
    std::string os;
    std::string gpgsId;  // empty when the player is not signed in to the platform's game service
    std::string name;
    std::int64_t wins = 0;
    std::string pushToken;
    std::int64_t launchCount = 0;
    std::int64_t coins = 0;
    std::string offerAppCompleted;
    std::int64_t tickets = 0;
    std::vector<std::string> cars;  // owned car models, in the game's catalogue order
    std::int64_t miniGameSpinCount = 0;
    std::string advertisingId;
    std::string referrer;
    std::string language;
    std::int64_t version = 0;
    std::int64_t quality = 0;

    bool operator==(const PlayerProfile&) const = default;
};

/// The backend could not do what was asked (disk full, database gone): a server fault, not the player's.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Storage {
  public:
    virtual ~Storage() = default;

    /// The pass hash of a player, or nothing when no such player exists.
    virtual std::optional<PassHash> passHash(std::int64_t userId) = 0;
    /// Creates a player and returns its new id; ids are never handed out twice.
    virtual std::int64_t createPlayer(const PassHash& pass, const PlayerProfile& profile) = 0;
    /// Records a sync of an existing player; false when the player does not exist.
    virtual bool updatePlayer(std::int64_t userId, const PlayerProfile& profile) = 0;
    virtual std::optional<PlayerProfile> player(std::int64_t userId) = 0;
    virtual std::int64_t playerCount() = 0;

    /// The check value of the pass-hash key kept with the players (a keyed hash of a fixed text, never the
    /// key), or nothing when none is stored yet. A server started with another key finds it differs.
    virtual std::optional<PassHash> keyCheck() = 0;
    virtual void storeKeyCheck(const PassHash& check) = 0;
};

/// Opens the storage named by a URL: "sqlite:PATH" (or a bare PATH). Throws StorageError.
std::unique_ptr<Storage> openStorage(const std::string& url, bool durableCommits);
/// Where the pass-hash key lives by default for that storage: a file beside an SQLite database.
std::optional<std::string> defaultKeyFileFor(const std::string& url);

}  // namespace kestrune::server
