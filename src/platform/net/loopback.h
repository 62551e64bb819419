#pragma once
// Whether a host is this machine, by the one rule that both the game's HTTP client and the game server
// follow before they let a pass cross a connection without TLS.
#include <functional>
#include <string>
#include <vector>

namespace ks {

/// The numeric addresses a host name stands for (getaddrinfo by default).
using HostResolver = std::function<std::vector<std::string>(const std::string& name)>;
std::vector<std::string> resolveHost(const std::string& name);

/// True for 127.0.0.0/8, ::1 and IPv4-mapped 127.0.0.0/8 (::ffff:127.x.y.z), written as numbers; and for
/// the name "localhost" only when every address it resolves to is one of those, since a hosts file or a
/// resolver may point it elsewhere. Any other name is never trusted (and never looked up).
bool isLoopbackHost(const std::string& host, const HostResolver& resolve = resolveHost);

}  // namespace ks
