#include "server/storage/sqlite_storage.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <unordered_map>

#include "server/storage/owned_cars.h"

namespace kestrune::server {
namespace {

// Each entry upgrades the schema by one version; a database records the versions it has in `migrations`.
// Never edit an entry once shipped: add the next one.
const char* const kMigrations[] = {
    // 1: players and what their game reports at each sync. Owned cars are one comma-joined text of model
    // ids (models never hold a comma), so a sync is a single-row write.
    R"sql(
      CREATE TABLE players (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        pass_hash BLOB NOT NULL,
        created_at INTEGER NOT NULL,
        last_sync_at INTEGER NOT NULL,
        sync_count INTEGER NOT NULL,
        uuid TEXT NOT NULL,
        os TEXT NOT NULL,
        gpgs_id TEXT NOT NULL,
        name TEXT NOT NULL,
        wins INTEGER NOT NULL,
        push_token TEXT NOT NULL,
        launch_count INTEGER NOT NULL,
        coins INTEGER NOT NULL,
        offer_app_completed TEXT NOT NULL,
        tickets INTEGER NOT NULL,
        owned_cars TEXT NOT NULL,
        minigame_spin_count INTEGER NOT NULL,
        advertising_id TEXT NOT NULL,
        referrer TEXT NOT NULL,
        language TEXT NOT NULL,
        version INTEGER NOT NULL,
        quality INTEGER NOT NULL
      );
    )sql",
    // 2: the check value of the pass-hash key, one row.
    R"sql(
      CREATE TABLE server_key_check (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        value BLOB NOT NULL
      );
    )sql",
    // 3: multiplayer games and the runs served as opponents. A game's result is written once, with the
    // digest of the upload that decided it; only runs that reached their room's target are kept as runs.
    R"sql(
      CREATE TABLE games (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        room_id INTEGER NOT NULL,
        seed INTEGER NOT NULL,
        player_id INTEGER NOT NULL,
        opponent_id INTEGER NOT NULL,
        opponent_run_id INTEGER NOT NULL,
        player_is_p1 INTEGER NOT NULL,
        version INTEGER NOT NULL,
        opponent_finish_time REAL NOT NULL,
        created_at INTEGER NOT NULL,
        saved INTEGER NOT NULL DEFAULT 0,
        winner_id INTEGER NOT NULL DEFAULT -1,
        upload_digest BLOB
      );
      CREATE INDEX games_open ON games (created_at) WHERE saved = 0;
      CREATE TABLE runs (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        game_id INTEGER NOT NULL UNIQUE,
        user_id INTEGER NOT NULL,
        room_id INTEGER NOT NULL,
        version INTEGER NOT NULL,
        seed INTEGER NOT NULL,
        is_p1 INTEGER NOT NULL,
        finish_time REAL NOT NULL,
        car_data TEXT NOT NULL,
        positions BLOB NOT NULL,
        events BLOB NOT NULL
      );
      CREATE INDEX runs_by_room ON runs (room_id, version, id);
      CREATE INDEX runs_by_player ON runs (user_id, room_id, id);
    )sql",
    // 4: the counters of the abuse limits, one row per kind, key and window; windows that have expired
    // are purged, so the table holds only the last few minutes of clients.
    R"sql(
      CREATE TABLE limit_counters (
        kind TEXT NOT NULL,
        key TEXT NOT NULL,
        window_start INTEGER NOT NULL,
        expires_at INTEGER NOT NULL,
        hits INTEGER NOT NULL,
        PRIMARY KEY (kind, key, window_start)
      ) WITHOUT ROWID;
      CREATE INDEX limit_counters_by_expiry ON limit_counters (expires_at);
    )sql",
    // 5: the players online per room are counted from the games of the last minutes; this index keeps
    // that count a short range scan however many games are stored.
    R"sql(
      CREATE INDEX games_recent ON games (created_at, room_id, player_id);
    )sql",
    // 6: pairing picks among a room's runs by owner: with the owner in the index, the pick never reads
    // the runs themselves (each several pages of recorded bytes) until the one chosen.
    R"sql(
      CREATE INDEX runs_for_pairing ON runs (room_id, version, user_id, id);
    )sql",
};
constexpr int kSchemaVersion = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));
// The write-ahead log is copied into the database once it holds this many pages (SQLite's own default),
// and at the latest every kCheckpointPeriod.
constexpr int kCheckpointPages = 1000;
// Under a steady stream of writes the checkpoint beside the writer never finds the log wholly copied, and
// the log only starts over once it has been: past this length the writer copies the last pages itself,
// between two of its transactions (the checkpoint thread has copied the rest by then).
constexpr int kLogRestartPages = 4 * kCheckpointPages;
constexpr auto kCheckpointPeriod = std::chrono::seconds(1);
// Ids the game reads are 32-bit and positive.
constexpr std::int64_t kLastId = 2147483647;
// The id mark on disk runs this far ahead of the ids answered, so it is rewritten once per so many players.
constexpr std::int64_t kIdReservation = 1000;

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// One SQLite connection with its prepared statements; used by one thread at a time.
struct SqliteStorage::Connection {
    sqlite3* db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements;

