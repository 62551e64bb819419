#pragma once
// The preference store on disk: <folder>/preferences.db (SQLite, WAL) and its per-install key
// <folder>/preferences.key (0600). Every value is sealed with XChaCha20-Poly1305 and its key name as
// associated data, so an edited value or one copied under another key reads as the default.
//
// Reads come from an in-memory copy loaded at open. A write that changes a value is one UPSERT committed to
// the WAL before the call returns (it survives a kill of the process; synchronous=NORMAL means a power loss
// may drop the last writes but never tears the file). Writing the value a key already holds costs nothing.
// A batch (commit) is one transaction: all of its writes reach the WAL together or none do.
// The automatic checkpoint is off on the game's connection: a background thread checkpoints on its own
// connection. Only an unbroken stream of writes, one that leaves the log no gap to start over in, is held
// back for a moment now and then so the log stays a few MiB long.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/prefs/preference_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ks {

class SqlitePreferenceStore : public PreferenceStore {
  public:
    struct Stats {
        uint64_t diskWrites = 0;     // statements that reached the database (successful or not)
        uint64_t skippedWrites = 0;  // sets that found the value already stored
        uint64_t failedWrites = 0;   // statements the database refused (full disk, read-only folder)
        uint64_t checkpoints = 0;    // background checkpoints that copied the log into the database
    };

    explicit SqlitePreferenceStore(std::filesystem::path folder);
    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    int getInt(const std::string& key, int def = 0) override;
    void setInt(const std::string& key, int value) override;
    int64_t getInt64(const std::string& key, int64_t def = 0) override;
    void setInt64(const std::string& key, int64_t value) override;
    float getFloat(const std::string& key, float def = 0) override;
    void setFloat(const std::string& key, float value) override;
    std::string getString(const std::string& key, const std::string& def = "") override;
    void setString(const std::string& key, const std::string& value) override;
    bool getBool(const std::string& key, bool def = false) override;
    void setBool(const std::string& key, bool value) override;
    std::vector<int> getIntList(const std::string& key) override;
    void appendToIntList(const std::string& key, int value) override;
    bool hasKey(const std::string& key) override;
    void deleteKey(const std::string& key) override;
    void deleteAll() override;
    void commit(const PreferenceBatch& batch) override;

    Stats stats() const;
    /// False when the folder could not hold the store: the game then runs on the values in memory.
    bool persistent() const { return db_ != nullptr; }
    /// Runs a checkpoint now on the background connection and waits for it (tests, benchmarks).
    void checkpointNow();
    /// Takes a backup now on the background thread and waits for it (tests; the store takes one a day).
    void backupNow();
    static constexpr int maxBackups = 3;

    static std::filesystem::path databasePath(const std::filesystem::path& folder);
    static std::filesystem::path keyPath(const std::filesystem::path& folder);

  private:
    using Value = std::variant<std::monostate, int, float, std::string, bool, std::vector<int>, int64_t>;
    struct Entry {
        Value value;  // monostate: the stored value could not be opened
        bool unreadable = false;
    };

    struct Salvage {
        std::map<std::string, std::vector<uint8_t>> values;  // sealed, as stored
        std::set<std::string> lost;                          // found, but no longer opens
        std::set<std::string> fromBackup;                    // not salvaged; taken from the backup
        std::string backupAge;
    };

    bool loadOrCreateKey(bool mayRetry = true);
    Salvage salvageDamaged() const;
    void keepSalvage(const Salvage& salvage, const std::string& damage);
    bool restoreFromBackup(const std::string& why);
    std::map<std::string, std::vector<uint8_t>> backupValues(const std::filesystem::path& backup) const;
    void fillFromBackup(Salvage& salvage) const;
    void takeBackup(sqlite3* db);
    bool openDatabase();
    bool configure(sqlite3* db);
    void discardDatabase(const std::string& why);
    void loadValues();
    void startCheckpointer();
    void stopCheckpointer();
    void checkpointLoop();
    bool checkpointOnce(sqlite3* db, int mode, int& frames);

    template <class T>
    T read(const std::string& key, const T& def, const char* typeName);
    void write(const std::string& key, Value value);
    bool writeToDisk(const std::string& key, const Value* value);  // nullptr deletes
    int stepWrite(const std::string& key, const Value* value);     // one statement; the SQLite code
    bool writeBatchToDisk(const std::vector<std::pair<std::string, const Value*>>& writes);
    bool deleteAllOnDisk();
    void startLogOver();
    void noteDiskResult(bool ok, int code);
    void flushPending();

    std::vector<uint8_t> seal(const std::string& key, const Value& value) const;
    bool open(const std::string& key, const uint8_t* data, size_t size, Value& out) const;

    std::filesystem::path folder_, dbPath_, keyPath_;
    uint8_t key_[32] = {};
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* removeAll_ = nullptr;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> cache_;
    std::set<std::string> pending_;  // keys whose disk copy lags the memory copy after a failed write
    bool pendingDeleteAll_ = false;
    bool failing_ = false;  // in a run of failed writes (logged once per run)
    std::set<std::string> loggedKeys_;
    Stats stats_;

    std::thread checkpointer_;
    std::mutex ckMutex_;
    std::condition_variable ckWake_, ckDone_;
    bool ckStop_ = false;
    uint64_t ckRequested_ = 0, ckCompleted_ = 0;
    std::atomic<uint64_t> writesSinceCheckpoint_{0};
    std::atomic<uint64_t> checkpoints_{0};
    std::atomic<int> walFrames_{0};                      // the log's length after the game's last commit
    int walRestartFrames_ = 0, walHardLimitFrames_ = 0;  // the log's limits in frames of this store's pages

    std::mutex backupMutex_;        // a backup's last step and the reset's removal of backups
    uint64_t resetGeneration_ = 0;  // a backup taken across a reset is dropped
    uint64_t backupRequested_ = 0, backupCompleted_ = 0;  // under ckMutex_
    int64_t nextBackupMs_ = 0;                            // background thread only
};

}  // namespace ks
