// Sections: key file - database open and recovery - sealing - reads - writes - checkpoints.
#include "platform/prefs/sqlite_preference_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/engine/log.h"
#include "platform/prefs/page_salvage.h"
#include "platform/prefs/preference_backups.h"

namespace ks {
namespace fs = std::filesystem;

namespace {

constexpr size_t keyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t tagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(keyBytes == 32);

// Bumping the prefix makes every older value unreadable, so it only changes with the value layout.
constexpr char associatedPrefix[] = "kestrune.pref.v1:";

// A backup a day, the newest three kept.
constexpr int64_t backupIntervalMs = 24 * 3600 * 1000LL;
// A backup that failed is tried again after this long.
constexpr int64_t backupRetryMs = 3600 * 1000LL;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The checkpointer wakes on this many writes or after this long with any write pending.
constexpr uint64_t checkpointAfterWrites = 200;
constexpr auto checkpointInterval = std::chrono::milliseconds(500);
// A log this long is copied and started over, holding the game's writes for a moment.
constexpr int walRestartBytes = 4 << 20;
// Should the background thread fall this far behind (a loaded machine, a burst of writes), the game's own
// next write starts the log over before it goes on: the log never grows past about 7 MiB.
constexpr int walHardLimitBytes = 7 << 20;

enum Tag : uint8_t { TagInt = 1, TagFloat = 2, TagString = 3, TagBool = 4, TagIntList = 5, TagInt64 = 6 };

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool fsyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

using StoredValue = std::variant<std::monostate, int, float, std::string, bool, std::vector<int>, int64_t>;

// Floats compare by their bits: rewriting NaN is a no-op and -0 is not the same value as 0.
bool sameValue(const StoredValue& a, const StoredValue& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        float fb = std::get<float>(b);
        return std::memcmp(fa, &fb, sizeof(float)) == 0;
    }
    return a == b;
}

}  // namespace

fs::path SqlitePreferenceStore::databasePath(const fs::path& folder) { return folder / "preferences.db"; }
fs::path SqlitePreferenceStore::keyPath(const fs::path& folder) { return folder / "preferences.key"; }

SqlitePreferenceStore::SqlitePreferenceStore(fs::path folder)
    : folder_(std::move(folder)), dbPath_(databasePath(folder_)), keyPath_(keyPath(folder_)) {
    if (sodium_init() < 0) {
        Log::error("preference store: libsodium failed to start; values are kept in memory only");
        return;
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (!loadOrCreateKey()) {
        Log::error("preference store: no usable key in " + folder_.string() +
                   "; values are kept in memory only this run");
        return;
    }
    if (!openDatabase()) {
        Log::error("preference store: cannot open " + dbPath_.string() +
                   "; values are kept in memory only this run");
        return;
    }
    loadValues();
    startCheckpointer();
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    stopCheckpointer();
    sqlite3_finalize(upsert_);
    sqlite3_finalize(remove_);
    sqlite3_finalize(removeAll_);
    if (db_) sqlite3_close_v2(db_);
    sodium_memzero(key_, sizeof key_);
}

// ---- Key file ----

bool SqlitePreferenceStore::loadOrCreateKey(bool mayRetry) {
    // Only a key that reads and is plainly wrong is replaced. One that merely cannot be read (permission
    // denied, a symbolic link, an I/O error, something else in its place) may read again next time: its
    // files are left exactly as they are and this run keeps its values in memory.
    std::string problem;
    int fd = ::open(keyPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) {
            Log::error("preference key " + keyPath_.string() + " cannot be read (" + std::strerror(errno) +
                       "); the stored values are left untouched");
            return false;
        }
        problem = "is missing";
    } else {
        struct stat st {};
        uint8_t buf[keyBytes + 2];
        ssize_t n = 0;
        int readError = 0;
        if (::fstat(fd, &st) != 0) {
            readError = errno;
        } else if (!S_ISREG(st.st_mode)) {
            readError = EISDIR;
        } else {
            while (static_cast<size_t>(n) < sizeof buf) {
                ssize_t got = ::read(fd, buf + n, sizeof buf - static_cast<size_t>(n));
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) readError = errno;
                if (got <= 0) break;
                n += got;
            }
        }
        if (readError != 0) {
            ::close(fd);
            sodium_memzero(buf, sizeof buf);
            Log::error("preference key " + keyPath_.string() + " cannot be read (" +
                       (readError == EISDIR ? std::string("not a regular file") : std::strerror(readError)) +
                       "); the stored values are left untouched");
            return false;
        }
        // A key saved by an editor or `echo` may carry one line end after its 32 bytes.
        const bool lineEnd = n == static_cast<ssize_t>(keyBytes) + 1 && buf[keyBytes] == '\n';
        if (n == static_cast<ssize_t>(keyBytes) || lineEnd) {
            if ((st.st_mode & 0077) != 0) {
                Log::warning("preference key " + keyPath_.string() + " was readable by others; set to 0600");
                ::fchmod(fd, 0600);
            }
            ::close(fd);
            std::memcpy(key_, buf, keyBytes);
            sodium_memzero(buf, sizeof buf);
            return true;
        }
        ::close(fd);
        sodium_memzero(buf, sizeof buf);
        problem = "is damaged (not a " + std::to_string(keyBytes) + "-byte key)";
    }

    std::error_code ec;
    bool hadDatabase = fs::exists(dbPath_, ec);
    Log::warning("preference key " + keyPath_.string() + " " + problem + "; creating a new key" +
                 (hadDatabase ? " and a new store (values sealed with the old key cannot be opened)" : ""));
    randombytes_buf(key_, keyBytes);

    // Written under a temporary name and linked into place, so a crash never leaves half a key and two
    // starts at once agree on one key.
    fs::path tmp = keyPath_;
    tmp += ".tmp" + std::to_string(::getpid());
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) return false;
    bool ok = writeAll(out, key_, keyBytes) && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    if (ok) {
        if (problem != "is missing") {
            // Set aside, not deleted: whatever it held stays beside the store.
            fs::path aside = keyPath_;
            aside += ".damaged";
            if (::rename(keyPath_.c_str(), aside.c_str()) != 0) ::unlink(keyPath_.c_str());
        }
        if (::link(tmp.c_str(), keyPath_.c_str()) != 0) {
            ::unlink(tmp.c_str());
            // Another start won the race: use its key (once; something that is not a key file stays in the
            // way).
            if (errno == EEXIST && mayRetry) return loadOrCreateKey(false);
            return false;
        }
    }
    ::unlink(tmp.c_str());
    if (!ok) return false;
    fsyncFolder(folder_);
    if (hadDatabase) discardDatabase("it was sealed with a lost key");
    return true;
}