    Connection(const std::string& path, int flags) {
        int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close(db);
            throw StorageError("cannot open database " + path + ": " + message);
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() {
        for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[noreturn]] void fail(const char* what) const {
        throw StorageError(std::string(what) + ": " + sqlite3_errmsg(db));
    }

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StorageError(std::string("database statement failed: ") + message);
        }
    }

    // Statements are keyed by the address of their SQL literal: every call site passes a constant.
    sqlite3_stmt* prepare(const char* sql) {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail("cannot prepare statement");
        statements.emplace(sql, stmt);
        return stmt;
    }
};

// A read connection borrowed from the pool for the length of one call.
class SqliteStorage::ReadLease {
  public:
    ReadLease(SqliteStorage& owner, std::unique_ptr<Connection> connection)
        : owner_(owner), connection_(std::move(connection)) {}
    ~ReadLease() {
        if (!connection_) return;
        std::lock_guard lock(owner_.readersMutex_);
        owner_.idleReaders_.push_back(std::move(connection_));
    }
    ReadLease(ReadLease&&) = default;
    Connection& operator*() { return *connection_; }

  private:
    SqliteStorage& owner_;
    std::unique_ptr<Connection> connection_;
};

namespace {

// The bound strings outlive the statement's step: every write runs while its caller waits.
void bindText(sqlite3_stmt* stmt, int index, const std::string& value) {
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

std::string columnText(sqlite3_stmt* stmt, int index) {
    const unsigned char* text = sqlite3_column_text(stmt, index);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, index))
                : std::string();
}

// Binds the profile columns in the order of the column lists below, starting at `first`.
void bindProfile(sqlite3_stmt* stmt, int first, const PlayerProfile& p) {
    int i = first;
    bindText(stmt, i++, p.uuid);
    bindText(stmt, i++, p.os);
    bindText(stmt, i++, p.gpgsId);
    bindText(stmt, i++, p.name);
    sqlite3_bind_int64(stmt, i++, p.wins);
    bindText(stmt, i++, p.pushToken);
    sqlite3_bind_int64(stmt, i++, p.launchCount);
    sqlite3_bind_int64(stmt, i++, p.coins);
    bindText(stmt, i++, p.offerAppCompleted);
    sqlite3_bind_int64(stmt, i++, p.tickets);
    std::string cars = joinCars(p.cars);  // a temporary: SQLite takes its own copy
    sqlite3_bind_text(stmt, i++, cars.data(), static_cast<int>(cars.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, i++, p.miniGameSpinCount);
    bindText(stmt, i++, p.advertisingId);
    bindText(stmt, i++, p.referrer);
    bindText(stmt, i++, p.language);
    sqlite3_bind_int64(stmt, i++, p.version);
    sqlite3_bind_int64(stmt, i++, p.quality);
}

const char* const kInsertPlayer =
    "INSERT INTO players (pass_hash, created_at, last_sync_at, sync_count, uuid, os, gpgs_id, name, wins, "
    "push_token, launch_count, coins, offer_app_completed, tickets, owned_cars, minigame_spin_count, "
    "advertising_id, referrer, language, version, quality) "
    "VALUES (?1, ?2, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";
const char* const kUpdatePlayer =
    "UPDATE players SET last_sync_at = ?2, sync_count = sync_count + 1, uuid = ?3, os = ?4, gpgs_id = ?5, "
    "name = ?6, wins = ?7, push_token = ?8, launch_count = ?9, coins = ?10, offer_app_completed = ?11, "
    "tickets = ?12, owned_cars = ?13, minigame_spin_count = ?14, advertising_id = ?15, referrer = ?16, "
    "language = ?17, version = ?18, quality = ?19 WHERE id = ?1";
const char* const kSelectPass = "SELECT pass_hash FROM players WHERE id = ?1";
const char* const kSelectPlayer =
    "SELECT uuid, os, gpgs_id, name, wins, push_token, launch_count, coins, offer_app_completed, tickets, "
    "owned_cars, minigame_spin_count, advertising_id, referrer, language, version, quality "
    "FROM players WHERE id = ?1";
const char* const kCountPlayers = "SELECT count(*) FROM players";
const char* const kSchemaQuery = "SELECT coalesce(max(version), 0) FROM migrations";

}  // namespace

SqliteStorage::SqliteStorage(const std::string& path, bool durableCommits)
    : path_(path), idMarkPath_(path + ".ids"), durableCommits_(durableCommits) {
    writer_ = std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    writer_->exec("PRAGMA journal_mode = WAL");
    // NORMAL in WAL mode never corrupts the file; it may lose the last commits on a power loss. Batches
    // that must not be lost switch to FULL for their commit (see writerLoop).
    writer_->exec("PRAGMA synchronous = NORMAL");
    migrate();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw StorageError("cannot stat database " + path);
    fileDevice_ = st.st_dev;
    fileInode_ = st.st_ino;
    raiseIdsAboveMark();
    checkpointer_ = std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE);
    checkpointer_->exec("PRAGMA synchronous = NORMAL");
    // A checkpoint on a connection that has never read the database does nothing.
    checkpointer_->exec("SELECT count(*) FROM sqlite_master");
    sqlite3_wal_autocheckpoint(writer_->db, 0);
    sqlite3_wal_hook(writer_->db, &SqliteStorage::logGrew, this);
    checkpointThread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "kestrune-ckpt");
        checkpointLoop();
    });
}

