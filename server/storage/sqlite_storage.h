#pragma once
// SQLite storage. Writes go through one writer connection, one batch at a time: a request queues its
// write, and the request that finds no batch being committed becomes the committer. It takes everything
// queued, commits it in one transaction (redoing each write alone if one fails, so one failing write never
// takes the others with it), wakes the requests whose writes it committed, and hands the committer's part
// to the oldest request still waiting, if any. Requests therefore never wait on SQLite's file lock, a
// burst of syncs costs one commit, and no write waits for a writer thread to be woken and scheduled (on a
// busy machine that wait was most of a sync's time). A batch that creates a player is synced to disk
// before anyone hears of the new id; one that only records syncs is not, since the next sync reports it
// again. Reads use their own connections, one per request thread at a time, which WAL lets run beside the
// writer.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kestrune::server {

class SqliteStorage : public Storage {
  public:
    /// Opens (creating on first start) the database at path and brings its schema up to date.
    SqliteStorage(const std::string& path, bool durableCommits);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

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
    static std::vector<std::string> migrations();

  private:
    struct Connection;
    // A queued write, on its caller's stack: the caller sleeps on `state` until its write is committed
    // (or has failed) or until it is handed the committer's part.
    struct WriteJob {
        enum State : int { Queued, Done, Commit };
        void (*run)(void* body, Connection&);
        void* body;
        bool durable;  // must survive a power loss once answered
        std::exception_ptr error;
        std::atomic<int> state{Queued};
    };
    class ReadLease;

    void migrate();
    void raiseIdsAboveMark();
    void reserveIdsThrough(std::int64_t id);
    bool stillTheOpenedFile() const;
    template <class Body>
    void write(Body&& body, bool durable);
    void submit(WriteJob& job);
    void commitQueued(WriteJob& own);
    void commitTaken(std::vector<WriteJob*>& batch);
    bool commitBatch(std::vector<WriteJob*>& batch, std::size_t first, std::size_t count);
    ReadLease lease();

    std::string path_;
    std::string idMarkPath_;   // ids answered so far stay below this file's number, even if the database goes
    std::int64_t idMark_ = 0;  // the committer's only, after start
    unsigned long long fileDevice_ = 0, fileInode_ = 0;  // the database file the server opened
    bool durableCommits_;
    bool writerSyncsFully_ = false;
    std::unique_ptr<Connection> writer_;

    std::mutex queueMutex_;
    std::vector<WriteJob*> queue_;           // under queueMutex_
    bool committing_ = false;                // a request holds the committer's part; under queueMutex_
    bool stopping_ = false;                  // under queueMutex_
    std::condition_variable committerLeft_;  // the destructor waits on it for the last batch

    // Checkpoints run on their own thread and connection, so a write never waits for the copy of the
    // log into the database and its sync to disk (tens of milliseconds on a busy disk).
    void checkpointLoop();
    static int logGrew(void* self, sqlite3* db, const char* name, int pages);
    std::unique_ptr<Connection> checkpointer_;
    std::thread checkpointThread_;
    std::mutex checkpointMutex_;
    std::mutex checkpointRunning_;  // held through each checkpoint, by the thread or the writer
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false, checkpointStopping_ = false;  // under checkpointMutex_

    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
};

}  // namespace kestrune::server