// ---- Database open and recovery ----

bool SqlitePreferenceStore::configure(sqlite3* db) {
    sqlite3_busy_timeout(db, 1000);
    char* err = nullptr;
    const char* setup =
        // Small pages (for a new store; an existing one keeps its size): a write of one small value logs
        // one page, so the log takes four times as many writes between two starts-over.
        "PRAGMA page_size=1024;"
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL) WITHOUT ROWID;";
    if (sqlite3_exec(db, setup, nullptr, nullptr, &err) != SQLITE_OK) {
        Log::warning(std::string("preference store: ") + (err ? err : "setup failed"));
        sqlite3_free(err);
        return false;
    }
    // The automatic checkpoint would run on this, the game's, thread and stall a frame (9-25 ms).
    sqlite3_wal_autocheckpoint(db, 0);
    sqlite3_stmt* check = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
              sqlite3_step(check) == SQLITE_ROW &&
              std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") == 0;
    sqlite3_finalize(check);
    if (!ok) Log::warning("preference store: integrity check failed: " + std::string(sqlite3_errmsg(db)));
    return ok;
}

void SqlitePreferenceStore::discardDatabase(const std::string& why) {
    fs::path aside = dbPath_;
    aside += ".damaged";
    std::error_code ec;
    fs::remove(aside, ec);
    fs::rename(dbPath_, aside, ec);
    // The log goes aside with its file (it may hold the newest pages); the index beside it is rebuilt.
    fs::path log = dbPath_, logAside = aside, index = dbPath_;
    log += "-wal";
    logAside += "-wal";
    index += "-shm";
    fs::remove(logAside, ec);
    fs::rename(log, logAside, ec);
    fs::remove(index, ec);
    Log::warning("preference store " + dbPath_.string() + " discarded because " + why +
                 "; starting a new one (old file kept as " + aside.filename().string() + ")");
}