// Runs on the writer after each commit, with the log's length in pages.
int SqliteStorage::logGrew(void* self, sqlite3* db, const char*, int pages) {
    if (pages < kCheckpointPages) return SQLITE_OK;
    if (pages >= kLogRestartPages) {
        int logPages = 0, copied = 0;
        // SQLite runs one checkpoint at a time: wait for the thread's pass to end rather than be refused.
        std::lock_guard one(static_cast<SqliteStorage*>(self)->checkpointRunning_);
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
        return SQLITE_OK;
    }
    auto* storage = static_cast<SqliteStorage*>(self);
    {
        std::lock_guard lock(storage->checkpointMutex_);
        if (storage->checkpointDue_) return SQLITE_OK;
        storage->checkpointDue_ = true;
    }
    storage->checkpointWanted_.notify_one();
    return SQLITE_OK;
}

// A passive checkpoint copies what no reader still needs and never blocks the writer or the readers; the
// log starts over from its beginning once a checkpoint has copied all of it.
void SqliteStorage::checkpointLoop() {
    std::unique_lock lock(checkpointMutex_);
    while (!checkpointStopping_) {
        checkpointWanted_.wait_for(lock, kCheckpointPeriod,
                                   [&] { return checkpointDue_ || checkpointStopping_; });
        if (checkpointStopping_) break;
        checkpointDue_ = false;
        lock.unlock();
        {
            std::lock_guard one(checkpointRunning_);
            int logPages = 0, copied = 0;
            sqlite3_wal_checkpoint_v2(checkpointer_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages,
                                      &copied);
        }
        lock.lock();
    }
}

SqliteStorage::~SqliteStorage() {
    {
        // Writes asked for before this point are committed by their own requests; wait for the last.
        std::unique_lock lock(queueMutex_);
        stopping_ = true;
        committerLeft_.wait(lock, [&] { return !committing_; });
    }
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointStopping_ = true;
    }
    checkpointWanted_.notify_all();
    if (checkpointThread_.joinable()) checkpointThread_.join();
    checkpointer_.reset();
    idleReaders_.clear();
    writer_.reset();  // the last connection to close copies the rest of the log into the database
}

