/*
 * Makes, names, lists and cleans up copies of the preference database. The file name carries all
 * the state: the prefix ties a copy to its database, digits after it give the time, and a ".tmp"
 * ending marks a copy that is not yet finished. copyPreferenceDatabase() returns such a temporary
 * file, which the listing ignores until it is renamed to its preferenceBackupPath().
 */
#include "platform/prefs/preference_backups.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace ks {
namespace fs = std::filesystem;

namespace {

constexpr char kInfix[] = ".backup-";

std::string backupPrefix(const fs::path& database) { return database.filename().string() + kInfix; }

}  // namespace

fs::path preferenceBackupPath(const fs::path& database, int64_t madeAtMs) {
    return database.parent_path() / (backupPrefix(database) + std::to_string(madeAtMs));
}

std::vector<PreferenceBackup> listPreferenceBackups(const fs::path& database) {
    std::vector<PreferenceBackup> out;
    const std::string prefix = backupPrefix(database);
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(database.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        // Eighteen digits always fit in 64 bits, so stoll below cannot overflow and throw.
        if (digits.empty() || digits.size() > 18 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;  // a copy still being written, or something else
        if (!entry.is_regular_file(ec)) continue;
        out.push_back({entry.path(), std::stoll(digits)});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.madeAtMs > b.madeAtMs; });
    return out;
}

void removeUnfinishedPreferenceBackups(const fs::path& database) {
    const std::string prefix = backupPrefix(database);
    std::error_code ec;
    // Paths are gathered first and removed afterwards, since deleting entries during the iteration
    // could affect what it visits. This must not run while a copy is being made, as its temporary
    // file would match too.
    std::vector<fs::path> unfinished;
    for (const auto& entry : fs::directory_iterator(database.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && name.ends_with(".tmp"))
            unfinished.push_back(entry.path());
    }
    for (const fs::path& p : unfinished) fs::remove(p, ec);
}

fs::path copyPreferenceDatabase(sqlite3* source, const fs::path& database, int64_t nowMs) {
    fs::path tmp = preferenceBackupPath(database, nowMs);
    tmp += ".tmp";
    std::error_code ec;
    // A leftover of the same name would otherwise be opened as the target.
    fs::remove(tmp, ec);
    sqlite3* target = nullptr;
    bool ok = sqlite3_open_v2(tmp.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
              SQLITE_OK;
    if (ok) {
        sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
        ok = copy != nullptr;
        if (copy) {
            // All pages in one step, from one snapshot: copied in steps, every write of the game in
            // between would start the copy over. The game's writes go on meanwhile (the log takes them).
            int rc = sqlite3_backup_step(copy, -1);
            // Both results count: finish can return SQLITE_OK after a step that merely found the
            // database busy, and only SQLITE_DONE means every page was copied. finish runs in
            // either case because it releases the copy object.
            ok = sqlite3_backup_finish(copy) == SQLITE_OK && rc == SQLITE_DONE;
        }
    }
    // A failed open can still leave a handle to release, and closing null does nothing.
    sqlite3_close_v2(target);
    if (ok) {
        int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        // The data is forced to disk before the path is returned, so a later rename cannot give a
        // final name to contents that a power loss would take away.
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    if (!ok) {
        fs::remove(tmp, ec);
        return {};
    }
    return tmp;
}

std::string describeBackupAge(int64_t ageMs) {
    // A negative age, as after the clock was set back, counts as zero.
    const int64_t minutes = std::max<int64_t>(ageMs, 0) / 60000;
    auto unit = [](int64_t n, const char* one) {
        return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    if (minutes < 1) return "less than a minute";
    // Units change only at two of the larger one, and division rounds down: 119 minutes stays "119
    // minutes", 121 becomes "2 hours", and 47 hours 59 minutes is "47 hours".
    if (minutes < 120) return unit(minutes, "minute");
    if (minutes < 48 * 60) return unit(minutes / 60, "hour");
    return unit(minutes / (24 * 60), "day");
}

}  // namespace ks
