#pragma once
// Daily copies of the preference store, kept beside it as "<store>.backup-<milliseconds since 1970>" so
// that a store that can neither be opened nor salvaged comes back from the newest good one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace ks {

struct PreferenceBackup {
    std::filesystem::path path;
    int64_t madeAtMs = 0;  // from the name: the moment the copy was taken
};

/// The backups of the store at `database`, newest first.
std::vector<PreferenceBackup> listPreferenceBackups(const std::filesystem::path& database);

/// Copies the open database consistently (SQLite's online backup, page by page, so the game's writes go
/// on meanwhile) into a temporary file beside it. Returns that file, or an empty path on failure.
std::filesystem::path copyPreferenceDatabase(sqlite3* source, const std::filesystem::path& database,
                                             int64_t nowMs);

/// Removes copies left half-written by a run that ended while it made one.
void removeUnfinishedPreferenceBackups(const std::filesystem::path& database);

/// The name a copy taken at `madeAtMs` is kept under.
std::filesystem::path preferenceBackupPath(const std::filesystem::path& database, int64_t madeAtMs);

/// "3 hours", "2 days", "less than a minute": the age of a backup for a message.
std::string describeBackupAge(int64_t ageMs);

}  // namespace ks