void SqliteStorage::migrate() {
    Connection& c = *writer_;
    c.exec("BEGIN IMMEDIATE");
    try {
        c.exec(
            "CREATE TABLE IF NOT EXISTS migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT "
            "NULL)");
        sqlite3_stmt* query = c.prepare(kSchemaQuery);
        if (sqlite3_step(query) != SQLITE_ROW) c.fail("cannot read schema version");
        int current = sqlite3_column_int(query, 0);
        sqlite3_reset(query);
        if (current > kSchemaVersion)
            throw StorageError("database " + path_ + " has schema version " + std::to_string(current) +
                               ", newer than this server knows (" + std::to_string(kSchemaVersion) + ")");
        for (int version = current + 1; version <= kSchemaVersion; ++version) {
            c.exec(kMigrations[version - 1]);
            sqlite3_stmt* record = c.prepare("INSERT INTO migrations (version, applied_at) VALUES (?1, ?2)");
            sqlite3_bind_int(record, 1, version);
            sqlite3_bind_int64(record, 2, nowSeconds());
            if (sqlite3_step(record) != SQLITE_DONE) c.fail("cannot record migration");
        }
        c.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<std::string> SqliteStorage::migrations() {
    return std::vector<std::string>(std::begin(kMigrations), std::end(kMigrations));
}

// The id mark lives outside the database file: should the database be lost, a new one still never hands
// out an id that was answered before.
void SqliteStorage::raiseIdsAboveMark() {
    std::int64_t mark = 0;
    if (FILE* f = std::fopen(idMarkPath_.c_str(), "re")) {
        long long v = 0;
        if (std::fscanf(f, "%lld", &v) == 1 && v > 0) mark = v;
        std::fclose(f);
    } else if (errno != ENOENT) {
        throw StorageError("cannot read the id mark " + idMarkPath_ + ": " + std::strerror(errno));
    }
    Connection& c = *writer_;
    c.exec("BEGIN IMMEDIATE");
    try {
        sqlite3_stmt* seq =
            c.prepare("SELECT coalesce(max(seq), 0) FROM sqlite_sequence WHERE name = 'players'");
        if (sqlite3_step(seq) != SQLITE_ROW) c.fail("cannot read the id sequence");
        std::int64_t current = sqlite3_column_int64(seq, 0);
        sqlite3_reset(seq);
        if (mark > current) {
            sqlite3_stmt* del = c.prepare("DELETE FROM sqlite_sequence WHERE name = 'players'");
            if (sqlite3_step(del) != SQLITE_DONE) c.fail("cannot set the id sequence");
            sqlite3_reset(del);
            sqlite3_stmt* put = c.prepare("INSERT INTO sqlite_sequence (name, seq) VALUES ('players', ?1)");
            sqlite3_bind_int64(put, 1, mark);
            if (sqlite3_step(put) != SQLITE_DONE) c.fail("cannot set the id sequence");
            sqlite3_reset(put);
        }
        c.exec("COMMIT");
        idMark_ = std::max(mark, current);
    } catch (...) {
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Writes a new mark, durably, before an id at or above the old one is answered.
void SqliteStorage::reserveIdsThrough(std::int64_t id) {
    if (id <= idMark_) return;
    const std::int64_t mark = std::min(kLastId, id + kIdReservation);
    const std::string tmp = idMarkPath_ + ".tmp";
    const std::string text = std::to_string(mark) + "\n";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(fd) == 0;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), idMarkPath_.c_str()) == 0;
    if (ok) {
        const std::string folder = std::filesystem::path(idMarkPath_).parent_path().string();
        int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    if (!ok) throw StorageError("cannot write the id mark " + idMarkPath_);
    idMark_ = mark;
}

bool SqliteStorage::stillTheOpenedFile() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_dev) == fileDevice_ &&
           static_cast<unsigned long long>(st.st_ino) == fileInode_;
}

int SqliteStorage::schemaVersion() {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(kSchemaQuery);
    if (sqlite3_step(stmt) != SQLITE_ROW) (*reader).fail("cannot read schema version");
    int version = sqlite3_column_int(stmt, 0);
    sqlite3_reset(stmt);
    return version;
}

namespace {

// Runs a statement without result rows through the connection's prepared copy.
bool step(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

}  // namespace

bool SqliteStorage::commitBatch(std::vector<WriteJob*>& batch, std::size_t first, std::size_t count) {
    Connection& c = *writer_;
    if (!step(c.prepare("BEGIN IMMEDIATE"))) return false;
    for (std::size_t i = first; i < first + count; ++i) {
        WriteJob& job = *batch[i];
        try {
            job.run(job.body, c);
        } catch (...) {
            job.error = std::current_exception();
            sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    if (step(c.prepare("COMMIT"))) return true;
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// Commits a batch, leaving each write's outcome in its job.
void SqliteStorage::commitTaken(std::vector<WriteJob*>& batch) {
    Connection& c = *writer_;
    // Writes into a file that was deleted or replaced would be lost at the next start, and the ids
    // answered with them handed out again.
    if (!stillTheOpenedFile()) {
        auto gone = std::make_exception_ptr(
            StorageError("the database file " + path_ +
                         " was deleted or replaced while the server ran; writes are refused "
                         "until it is restored and the server restarted"));
        for (WriteJob* job : batch) job->error = gone;
        return;
    }
    // A new player's id and pass, once answered, must survive a power loss: otherwise a restarted server
    // could hand the same id to someone else. Such batches sync the WAL at their commit.
    bool durable = false;
    for (const WriteJob* job : batch) durable = durable || (job->durable && durableCommits_);
    if (durable != writerSyncsFully_) {
        sqlite3_exec(c.db, durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", nullptr,
                     nullptr, nullptr);
        writerSyncsFully_ = durable;
    }
    // The whole batch in one transaction; if any write fails, each is redone alone so one bad write
    // never takes the others with it. A write is only reported done once its transaction is committed.
    if (!commitBatch(batch, 0, batch.size())) {
        for (WriteJob* job : batch) job->error = nullptr;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!commitBatch(batch, i, 1) && !batch[i]->error)
                batch[i]->error = std::make_exception_ptr(
                    StorageError(std::string("database write failed: ") + sqlite3_errmsg(c.db)));
        }
    }
}

// Runs on the request thread that holds the committer's part, whose own write is in the queue.
void SqliteStorage::commitQueued(WriteJob& own) {
    // Each request thread keeps its batch list for the next time it commits; the queue gets the
    // emptied list of the last one, so neither allocates once they have grown.
    thread_local std::vector<WriteJob*> batch;
    {
        std::lock_guard lock(queueMutex_);
        batch.swap(queue_);
    }
    try {
        commitTaken(batch);
    } catch (...) {  // out of memory, say: every write of the batch hears of it
        for (WriteJob* job : batch)
            if (!job->error) job->error = std::current_exception();
    }
    // The next batch starts before this one's requests are woken: whoever queued meanwhile waits no longer
    // than it must. The next committer has its own batch list, so this one's stays this thread's.
    WriteJob* next = nullptr;
    {
        std::lock_guard lock(queueMutex_);
        if (queue_.empty()) {
            committing_ = false;
            if (stopping_) committerLeft_.notify_all();
        } else {
            next = queue_.front();
        }
    }
    if (next) {
        next->state.store(WriteJob::Commit, std::memory_order_release);
        next->state.notify_one();
    }
    for (WriteJob* job : batch) {
        if (job == &own) continue;
        // Once Done is stored the waiter may return and its job end: the job is not touched after this
        // store. notify_one only wakes a thread sleeping on the address; it never reads the job.
        job->state.store(WriteJob::Done, std::memory_order_release);
        job->state.notify_one();
    }
    batch.clear();
}

void SqliteStorage::submit(WriteJob& job) {
    bool commit = false;
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) throw StorageError("storage is shutting down");
        queue_.push_back(&job);
        commit = !committing_;
        committing_ = true;
    }
    if (!commit) {
        int state;
        while ((state = job.state.load(std::memory_order_acquire)) == WriteJob::Queued)
            job.state.wait(WriteJob::Queued, std::memory_order_acquire);
        commit = state == WriteJob::Commit;
    }
    // The committer's own write is in the batch it commits, whatever comes of it.
    if (commit) commitQueued(job);
    if (job.error) std::rethrow_exception(job.error);
}

template <class Body>
void SqliteStorage::write(Body&& body, bool durable) {
    using Plain = std::remove_reference_t<Body>;
    WriteJob job;
    job.run = [](void* b, Connection& c) { (*static_cast<Plain*>(b))(c); };
    job.body = &body;
    job.durable = durable;
    submit(job);
}

SqliteStorage::ReadLease SqliteStorage::lease() {
    {
        std::lock_guard lock(readersMutex_);
        if (!idleReaders_.empty()) {
            auto connection = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return ReadLease(*this, std::move(connection));
        }
    }
    return ReadLease(*this, std::make_unique<Connection>(path_, SQLITE_OPEN_READONLY));
}

std::optional<PassHash> SqliteStorage::passHash(std::int64_t userId) {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(kSelectPass);
    sqlite3_bind_int64(stmt, 1, userId);
    int rc = sqlite3_step(stmt);
    std::optional<PassHash> hash;
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_bytes(stmt, 0) == static_cast<int>(PassHash().size())) {
            hash.emplace();
            std::memcpy(hash->data(), sqlite3_column_blob(stmt, 0), hash->size());
        }
    } else if (rc != SQLITE_DONE) {
        (*reader).fail("cannot read player");
    }
    sqlite3_reset(stmt);
    return hash;
}

