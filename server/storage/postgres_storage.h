#pragma once
// PostgreSQL storage, for deployments where several kestrune-server processes share one database behind a
// load balancer. Nothing a request relies on is kept in the process: every decision that two processes
// could race on (a game's result recorded once, a run stored once, the server key's check value) is made
// by the database, inside a transaction, and a transaction the database aborts for a serialisation failure
// or a deadlock is run again. Each process keeps a small pool of connections; a request borrows one for
// the length of one call. The schema is brought up to date at start under an advisory lock, so processes
// started together migrate once.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage/storage.h"

namespace kestrune::server {

class PostgresStorage : public Storage {
  public:
    /// Connections per process unless the caller asks otherwise: enough for the request threads that
    /// wait on the database at once, few enough that several processes stay inside the server's
    /// default limit of 100 connections.
    static constexpr int kDefaultPoolSize = 16;

    /// Connects to the database of a "postgresql://…" URL and brings its schema up to date. Throws
    /// StorageError, with any password of the URL left out of the text.
    explicit PostgresStorage(const std::string& url, int poolSize = kDefaultPoolSize);
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    std::optional<PassHash> passHash(std::int64_t userId) override;
    std::int64_t createPlayer(const PassHash& pass, const PlayerProfile& profile) override;
    bool updatePlayer(std::int64_t userId, const PlayerProfile& profile) override;
    std::optional<PlayerProfile> player(std::int64_t userId) override;
    std::int64_t playerCount() override;
    void ping() override;
    std::optional<PassHash> keyCheck() override;
    void storeKeyCheck(const PassHash& check) override;
    std::int64_t createGame(const GameRecord& game) override;
    std::optional<GameRecord> game(std::int64_t gameId) override;
    bool deleteOpenGame(std::int64_t gameId, std::int64_t playerId) override;
    std::int64_t expireOpenGames(std::int64_t createdBefore) override;
    std::optional<StoredRun> pickServableRun(std::int64_t roomId, std::int64_t version,
                                             std::int64_t excludedUser) override;
    std::optional<StoredRun> newestServableRun(std::int64_t userId, std::int64_t roomId) override;
    std::int64_t servableRunCount(std::int64_t roomId, std::int64_t version) override;
    std::map<std::int64_t, std::int64_t> recentPlayersByRoom(std::int64_t createdSince) override;
    SaveOutcome saveGameResult(std::int64_t gameId, std::int64_t playerId, const PassHash& digest,
                               std::int64_t winnerId, const std::optional<StoredRun>& run,
                               std::int64_t retention) override;
    std::int64_t countLimitHit(const LimitWindow& window, std::int64_t hits) override;
    std::int64_t limitHits(const LimitWindow& window) override;
    std::int64_t purgeLimitCounters(std::int64_t now) override;

    int schemaVersion() override;
    /// The schema steps, oldest first: entry N-1 brings a database from version N-1 to N.
    static const std::vector<std::string>& migrations();

    struct Connection;

  private:
    class Lease;
    Lease lease();
    void giveBack(std::unique_ptr<Connection> connection);
    /// Runs `body` in one transaction, again from the start when the database aborts it for a
    /// serialisation failure or a deadlock.
    void transaction(const std::function<void(Connection&)>& body);
    void migrate();

    std::string url_;
    std::string redactedUrl_;
    int poolSize_;
    std::mutex poolMutex_;
    std::condition_variable poolFree_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int open_ = 0;  // connections in existence, idle or lent
};

}  // namespace kestrune::server
