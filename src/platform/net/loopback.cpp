/*
 * Decides whether a host is this machine by turning text into a binary address and testing its
 * range. Numeric hosts are judged directly; the name "localhost" goes through the resolver, and
 * its results pass the same numeric test. Other names are refused without a lookup.
 */
#include "platform/net/loopback.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace ks {
namespace {

// Strict numeric forms only: inet_pton takes neither short dotted forms ("127.1") nor octal parts.
std::optional<bool> numericIsLoopback(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return std::nullopt;
}

}  // namespace

std::vector<std::string> resolveHost(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> out;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (a->ai_family == AF_INET)
            address = &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
        else if (a->ai_family == AF_INET6)
            address = &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr;
        if (address && inet_ntop(a->ai_family, address, text, sizeof text)) out.emplace_back(text);
    }
    freeaddrinfo(found);
    return out;
}

bool isLoopbackHost(const std::string& host, const HostResolver& resolve) {
    if (auto numeric = numericIsLoopback(host)) return *numeric;
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name != "localhost") return false;
    std::vector<std::string> addresses = resolve(name);
    // all_of is true for an empty list, so a failed lookup must be ruled out first.
    return !addresses.empty() && std::all_of(addresses.begin(), addresses.end(), [](const std::string& a) {
        auto numeric = numericIsLoopback(a);
        return numeric && *numeric;
    });
}

}  // namespace ks
