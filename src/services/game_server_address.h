#pragma once
// Where the game server is. The setting is "embedded" by default: the game runs the server itself on a
// loopback port (EmbeddedServer) and this holds that server's address once it is up. A player or tester
// points the game at a real deployment with an https address instead.
#include <string>
#include <string_view>

namespace ks {

class GameServerAddress {
  public:
    static constexpr std::string_view embedded = "embedded";

    /// Base address requests are sent to ("https://host:port", no path); empty while there is none, and
    /// then every request fails at once.
    static const std::string& baseUrl();
    static void setBaseUrl(std::string url);
    /// baseUrl() followed by a request path such as "/cmd/sync_v3".
    static std::string urlFor(std::string_view path);

    /// Why a server setting cannot be used, or "" when it can: "embedded", or an absolute https address
    /// with no path, query or user info; plain http only for this machine's loopback addresses, because
    /// the sync form carries the player's pass.
    static std::string check(const std::string& setting);
};

}  // namespace ks