namespace {

std::vector<uint8_t> readWholeFile(const fs::path& path) {
    std::vector<uint8_t> bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    uint8_t buf[1 << 16];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

// Everything that still reads off the damaged file's pages and opens with the key: the salvaged values,
// by key. Keys whose rows were found but no longer open are listed as lost.
SqlitePreferenceStore::Salvage SqlitePreferenceStore::salvageDamaged() const {
    Salvage out;
    fs::path log = dbPath_;
    log += "-wal";
    for (const SalvagedRow& row : salvagePreferenceRows(readWholeFile(dbPath_), readWholeFile(log))) {
        if (out.values.count(row.key)) continue;
        Value v;
        if (open(row.key, row.value.data(), row.value.size(), v))
            out.values[row.key] = row.value;
        else
            out.lost.insert(row.key);
    }
    for (const auto& [key, value] : out.values) out.lost.erase(key);
    return out;
}

bool SqlitePreferenceStore::openDatabase() {
    std::optional<Salvage> salvaged;
    std::string damage;
    std::error_code ec;
    if (!fs::exists(dbPath_, ec) && !ec) restoreFromBackup("was missing");
    // A zero-length file opens as an empty store: it is a profile cut short, not a new one.
    if (fs::is_regular_file(dbPath_, ec) && fs::file_size(dbPath_, ec) == 0 && !ec) {
        salvaged = salvageDamaged();
        damage = "it is empty (zero length)";
        discardDatabase(damage);
        if (salvaged->values.empty() && restoreFromBackup(damage)) salvaged.reset();
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(dbPath_.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // Closing must not copy the log into a file found damaged: the log is read for what it still holds.
        if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (rc == SQLITE_OK && configure(db)) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
            db_ = db;
            break;
        }
        int code = db ? sqlite3_extended_errcode(db) : rc;
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        int primary = code & 0xff;
        bool damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_OK ||
                       primary == SQLITE_ROW || primary == SQLITE_DONE;
        if (!damaged || attempt == 1) {
            Log::error("preference store: " + dbPath_.string() + ": " + msg);
            // Still show the player their values if the file can at least be read.
            sqlite3* ro = nullptr;
            if (sqlite3_open_v2(dbPath_.c_str(), &ro, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(ro, "SELECT key, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
                    while (sqlite3_step(st) == SQLITE_ROW) {
                        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                        Entry e;
                        auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, 1));
                        e.unreadable = !open(key, data, sqlite3_column_bytes(st, 1), e.value);
                        if (!e.unreadable) cache_[key] = std::move(e);
                    }
                }
                sqlite3_finalize(st);
            }
            sqlite3_close_v2(ro);
            if (salvaged) {
                for (const auto& [key, blob] : salvaged->values) {
                    Entry e;
                    if (open(key, blob.data(), blob.size(), e.value)) cache_[key] = std::move(e);
                }
            }
            return false;
        }
        salvaged = salvageDamaged();
        damage = "it is damaged (" + msg + ")";
        discardDatabase(damage);
        if (salvaged->values.empty() && restoreFromBackup(damage)) salvaged.reset();
    }
    if (salvaged) {
        fillFromBackup(*salvaged);
        keepSalvage(*salvaged, damage);
    }
    int pageSize = 4096;
    sqlite3_stmt* size = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &size, nullptr) == SQLITE_OK &&
        sqlite3_step(size) == SQLITE_ROW)
        pageSize = std::max(512, sqlite3_column_int(size, 0));
    sqlite3_finalize(size);
    walRestartFrames_ = walRestartBytes / (pageSize + 24);
    walHardLimitFrames_ = walHardLimitBytes / (pageSize + 24);
    // The automatic checkpoint is off; this hook only tells how long the log has grown.
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<SqlitePreferenceStore*>(self)->walFrames_.store(frames, std::memory_order_relaxed);
            return SQLITE_OK;
        },
        this);
    const char* upsert =
        "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    if (sqlite3_prepare_v3(db_, upsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &remove_,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, "DELETE FROM prefs", -1, SQLITE_PREPARE_PERSISTENT, &removeAll_, nullptr) !=
            SQLITE_OK) {
        Log::error("preference store: " + std::string(sqlite3_errmsg(db_)));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

// Writes the salvaged values into the new store as they were sealed, in one transaction, and says what
// was kept and what was lost.
void SqlitePreferenceStore::keepSalvage(const Salvage& salvage, const std::string& damage) {
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)", -1, &st,
                                  nullptr) == SQLITE_OK;
    for (auto it = salvage.values.begin(); ok && it != salvage.values.end(); ++it) {
        sqlite3_bind_text(st, 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_STATIC);
        sqlite3_bind_blob(st, 2, it->second.data(), static_cast<int>(it->second.size()), SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        Log::error("preference store: the values recovered from the damaged store could not be written: " +
                   std::string(sqlite3_errmsg(db_)));
        return;
    }
    auto names = [](const std::set<std::string>& keys) {
        std::string out;
        for (const std::string& key : keys) out += (out.empty() ? "" : ", ") + key;
        return out;
    };
    const size_t recovered = salvage.values.size() - salvage.fromBackup.size();
    std::string fromBackup;
    if (!salvage.fromBackup.empty())
        fromBackup = "; " + std::to_string(salvage.fromBackup.size()) + " value(s) from the backup of " +
                     salvage.backupAge + " ago: " + names(salvage.fromBackup);
    Log::warning(
        "preference store " + dbPath_.string() + " was set aside because " + damage + "; recovered " +
        std::to_string(recovered) + " value(s)" + fromBackup +
        "; lost: " + (salvage.lost.empty() ? std::string("none that can be named") : names(salvage.lost)) +
        (salvage.fromBackup.empty() ? " (values on pages that no longer read cannot be named)" : ""));
}

