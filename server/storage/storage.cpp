#include "server/storage/storage.h"

#include <string_view>

#include "server/storage/postgres_storage.h"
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

bool isPostgresUrl(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// Where passwords sit in a URL, as [begin, end) spans of its text. A URL may carry one in
// the user part ("user:secret@host") and as a "password=" parameter; the user part comes first.
struct Span {
    std::size_t begin = std::string::npos, end = std::string::npos;
};

std::vector<Span> passwordSpans(const std::string& url) {
    std::vector<Span> spans;
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return spans;
    const std::size_t start = scheme + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", start);
    if (authorityEnd == std::string::npos) authorityEnd = url.size();
    const std::size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at >= start) {
        const std::size_t colon = url.find(':', start);
        if (colon != std::string::npos && colon < at) spans.push_back({colon + 1, at});
    }
    std::size_t query = url.find('?', start);
    while (query != std::string::npos) {
        const std::size_t key = query + 1;
        std::size_t next = url.find('&', key);
        const std::size_t end = next == std::string::npos ? url.size() : next;
        constexpr std::string_view name = "password=";
        if (url.compare(key, name.size(), name) == 0) spans.push_back({key + name.size(), end});
        query = next;
    }
    return spans;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void replaceAll(std::string& text, const std::string& what) {
    if (what.empty()) return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 3))
        text.replace(at, what.size(), "***");
}

}  // namespace

std::string redactDatabaseUrl(const std::string& url) {
    std::string out = url;
    auto spans = passwordSpans(url);
    // From the back, so earlier offsets stay valid.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        out.replace(it->begin, it->end - it->begin, "***");
    return out;
}

std::string databaseUrlPassword(const std::string& url) {
    auto spans = passwordSpans(url);
    if (spans.empty()) return {};
    return url.substr(spans.front().begin, spans.front().end - spans.front().begin);
}

std::string redactSecret(std::string text, const std::string& secret) {
    // Too short a secret would blank out ordinary words of the message; such a password is no secret.
    if (secret.size() < 3) return text;
    replaceAll(text, secret);
    replaceAll(text, percentDecoded(secret));
    return text;
}

std::unique_ptr<Storage> openStorage(const std::string& url, bool durableCommits) {
    if (auto path = sqlitePath(url)) {
        if (path->empty()) throw StorageError("database URL \"" + url + "\" names no file");
        // An in-memory database would give every connection its own empty copy.
        if (*path == ":memory:" || path->rfind("file:", 0) == 0)
            throw StorageError("database URL \"" + url + "\" must name a file");
        return std::make_unique<SqliteStorage>(*path, durableCommits);
    }
    // PostgreSQL always commits durably; a throwaway database is the operator's own choice of server
    // settings there.
    if (isPostgresUrl(url)) return std::make_unique<PostgresStorage>(url);
    throw StorageError("unknown database URL \"" + redactDatabaseUrl(url) +
                       "\"; use sqlite:PATH or postgresql://USER@HOST/DATABASE");
}

std::optional<std::string> defaultKeyFileFor(const std::string& url) {
    auto path = sqlitePath(url);
    if (!path || path->empty()) return std::nullopt;
    return *path + ".key";
}

}  // namespace kestrune::server