std::int64_t SqliteStorage::createPlayer(const PassHash& pass, const PlayerProfile& profile) {
    std::int64_t id = 0;
    write(
        [&](Connection& c) {
            sqlite3_stmt* stmt = c.prepare(kInsertPlayer);
            sqlite3_bind_blob(stmt, 1, pass.data(), static_cast<int>(pass.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 2, nowSeconds());
            bindProfile(stmt, 3, profile);
            if (sqlite3_step(stmt) != SQLITE_DONE) c.fail("cannot create player");
            id = sqlite3_last_insert_rowid(c.db);
            sqlite3_reset(stmt);
            if (id > kLastId) throw StorageError("every player id the game can hold is taken");
            reserveIdsThrough(id);
        },
        true);
    return id;
}

bool SqliteStorage::updatePlayer(std::int64_t userId, const PlayerProfile& profile) {
    bool found = false;
    write(
        [&](Connection& c) {
            sqlite3_stmt* stmt = c.prepare(kUpdatePlayer);
            sqlite3_bind_int64(stmt, 1, userId);
            sqlite3_bind_int64(stmt, 2, nowSeconds());
            bindProfile(stmt, 3, profile);
            if (sqlite3_step(stmt) != SQLITE_DONE) c.fail("cannot update player");
            found = sqlite3_changes(c.db) > 0;
            sqlite3_reset(stmt);
        },
        false);
    return found;
}

std::optional<PlayerProfile> SqliteStorage::player(std::int64_t userId) {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(kSelectPlayer);
    sqlite3_bind_int64(stmt, 1, userId);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) (*reader).fail("cannot read player");
    PlayerProfile p;
    int i = 0;
    p.uuid = columnText(stmt, i++);
    p.os = columnText(stmt, i++);
    p.gpgsId = columnText(stmt, i++);
    p.name = columnText(stmt, i++);
    p.wins = sqlite3_column_int64(stmt, i++);
    p.pushToken = columnText(stmt, i++);
    p.launchCount = sqlite3_column_int64(stmt, i++);
    p.coins = sqlite3_column_int64(stmt, i++);
    p.offerAppCompleted = columnText(stmt, i++);
    p.tickets = sqlite3_column_int64(stmt, i++);
    p.cars = splitCars(columnText(stmt, i++));
    p.miniGameSpinCount = sqlite3_column_int64(stmt, i++);
    p.advertisingId = columnText(stmt, i++);
    p.referrer = columnText(stmt, i++);
    p.language = columnText(stmt, i++);
    p.version = sqlite3_column_int64(stmt, i++);
    p.quality = sqlite3_column_int64(stmt, i++);
    sqlite3_reset(stmt);
    return p;
}

std::int64_t SqliteStorage::playerCount() {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(kCountPlayers);
    if (sqlite3_step(stmt) != SQLITE_ROW) (*reader).fail("cannot count players");
    std::int64_t count = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    return count;
}

// Writes to a database file that was deleted or replaced are refused, so such a server is not healthy
// even though its open connections can still read.
void SqliteStorage::ping() {
    if (!stillTheOpenedFile()) throw StorageError("the database file " + path_ + " was deleted or replaced");
    schemaVersion();
}