// Puts the newest backup whose values open with the key in the store's place. A copy, so the backup stays.
// The values of a backup that open with the key, by key; nothing when the backup does not read whole.
std::map<std::string, std::vector<uint8_t>> SqlitePreferenceStore::backupValues(
    const fs::path& backup) const {
    std::map<std::string, std::vector<uint8_t>> values;
    sqlite3* ro = nullptr;
    if (sqlite3_open_v2(backup.c_str(), &ro, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(ro, "SELECT key, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const unsigned char* k = sqlite3_column_text(st, 0);
                auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, 1));
                const size_t size = static_cast<size_t>(sqlite3_column_bytes(st, 1));
                Value v;
                if (k && open(reinterpret_cast<const char*>(k), data, size, v))
                    values[reinterpret_cast<const char*>(k)] = std::vector<uint8_t>(data, data + size);
            }
            if (rc != SQLITE_DONE) values.clear();  // a damaged backup is no good either
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(ro);
    return values;
}

// What the salvage could not read comes from the newest good backup: an older value beats the default.
void SqlitePreferenceStore::fillFromBackup(Salvage& salvage) const {
    for (const PreferenceBackup& backup : listPreferenceBackups(dbPath_)) {
        auto values = backupValues(backup.path);
        if (values.empty()) continue;
        for (auto& [key, blob] : values) {
            if (salvage.values.count(key)) continue;
            salvage.values[key] = std::move(blob);
            salvage.fromBackup.insert(key);
            salvage.lost.erase(key);
        }
        salvage.backupAge = describeBackupAge(nowMs() - backup.madeAtMs);
        return;
    }
}

bool SqlitePreferenceStore::restoreFromBackup(const std::string& why) {
    for (const PreferenceBackup& backup : listPreferenceBackups(dbPath_)) {
        const size_t opened = backupValues(backup.path).size();
        if (opened == 0) continue;
        fs::path tmp = dbPath_;
        tmp += ".restoring";
        std::error_code ec;
        fs::copy_file(backup.path, tmp, fs::copy_options::overwrite_existing, ec);
        int fd = ec ? -1 : ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        bool ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (ok) {
            fs::rename(tmp, dbPath_, ec);
            ok = !ec;
        }
        if (!ok) {
            fs::remove(tmp, ec);
            Log::error("preference store: cannot restore " + backup.path.filename().string());
            return false;
        }
        fsyncFolder(folder_);
        Log::warning("preference store " + dbPath_.string() + " " + why + ": restored from the backup of " +
                     describeBackupAge(nowMs() - backup.madeAtMs) + " ago (" +
                     backup.path.filename().string() + ", " + std::to_string(opened) +
                     " values); changes made since then are lost");
        return true;
    }
    return false;
}

void SqlitePreferenceStore::loadValues() {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs", -1, &st, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(st, 0);
        if (!k) continue;
        std::string key(reinterpret_cast<const char*>(k));
        Entry e;
        auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, 1));
        e.unreadable = !open(key, data, static_cast<size_t>(sqlite3_column_bytes(st, 1)), e.value);
        if (e.unreadable) {
            Log::warning("preference '" + key +
                         "' cannot be opened (tampered or damaged); it reads as its default");
            loggedKeys_.insert(key);
        }
        cache_[key] = std::move(e);
    }
    sqlite3_finalize(st);
}

// ---- Sealing ----

