/*
 * Holds the one base address that request URLs are built from, and separately judges whether a
 * server setting is usable; storing an address does not run that check.
 */
#include "services/game_server_address.h"

#include "platform/net/http_client.h"
#include "platform/net/loopback.h"

namespace ks {

namespace {
std::string& current() {
    static std::string url;
    return url;
}
}  // namespace

const std::string& GameServerAddress::baseUrl() { return current(); }

void GameServerAddress::setBaseUrl(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    current() = std::move(url);
}

std::string GameServerAddress::urlFor(std::string_view path) {
    // Without a base the result is empty, not a bare path.
    if (current().empty()) return {};
    return current() + std::string(path);
}

std::string GameServerAddress::check(const std::string& setting) {
    if (setting == embedded) return "";
    std::optional<UrlParts> parts = HttpClient::parseUrl(setting);
    if (!parts) return "'" + setting + "' is not an http(s) address";
    if (parts->target != "/") return "the server address takes no path or query: '" + setting + "'";
    if (parts->scheme != "https" && !isLoopbackHost(parts->host))
        return "the game server must be reached over https unless it runs on this machine: '" + setting + "'";
    return "";
}

}  // namespace ks
