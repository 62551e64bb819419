#include "server/storage/storage.h"

#include <string_view>

#include "server/storage/sqlite_storage.h"

namespace kestrune::server {
namespace {

// "sqlite:PATH" or a bare PATH; nothing for any other scheme.
std::optional<std::string> sqlitePath(const std::string& url) {
    constexpr std::string_view prefix = "sqlite:";
    if (url.rfind(prefix, 0) == 0) return url.substr(prefix.size());
    if (url.find("://") == std::string::npos) return url;
    return std::nullopt;
}

}  // namespace

std::unique_ptr<Storage> openStorage(const std::string& url, bool durableCommits) {
    if (auto path = sqlitePath(url)) {
        if (path->empty()) throw StorageError("database URL \"" + url + "\" names no file");
        // An in-memory database would give every connection its own empty copy.
        if (*path == ":memory:" || path->rfind("file:", 0) == 0)
            throw StorageError("database URL \"" + url + "\" must name a file");
        return std::make_unique<SqliteStorage>(*path, durableCommits);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        throw StorageError("PostgreSQL storage is not part of this build yet; use --db sqlite:PATH");
    throw StorageError("unknown database URL \"" + url + "\"; use sqlite:PATH");
}

std::optional<std::string> defaultKeyFileFor(const std::string& url) {
    auto path = sqlitePath(url);
    if (!path || path->empty()) return std::nullopt;
    return *path + ".key";
}

}  // namespace kestrune::server