std::vector<uint8_t> SqlitePreferenceStore::seal(const std::string& key, const Value& value) const {
    std::vector<uint8_t> plain;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int>) {
                plain.push_back(TagInt);
                putU32(plain, static_cast<uint32_t>(v));
            } else if constexpr (std::is_same_v<T, int64_t>) {
                plain.push_back(TagInt64);
                putU32(plain, static_cast<uint32_t>(static_cast<uint64_t>(v)));
                putU32(plain, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
            } else if constexpr (std::is_same_v<T, float>) {
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                plain.push_back(TagFloat);
                putU32(plain, bits);
            } else if constexpr (std::is_same_v<T, std::string>) {
                plain.push_back(TagString);
                plain.insert(plain.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, bool>) {
                plain.push_back(TagBool);
                plain.push_back(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::vector<int>>) {
                plain.push_back(TagIntList);
                for (int i : v) putU32(plain, static_cast<uint32_t>(i));
            }
        },
        value);
    std::string ad = associatedPrefix + key;
    std::vector<uint8_t> out(nonceBytes + plain.size() + tagBytes);
    randombytes_buf(out.data(), nonceBytes);
    unsigned long long clen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + nonceBytes, &clen, plain.data(), plain.size(),
                                               reinterpret_cast<const uint8_t*>(ad.data()), ad.size(),
                                               nullptr, out.data(), key_);
    sodium_memzero(plain.data(), plain.size());
    return out;
}

bool SqlitePreferenceStore::open(const std::string& key, const uint8_t* data, size_t size, Value& out) const {
    if (!data || size < nonceBytes + tagBytes + 1) return false;
    std::vector<uint8_t> plain(size - nonceBytes - tagBytes);
    unsigned long long plen = 0;
    std::string ad = associatedPrefix + key;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.data(), &plen, nullptr, data + nonceBytes, size - nonceBytes,
            reinterpret_cast<const uint8_t*>(ad.data()), ad.size(), data, key_) != 0) {
        return false;
    }
    const uint8_t* p = plain.data() + 1;
    size_t n = plen - 1;
    switch (plain[0]) {
        case TagInt:
            if (n != 4) return false;
            out = static_cast<int>(getU32(p));
            return true;
        case TagInt64:
            if (n != 8) return false;
            out = static_cast<int64_t>(uint64_t(getU32(p)) | uint64_t(getU32(p + 4)) << 32);
            return true;
        case TagFloat: {
            if (n != 4) return false;
            uint32_t bits = getU32(p);
            float f;
            std::memcpy(&f, &bits, 4);
            out = f;
            return true;
        }
        case TagString:
            out = std::string(reinterpret_cast<const char*>(p), n);
            return true;
        case TagBool:
            if (n != 1 || p[0] > 1) return false;
            out = p[0] == 1;
            return true;
        case TagIntList: {
            if (n % 4 != 0) return false;
            std::vector<int> list(n / 4);
            for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(getU32(p + 4 * i));
            out = std::move(list);
            return true;
        }
        default:
            return false;
    }
}

// ---- Reads ----

template <class T>
T SqlitePreferenceStore::read(const std::string& key, const T& def, const char* typeName) {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(key);
    if (it == cache_.end() || it->second.unreadable) return def;
    if (const T* v = std::get_if<T>(&it->second.value)) return *v;
    if (loggedKeys_.insert(key).second) {
        Log::warning("preference '" + key + "' holds another type than " + typeName +
                     "; it reads as the default");
    }
    return def;
}

int SqlitePreferenceStore::getInt(const std::string& key, int def) { return read<int>(key, def, "int"); }
int64_t SqlitePreferenceStore::getInt64(const std::string& key, int64_t def) {
    {
        // Values written before they needed 64 bits were stored as ints.
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end() && !it->second.unreadable)
            if (const int* v = std::get_if<int>(&it->second.value)) return *v;
    }
    return read<int64_t>(key, def, "64-bit int");
}
float SqlitePreferenceStore::getFloat(const std::string& key, float def) {
    return read<float>(key, def, "float");
}
std::string SqlitePreferenceStore::getString(const std::string& key, const std::string& def) {
    return read<std::string>(key, def, "text");
}
bool SqlitePreferenceStore::getBool(const std::string& key, bool def) { return read<bool>(key, def, "bool"); }
std::vector<int> SqlitePreferenceStore::getIntList(const std::string& key) {
    return read<std::vector<int>>(key, {}, "int list");
}

bool SqlitePreferenceStore::hasKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(key);
    return it != cache_.end() && !it->second.unreadable;
}

