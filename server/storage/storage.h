#pragma once
// Where the server keeps its players. One interface for every backend (SQLite for a single server or the
// game's embedded one; a shared database for deployments of many server processes), so routes never see
// which one is behind it. Calls block until the data is stored; every backend is safe to call from many
// request threads at once.

#include <array>
#include <cstdint>
#include <map>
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

/// A game handed out by find game or a rematch: one player racing the recorded run of another.
struct GameRecord {
    std::int64_t id = 0;
    std::int64_t roomId = 0;
    std::int32_t seed = 0;           // the traffic seed of the served run
    std::int64_t playerId = 0;       // the player the game was issued to
    std::int64_t opponentId = 0;     // the served run's owner; kBotPlayerId for a bootstrap run
    std::int64_t opponentRunId = 0;  // the served run; 0 for a bootstrap run
    bool playerIsP1 = true;
    std::int64_t version = 0;       // the game version the player last synced
    double opponentFinishTime = 0;  // race clock at which the served run finished
    std::int64_t createdAt = 0;     // seconds since the epoch
    bool saved = false;             // the player's run (or forfeit) has been recorded
    std::int64_t winnerId = -1;     // once saved: the winner's id
};

/// The reserved account that owns the bootstrap runs; never a player id (those start at 1).
constexpr std::int64_t kBotPlayerId = 0;

/// A validated run that reached its room's target, kept to be raced by other players.
struct StoredRun {
    std::int64_t id = 0;
    std::int64_t gameId = 0;
    std::int64_t userId = 0;
    std::int64_t roomId = 0;
    std::int64_t version = 0;
    std::int32_t seed = 0;
    bool isPlayer1 = true;
    double finishTime = 0;
    std::string carData;  // the car JSON as checked
    std::vector<std::uint8_t> positions, events;
};

/// How a recorded run upload ended.
enum class SaveOutcome {
    Stored,     // first upload for the game: its result is recorded now
    Duplicate,  // the same upload again: the result recorded the first time stands
    Conflict,   // a different upload for a game already saved
    NoGame,     // no open or saved game of that id for that player
};

/// One fixed-window counter of the abuse limits: the hits of one kind (requests, new accounts, wrong
/// passes) from one key (a client address, or an account and an address) in the window that starts at
/// `windowStart`. A counter is of no use after `expiresAt` and may then be purged.
struct LimitWindow {
    std::string kind;
    std::string key;
    std::int64_t windowStart = 0;  // seconds since the epoch
    std::int64_t expiresAt = 0;
};

/// The backend could not do what was asked (disk full, database gone): a server fault, not the player's.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Storage {
  public:
    virtual ~Storage() = default;

    /// Schema version of the database (the newest migration applied).
    virtual int schemaVersion() = 0;

    /// The pass hash of a player, or nothing when no such player exists.
    virtual std::optional<PassHash> passHash(std::int64_t userId) = 0;
    /// Creates a player and returns its new id; ids are never handed out twice.
    virtual std::int64_t createPlayer(const PassHash& pass, const PlayerProfile& profile) = 0;
    /// Records a sync of an existing player; false when the player does not exist.
    virtual bool updatePlayer(std::int64_t userId, const PlayerProfile& profile) = 0;
    virtual std::optional<PlayerProfile> player(std::int64_t userId) = 0;
    virtual std::int64_t playerCount() = 0;
    /// A cheap round trip that says whether the backend can serve requests now (the health check asks it
    /// every few seconds). Throws StorageError with the cause when it cannot.
    virtual void ping() = 0;

    /// The check value of the pass-hash key kept with the players (a keyed hash of a fixed text, never the
    /// key), or nothing when none is stored yet. A server started with another key finds it differs.
    virtual std::optional<PassHash> keyCheck() = 0;
    /// Stores the check value unless one is stored already (the first one stored stands).
    virtual void storeKeyCheck(const PassHash& check) = 0;

    /// Records a new game (its id and saved fields are ignored) and returns its id.
    virtual std::int64_t createGame(const GameRecord& game) = 0;
    virtual std::optional<GameRecord> game(std::int64_t gameId) = 0;
    /// Forgets a game not yet saved that was issued to that player; false when there was none.
    virtual bool deleteOpenGame(std::int64_t gameId, std::int64_t playerId) = 0;
    /// Forgets games never saved that were created before `createdBefore`; returns how many.
    virtual std::int64_t expireOpenGames(std::int64_t createdBefore) = 0;
    /// A servable run of that room and version by anyone but `excludedUser`, picked at random.
    virtual std::optional<StoredRun> pickServableRun(std::int64_t roomId, std::int64_t version,
                                                     std::int64_t excludedUser) = 0;
    /// The newest servable run of that player in that room, whatever its version.
    virtual std::optional<StoredRun> newestServableRun(std::int64_t userId, std::int64_t roomId) = 0;
    virtual std::int64_t servableRunCount(std::int64_t roomId, std::int64_t version) = 0;
    /// Per room, the number of different players with a game created there since `createdSince` (seconds
    /// since the epoch): the players online that the rooms screen shows. Rooms without any are left out.
    /// Read from the stored games, so every server process sharing the database counts the same.
    virtual std::map<std::int64_t, std::int64_t> recentPlayersByRoom(std::int64_t createdSince) = 0;
    /// Records the result of game `gameId` of `playerId` once, in one transaction: a first upload stores
    /// the winner, the upload's digest and, when given, the run to serve (then only the newest `retention`
    /// servable runs of its room and version are kept); a later upload with the same digest is Duplicate,
    /// any other Conflict.
    virtual SaveOutcome saveGameResult(std::int64_t gameId, std::int64_t playerId, const PassHash& digest,
                                       std::int64_t winnerId, const std::optional<StoredRun>& run,
                                       std::int64_t retention) = 0;

    /// Adds `hits` to a limit counter and returns its count with them, as one atomic step for every server
    /// process sharing the database (they count as one).
    virtual std::int64_t countLimitHit(const LimitWindow& window, std::int64_t hits) = 0;
    /// The hits of a limit counter so far; 0 for one never hit.
    virtual std::int64_t limitHits(const LimitWindow& window) = 0;
    /// Forgets the limit counters that expired before `now`; returns how many.
    virtual std::int64_t purgeLimitCounters(std::int64_t now) = 0;
};

/// Opens the storage named by a URL: "sqlite:PATH" (or a bare PATH), or "postgresql://…" (also
/// "postgres://…"), in libpq's URL form. Throws StorageError, whose text never holds the URL's password.
std::unique_ptr<Storage> openStorage(const std::string& url, bool durableCommits);
/// The URL as it may be shown in logs and errors: any password (in the user part or a password=
/// parameter) replaced by "***".
std::string redactDatabaseUrl(const std::string& url);
/// The password a database URL carries, as written in it; empty when it has none.
std::string databaseUrlPassword(const std::string& url);
/// `text` with every copy of `secret` (as written and percent-decoded) replaced by "***".
std::string redactSecret(std::string text, const std::string& secret);
/// Where the pass-hash key lives by default for that storage: a file beside an SQLite database.
std::optional<std::string> defaultKeyFileFor(const std::string& url);

}  // namespace kestrune::server