std::optional<PassHash> SqliteStorage::keyCheck() {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare("SELECT value FROM server_key_check WHERE id = 1");
    int rc = sqlite3_step(stmt);
    std::optional<PassHash> check;
    if (rc == SQLITE_ROW && sqlite3_column_bytes(stmt, 0) == static_cast<int>(PassHash().size())) {
        check.emplace();
        std::memcpy(check->data(), sqlite3_column_blob(stmt, 0), check->size());
    } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        (*reader).fail("cannot read the server key check");
    }
    sqlite3_reset(stmt);
    return check;
}

void SqliteStorage::storeKeyCheck(const PassHash& check) {
    write(
        [&](Connection& c) {
            sqlite3_stmt* stmt =
                c.prepare("INSERT OR IGNORE INTO server_key_check (id, value) VALUES (1, ?1)");
            sqlite3_bind_blob(stmt, 1, check.data(), static_cast<int>(check.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) != SQLITE_DONE) c.fail("cannot store the server key check");
            sqlite3_reset(stmt);
        },
        true);
}

// ---- games and runs ----------------------------------------------------------------------------------

namespace {

const char* const kSelectGame =
    "SELECT id, room_id, seed, player_id, opponent_id, opponent_run_id, player_is_p1, version, "
    "opponent_finish_time, created_at, saved, winner_id FROM games WHERE id = ?1";
const char* const kPickRun =
    "SELECT id, game_id, user_id, room_id, version, seed, is_p1, finish_time, car_data, positions, events "
    "FROM runs WHERE id = (SELECT id FROM runs WHERE room_id = ?1 AND version = ?2 AND user_id != ?3 "
    "ORDER BY random() LIMIT 1)";
const char* const kNewestRun =
    "SELECT id, game_id, user_id, room_id, version, seed, is_p1, finish_time, car_data, positions, events "
    "FROM runs WHERE user_id = ?1 AND room_id = ?2 ORDER BY id DESC LIMIT 1";

GameRecord readGame(sqlite3_stmt* stmt) {
    GameRecord g;
    g.id = sqlite3_column_int64(stmt, 0);
    g.roomId = sqlite3_column_int64(stmt, 1);
    g.seed = static_cast<std::int32_t>(sqlite3_column_int64(stmt, 2));
    g.playerId = sqlite3_column_int64(stmt, 3);
    g.opponentId = sqlite3_column_int64(stmt, 4);
    g.opponentRunId = sqlite3_column_int64(stmt, 5);
    g.playerIsP1 = sqlite3_column_int64(stmt, 6) != 0;
    g.version = sqlite3_column_int64(stmt, 7);
    g.opponentFinishTime = sqlite3_column_double(stmt, 8);
    g.createdAt = sqlite3_column_int64(stmt, 9);
    g.saved = sqlite3_column_int64(stmt, 10) != 0;
    g.winnerId = sqlite3_column_int64(stmt, 11);
    return g;
}

std::vector<std::uint8_t> columnBytes(sqlite3_stmt* stmt, int index) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
    return data ? std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt, index))
                : std::vector<std::uint8_t>();
}

StoredRun readRun(sqlite3_stmt* stmt) {
    StoredRun r;
    r.id = sqlite3_column_int64(stmt, 0);
    r.gameId = sqlite3_column_int64(stmt, 1);
    r.userId = sqlite3_column_int64(stmt, 2);
    r.roomId = sqlite3_column_int64(stmt, 3);
    r.version = sqlite3_column_int64(stmt, 4);
    r.seed = static_cast<std::int32_t>(sqlite3_column_int64(stmt, 5));
    r.isPlayer1 = sqlite3_column_int64(stmt, 6) != 0;
    r.finishTime = sqlite3_column_double(stmt, 7);
    r.carData = columnText(stmt, 8);
    r.positions = columnBytes(stmt, 9);
    r.events = columnBytes(stmt, 10);
    return r;
}

template <class Connection>
std::optional<StoredRun> stepRun(Connection& c, sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    std::optional<StoredRun> run;
    if (rc == SQLITE_ROW)
        run = readRun(stmt);
    else if (rc != SQLITE_DONE)
        c.fail("cannot read runs");
    sqlite3_reset(stmt);
    return run;
}

void bindBytes(sqlite3_stmt* stmt, int index, const std::vector<std::uint8_t>& bytes) {
    // A zero-length blob, not NULL, for an empty stream.
    sqlite3_bind_blob(stmt, index, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                      static_cast<int>(bytes.size()), SQLITE_STATIC);
}

}  // namespace