SqlitePreferenceStore::Stats SqlitePreferenceStore::stats() const {
    std::lock_guard lock(mutex_);
    Stats s = stats_;
    s.checkpoints = checkpoints_.load();
    return s;
}

// ---- Writes ----

void SqlitePreferenceStore::setInt(const std::string& key, int value) { write(key, value); }
void SqlitePreferenceStore::setInt64(const std::string& key, int64_t value) { write(key, value); }
void SqlitePreferenceStore::setFloat(const std::string& key, float value) { write(key, value); }
void SqlitePreferenceStore::setString(const std::string& key, const std::string& value) { write(key, value); }
void SqlitePreferenceStore::setBool(const std::string& key, bool value) { write(key, value); }

void SqlitePreferenceStore::appendToIntList(const std::string& key, int value) {
    std::vector<int> list;
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end() && !it->second.unreadable) {
            if (auto* l = std::get_if<std::vector<int>>(&it->second.value))
                list = *l;
            else
                Log::warning("preference '" + key + "' was not an int list; it becomes one");
        }
    }
    list.push_back(value);
    write(key, std::move(list));
}

void SqlitePreferenceStore::write(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(key);
    if (it != cache_.end() && !it->second.unreadable && !pending_.count(key) &&
        sameValue(it->second.value, value)) {
        ++stats_.skippedWrites;
        return;
    }
    Entry& e = cache_[key];
    e.value = std::move(value);
    e.unreadable = false;
    if (!db_) return;
    if (writeToDisk(key, &e.value))
        pending_.erase(key);
    else
        pending_.insert(key);
}

void SqlitePreferenceStore::deleteKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (cache_.erase(key) == 0 && !pending_.count(key)) return;
    if (!db_) return;
    if (writeToDisk(key, nullptr))
        pending_.erase(key);
    else
        pending_.insert(key);
}

void SqlitePreferenceStore::deleteAll() {
    std::lock_guard lock(mutex_);
    {
        // A reset is for good: no backup may bring the old profile back.
        std::lock_guard backups(backupMutex_);
        ++resetGeneration_;
        std::error_code ec;
        for (const PreferenceBackup& b : listPreferenceBackups(dbPath_)) fs::remove(b.path, ec);
    }
    cache_.clear();
    pending_.clear();
    if (!db_) return;
    pendingDeleteAll_ = !deleteAllOnDisk();
}

// Copies the whole log into the database on the game's own connection so that its next write starts the
// log over. A checkpoint already running on the background connection makes SQLite answer BUSY at once
// (it never waits for that lock), so this waits for it to end.
void SqlitePreferenceStore::startLogOver() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (true) {
        int logFrames = -1, done = -1;
        int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_RESTART, &logFrames, &done);
        if (rc == SQLITE_OK && logFrames >= 0 && done >= logFrames) {
            walFrames_.store(0, std::memory_order_relaxed);
            return;
        }
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > giveUp) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool SqlitePreferenceStore::writeToDisk(const std::string& key, const Value* value) {
    if (walFrames_.load(std::memory_order_relaxed) >= walHardLimitFrames_) startLogOver();
    int rc = stepWrite(key, value);
    noteDiskResult(rc == SQLITE_DONE, rc);
    return rc == SQLITE_DONE;
}

int SqlitePreferenceStore::stepWrite(const std::string& key, const Value* value) {
    sqlite3_stmt* st = value ? upsert_ : remove_;
    std::vector<uint8_t> sealed;
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (value) {
        sealed = seal(key, *value);
        sqlite3_bind_blob(st, 2, sealed.data(), static_cast<int>(sealed.size()), SQLITE_STATIC);
    }
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc;
}

void SqlitePreferenceStore::commit(const PreferenceBatch& batch) {
    std::lock_guard lock(mutex_);
    // Work the batch out on the memory copy first: the last operation on a key decides what it holds.
    std::vector<std::string> touched;
    for (const auto& op : batch.ops()) {
        if (std::find(touched.begin(), touched.end(), op.key) == touched.end()) touched.push_back(op.key);
        switch (op.kind) {
            case PreferenceBatch::Kind::Set: {
                Entry& e = cache_[op.key];
                std::visit([&](const auto& v) { e.value = v; }, op.value);
                e.unreadable = false;
                break;
            }
            case PreferenceBatch::Kind::Append: {
                Entry& e = cache_[op.key];
                std::vector<int> list;
                if (!e.unreadable)
                    if (auto* l = std::get_if<std::vector<int>>(&e.value)) list = *l;
                list.push_back(std::get<int>(op.value));
                e.value = std::move(list);
                e.unreadable = false;
                break;
            }
            case PreferenceBatch::Kind::Delete:
                cache_.erase(op.key);
                break;
        }
    }
    if (!db_ || touched.empty()) return;
    std::vector<std::pair<std::string, const Value*>> writes;
    for (const std::string& key : touched) {
        auto it = cache_.find(key);
        writes.emplace_back(key, it != cache_.end() ? &it->second.value : nullptr);
    }
    if (writeBatchToDisk(writes)) {
        for (const std::string& key : touched) pending_.erase(key);
    } else {
        // The game goes on with the memory copy; the keys reach the disk when writes work again.
        for (const std::string& key : touched) pending_.insert(key);
    }
}

bool SqlitePreferenceStore::writeBatchToDisk(
    const std::vector<std::pair<std::string, const Value*>>& writes) {
    if (walFrames_.load(std::memory_order_relaxed) >= walHardLimitFrames_) startLogOver();
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    bool ok = rc == SQLITE_OK;
    for (size_t i = 0; ok && i < writes.size(); ++i) {
        rc = stepWrite(writes[i].first, writes[i].second);
        ok = rc == SQLITE_DONE;
    }
    if (ok) {
        rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        ok = rc == SQLITE_OK;
    }
    if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    noteDiskResult(ok, rc);
    return ok;
}

bool SqlitePreferenceStore::deleteAllOnDisk() {
    int rc = sqlite3_step(removeAll_);
    sqlite3_reset(removeAll_);
    noteDiskResult(rc == SQLITE_DONE, rc);
    return rc == SQLITE_DONE;
}

void SqlitePreferenceStore::noteDiskResult(bool ok, int code) {
    ++stats_.diskWrites;
    if (ok) {
        writesSinceCheckpoint_.fetch_add(1, std::memory_order_relaxed);
        if (writesSinceCheckpoint_.load(std::memory_order_relaxed) >= checkpointAfterWrites)
            ckWake_.notify_one();
        if (failing_) {
            failing_ = false;
            Log::info("preference store: writes reach the disk again");
            flushPending();
        }
        return;
    }
    ++stats_.failedWrites;
    if (!failing_) {
        failing_ = true;
        Log::error("preference store: cannot write " + dbPath_.string() + " (" + sqlite3_errstr(code) +
                   "); the game goes on with the values in memory");
    }
}

// After a run of failures, the disk catches up with what the player did meanwhile.
void SqlitePreferenceStore::flushPending() {
    if (pendingDeleteAll_) {
        pendingDeleteAll_ = false;
        if (!deleteAllOnDisk()) {
            pendingDeleteAll_ = true;
            return;
        }
    }
    std::set<std::string> keys = std::move(pending_);
    pending_.clear();
    for (const std::string& key : keys) {
        auto it = cache_.find(key);
        const Value* v = it != cache_.end() ? &it->second.value : nullptr;
        if (!writeToDisk(key, v)) pending_.insert(key);
        if (failing_) {
            for (const std::string& k : keys) pending_.insert(k);
            return;
        }
    }
}

// ---- Checkpoints ----

void SqlitePreferenceStore::startCheckpointer() {
    checkpointer_ = std::thread([this] { checkpointLoop(); });
}

void SqlitePreferenceStore::stopCheckpointer() {
    if (!checkpointer_.joinable()) return;
    {
        std::lock_guard lock(ckMutex_);
        ckStop_ = true;
    }
    ckWake_.notify_all();
    checkpointer_.join();
}

void SqlitePreferenceStore::checkpointNow() {
    if (!checkpointer_.joinable()) return;
    std::unique_lock lock(ckMutex_);
    uint64_t target = ++ckRequested_;
    ckWake_.notify_all();
    ckDone_.wait(lock, [&] { return ckCompleted_ >= target || ckStop_; });
}

void SqlitePreferenceStore::backupNow() {
    if (!checkpointer_.joinable()) return;
    std::unique_lock lock(ckMutex_);
    uint64_t target = ++backupRequested_;
    ckWake_.notify_all();
    ckDone_.wait(lock, [&] { return backupCompleted_ >= target || ckStop_; });
}