std::int64_t SqliteStorage::createGame(const GameRecord& g) {
    std::int64_t id = 0;
    write(
        [&](Connection& c) {
            sqlite3_stmt* stmt = c.prepare(
                "INSERT INTO games (room_id, seed, player_id, opponent_id, opponent_run_id, player_is_p1, "
                "version, opponent_finish_time, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            sqlite3_bind_int64(stmt, 1, g.roomId);
            sqlite3_bind_int64(stmt, 2, g.seed);
            sqlite3_bind_int64(stmt, 3, g.playerId);
            sqlite3_bind_int64(stmt, 4, g.opponentId);
            sqlite3_bind_int64(stmt, 5, g.opponentRunId);
            sqlite3_bind_int64(stmt, 6, g.playerIsP1 ? 1 : 0);
            sqlite3_bind_int64(stmt, 7, g.version);
            sqlite3_bind_double(stmt, 8, g.opponentFinishTime);
            sqlite3_bind_int64(stmt, 9, g.createdAt);
            if (sqlite3_step(stmt) != SQLITE_DONE) c.fail("cannot create game");
            id = sqlite3_last_insert_rowid(c.db);
            sqlite3_reset(stmt);
            if (id > kLastId) throw StorageError("every game id the game can hold is taken");
        },
        false);
    return id;
}

std::optional<GameRecord> SqliteStorage::game(std::int64_t gameId) {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(kSelectGame);
    sqlite3_bind_int64(stmt, 1, gameId);
    int rc = sqlite3_step(stmt);
    std::optional<GameRecord> g;
    if (rc == SQLITE_ROW)
        g = readGame(stmt);
    else if (rc != SQLITE_DONE)
        (*reader).fail("cannot read game");
    sqlite3_reset(stmt);
    return g;
}

bool SqliteStorage::deleteOpenGame(std::int64_t gameId, std::int64_t playerId) {
    bool deleted = false;
    write(
        [&](Connection& c) {
            sqlite3_stmt* stmt =
                c.prepare("DELETE FROM games WHERE id = ?1 AND player_id = ?2 AND saved = 0");
            sqlite3_bind_int64(stmt, 1, gameId);
            sqlite3_bind_int64(stmt, 2, playerId);
            if (sqlite3_step(stmt) != SQLITE_DONE) c.fail("cannot delete game");
            deleted = sqlite3_changes(c.db) > 0;
            sqlite3_reset(stmt);
        },
        false);
    return deleted;
}

std::int64_t SqliteStorage::expireOpenGames(std::int64_t createdBefore) {
    std::int64_t count = 0;
    write(
        [&](Connection& c) {
            sqlite3_stmt* stmt = c.prepare("DELETE FROM games WHERE saved = 0 AND created_at < ?1");
            sqlite3_bind_int64(stmt, 1, createdBefore);
            if (sqlite3_step(stmt) != SQLITE_DONE) c.fail("cannot expire games");
            count = sqlite3_changes(c.db);
            sqlite3_reset(stmt);
        },
        false);
    return count;
}

std::optional<StoredRun> SqliteStorage::pickServableRun(std::int64_t roomId, std::int64_t version,
                                                        std::int64_t excludedUser) {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(kPickRun);
    sqlite3_bind_int64(stmt, 1, roomId);
    sqlite3_bind_int64(stmt, 2, version);
    sqlite3_bind_int64(stmt, 3, excludedUser);
    return stepRun(*reader, stmt);
}

std::optional<StoredRun> SqliteStorage::newestServableRun(std::int64_t userId, std::int64_t roomId) {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(kNewestRun);
    sqlite3_bind_int64(stmt, 1, userId);
    sqlite3_bind_int64(stmt, 2, roomId);
    return stepRun(*reader, stmt);
}

std::int64_t SqliteStorage::servableRunCount(std::int64_t roomId, std::int64_t version) {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare("SELECT count(*) FROM runs WHERE room_id = ?1 AND version = ?2");
    sqlite3_bind_int64(stmt, 1, roomId);
    sqlite3_bind_int64(stmt, 2, version);
    if (sqlite3_step(stmt) != SQLITE_ROW) (*reader).fail("cannot count runs");
    std::int64_t count = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    return count;
}

std::map<std::int64_t, std::int64_t> SqliteStorage::recentPlayersByRoom(std::int64_t createdSince) {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(
        "SELECT room_id, count(DISTINCT player_id) FROM games WHERE created_at >= ?1 GROUP BY room_id");
    sqlite3_bind_int64(stmt, 1, createdSince);
    std::map<std::int64_t, std::int64_t> counts;
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
        counts[sqlite3_column_int64(stmt, 0)] = sqlite3_column_int64(stmt, 1);
    sqlite3_reset(stmt);
    if (step != SQLITE_DONE) (*reader).fail("cannot count the players online");
    return counts;
}

SaveOutcome SqliteStorage::saveGameResult(std::int64_t gameId, std::int64_t playerId, const PassHash& digest,
                                          std::int64_t winnerId, const std::optional<StoredRun>& run,
                                          std::int64_t retention) {
    SaveOutcome outcome = SaveOutcome::NoGame;
    // The writer thread runs one job at a time, so two uploads for one game can never both find it open.
    write(
        [&](Connection& c) {
            outcome = SaveOutcome::NoGame;  // a job may be run again alone after a failed batch
            sqlite3_stmt* find =
                c.prepare("SELECT saved, upload_digest FROM games WHERE id = ?1 AND player_id = ?2");
            sqlite3_bind_int64(find, 1, gameId);
            sqlite3_bind_int64(find, 2, playerId);
            int rc = sqlite3_step(find);
            if (rc == SQLITE_DONE) {
                sqlite3_reset(find);
                return;
            }
            if (rc != SQLITE_ROW) c.fail("cannot read game");
            const bool saved = sqlite3_column_int64(find, 0) != 0;
            const bool same = sqlite3_column_bytes(find, 1) == static_cast<int>(digest.size()) &&
                              std::memcmp(sqlite3_column_blob(find, 1), digest.data(), digest.size()) == 0;
            sqlite3_reset(find);
            if (saved) {
                outcome = same ? SaveOutcome::Duplicate : SaveOutcome::Conflict;
                return;
            }
            sqlite3_stmt* mark = c.prepare(
                "UPDATE games SET saved = 1, winner_id = ?2, upload_digest = ?3 WHERE id = ?1 AND saved = 0");
            sqlite3_bind_int64(mark, 1, gameId);
            sqlite3_bind_int64(mark, 2, winnerId);
            sqlite3_bind_blob(mark, 3, digest.data(), static_cast<int>(digest.size()), SQLITE_STATIC);
            if (sqlite3_step(mark) != SQLITE_DONE) c.fail("cannot record the game's result");
            sqlite3_reset(mark);
            outcome = SaveOutcome::Stored;
            if (!run) return;
            sqlite3_stmt* insert = c.prepare(
                "INSERT INTO runs (game_id, user_id, room_id, version, seed, is_p1, finish_time, car_data, "
                "positions, events) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
            sqlite3_bind_int64(insert, 1, gameId);
            sqlite3_bind_int64(insert, 2, playerId);
            sqlite3_bind_int64(insert, 3, run->roomId);
            sqlite3_bind_int64(insert, 4, run->version);
            sqlite3_bind_int64(insert, 5, run->seed);
            sqlite3_bind_int64(insert, 6, run->isPlayer1 ? 1 : 0);
            sqlite3_bind_double(insert, 7, run->finishTime);
            bindText(insert, 8, run->carData);
            bindBytes(insert, 9, run->positions);
            bindBytes(insert, 10, run->events);
            if (sqlite3_step(insert) != SQLITE_DONE) c.fail("cannot store run");
            sqlite3_reset(insert);
            // Keep the newest `retention` runs of the room and version: the database stays bounded.
            sqlite3_stmt* trim = c.prepare(
                "DELETE FROM runs WHERE room_id = ?1 AND version = ?2 AND id <= (SELECT id FROM runs "
                "WHERE room_id = ?1 AND version = ?2 ORDER BY id DESC LIMIT 1 OFFSET ?3)");
            sqlite3_bind_int64(trim, 1, run->roomId);
            sqlite3_bind_int64(trim, 2, run->version);
            sqlite3_bind_int64(trim, 3, std::max<std::int64_t>(retention, 1));
            if (sqlite3_step(trim) != SQLITE_DONE) c.fail("cannot trim runs");
            sqlite3_reset(trim);
        },
        false);
    return outcome;
}

// ---- abuse limit counters ----------------------------------------------------------------------------

std::int64_t SqliteStorage::countLimitHit(const LimitWindow& window, std::int64_t hits) {
    std::int64_t total = 0;
    // Counters need no sync to disk: after a power loss a client merely gets a fresh window.
    write(
        [&](Connection& c) {
            sqlite3_stmt* stmt = c.prepare(
                "INSERT INTO limit_counters (kind, key, window_start, expires_at, hits) "
                "VALUES (?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT (kind, key, window_start) DO UPDATE SET hits = hits + ?5 RETURNING hits");
            bindText(stmt, 1, window.kind);
            bindText(stmt, 2, window.key);
            sqlite3_bind_int64(stmt, 3, window.windowStart);
            sqlite3_bind_int64(stmt, 4, window.expiresAt);
            sqlite3_bind_int64(stmt, 5, hits);
            if (sqlite3_step(stmt) != SQLITE_ROW) c.fail("cannot count a limit hit");
            total = sqlite3_column_int64(stmt, 0);
            if (sqlite3_step(stmt) != SQLITE_DONE) c.fail("cannot count a limit hit");
            sqlite3_reset(stmt);
        },
        false);
    return total;
}

std::int64_t SqliteStorage::limitHits(const LimitWindow& window) {
    auto reader = lease();
    sqlite3_stmt* stmt = (*reader).prepare(
        "SELECT hits FROM limit_counters WHERE kind = ?1 AND key = ?2 AND window_start = ?3");
    bindText(stmt, 1, window.kind);
    bindText(stmt, 2, window.key);
    sqlite3_bind_int64(stmt, 3, window.windowStart);
    int rc = sqlite3_step(stmt);
    std::int64_t hits = 0;
    if (rc == SQLITE_ROW)
        hits = sqlite3_column_int64(stmt, 0);
    else if (rc != SQLITE_DONE)
        (*reader).fail("cannot read a limit counter");
    sqlite3_reset(stmt);
    return hits;
}

std::int64_t SqliteStorage::purgeLimitCounters(std::int64_t now) {
    std::int64_t count = 0;
    write(
        [&](Connection& c) {
            sqlite3_stmt* stmt = c.prepare("DELETE FROM limit_counters WHERE expires_at < ?1");
            sqlite3_bind_int64(stmt, 1, now);
            if (sqlite3_step(stmt) != SQLITE_DONE) c.fail("cannot purge limit counters");
            count = sqlite3_changes(c.db);
            sqlite3_reset(stmt);
        },
        false);
    return count;
}

}  // namespace kestrune::server