void SqlitePreferenceStore::takeBackup(sqlite3* db) {
    uint64_t generation;
    {
        std::lock_guard lock(backupMutex_);
        generation = resetGeneration_;
    }
    const int64_t now = nowMs();
    fs::path tmp = copyPreferenceDatabase(db, dbPath_, now);
    if (tmp.empty()) {
        Log::warning("preference store: the daily backup failed: " + std::string(sqlite3_errmsg(db)));
        nextBackupMs_ = now + backupRetryMs;
        return;
    }
    std::lock_guard lock(backupMutex_);
    std::error_code ec;
    if (generation != resetGeneration_) {
        fs::remove(tmp, ec);  // the profile was reset while it was copied
        return;
    }
    fs::rename(tmp, preferenceBackupPath(dbPath_, now), ec);
    if (ec) {
        fs::remove(tmp, ec);
        nextBackupMs_ = now + backupRetryMs;
        return;
    }
    fsyncFolder(folder_);
    std::vector<PreferenceBackup> backups = listPreferenceBackups(dbPath_);
    for (size_t i = maxBackups; i < backups.size(); ++i) fs::remove(backups[i].path, ec);
    nextBackupMs_ = now + backupIntervalMs;
}

// One checkpoint on the background connection. Returns whether every frame of the log reached the
// database; `frames` gets the log's length in frames (-1 when nothing was done).
bool SqlitePreferenceStore::checkpointOnce(sqlite3* db, int mode, int& frames) {
    int logFrames = -1, done = -1;
    int rc = sqlite3_wal_checkpoint_v2(db, "main", mode, &logFrames, &done);
    frames = logFrames;
    // A connection that has not opened the log reports OK with -1/-1 and has done nothing.
    return rc == SQLITE_OK && logFrames >= 0 && done >= logFrames;
}

void SqlitePreferenceStore::checkpointLoop() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        Log::error("preference store: checkpoint connection failed: " + std::string(sqlite3_errmsg(db)));
        sqlite3_close_v2(db);
        db = nullptr;
    }
    if (db) {
        sqlite3_busy_timeout(db, 100);
        sqlite3_wal_autocheckpoint(db, 0);
        // A connection only sees the log once it has read the database; until then a checkpoint on it
        // does nothing and still reports success.
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            Log::warning("preference store: checkpoint connection cannot read: " +
                         std::string(sqlite3_errmsg(db)));
    }
    {
        removeUnfinishedPreferenceBackups(dbPath_);
        std::vector<PreferenceBackup> backups = listPreferenceBackups(dbPath_);
        nextBackupMs_ = backups.empty() ? 0 : backups.front().madeAtMs + backupIntervalMs;
    }
    std::unique_lock lock(ckMutex_);
    while (true) {
        ckWake_.wait_for(lock, checkpointInterval, [&] {
            return ckStop_ || ckRequested_ > ckCompleted_ || backupRequested_ > backupCompleted_ ||
                   writesSinceCheckpoint_.load(std::memory_order_relaxed) >= checkpointAfterWrites;
        });
        bool stop = ckStop_;
        uint64_t requested = ckRequested_;
        uint64_t backupRequested = backupRequested_;
        uint64_t writes = writesSinceCheckpoint_.exchange(0);
        lock.unlock();
        if (db && !stop && (backupRequested > backupCompleted_ || nowMs() >= nextBackupMs_)) takeBackup(db);
        if (db && (writes > 0 || requested > ckCompleted_ || stop)) {
            // PASSIVE never blocks the game's writes. The game's next write starts the log over from its
            // beginning only when it finds every frame already copied, which a steady stream of writes
            // never allows; so once the log is long, a RESTART follows right away. It holds the game's
            // writes back itself (SQLite's busy wait would starve behind them), and by then only the few
            // frames written meanwhile are left to copy.
            int frames = -1;
            bool complete = checkpointOnce(db, SQLITE_CHECKPOINT_PASSIVE, frames);
            if (complete && frames > 0) checkpoints_.fetch_add(1);
            if (stop || frames >= walRestartFrames_) {
                // The game's writes wait here for the few frames written during the PASSIVE one.
                std::lock_guard holdWrites(mutex_);
                // At shutdown the log is emptied; while running it is reused from its start.
                complete =
                    checkpointOnce(db, stop ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_RESTART, frames);
            }
            // Frames left behind (a write raced the checkpoint) are taken up on the next round.
            if (!complete) writesSinceCheckpoint_.fetch_add(std::max<uint64_t>(writes, 1));
        }
        lock.lock();
        ckCompleted_ = requested;
        backupCompleted_ = backupRequested;
        ckDone_.notify_all();
        if (stop) break;
    }
    lock.unlock();
    if (db) sqlite3_close_v2(db);
}

}  // namespace ks
