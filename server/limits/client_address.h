#pragma once
// Which address a request comes from. Behind a load balancer every connection comes from the balancer, so
// the player's address is the one the balancer wrote into X-Forwarded-For. That header is believed only
// when the connection comes from a proxy the operator named: anyone else could write any address there
// and dodge every limit, or get someone else limited.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::server {

/// An IPv4 or IPv6 address; IPv4 is held as its IPv4-mapped IPv6 form, so one comparison serves both.
struct IpAddress {
    std::array<std::uint8_t, 16> bytes{};
    bool isV4() const;
    /// "203.0.113.7" or the shortest IPv6 text ("2001:db8::1").
    std::string text() const;
    /// Reads an address alone ("203.0.113.7", "2001:db8::1") or as a forwarded hop may carry it, with a
    /// port or in brackets ("203.0.113.7:5123", "[2001:db8::1]:443"). Nothing for anything else.
    static std::optional<IpAddress> parse(std::string_view text);
};

class TrustedProxies {
  public:
    /// Addresses and CIDR blocks ("10.0.0.0/8", "2001:db8::/32", "127.0.0.1"). Throws
    /// std::invalid_argument naming the entry that is neither.
    explicit TrustedProxies(const std::vector<std::string>& entries = {});
    bool contains(const IpAddress& address) const;
    bool empty() const { return blocks_.empty(); }

  private:
    struct Block {
        IpAddress network;
        int prefixBits;  // of the 128 bits, IPv4 blocks counted from the mapped prefix
    };
    std::vector<Block> blocks_;
};

/// The client's address as text: the socket peer, unless the peer is a trusted proxy; then the rightmost
/// hop of X-Forwarded-For (all its header lines joined in order with commas) that is not a trusted proxy.
/// Hops left of that one were written by the client itself and are ignored; empty list elements are
/// skipped. A hop that is no address stops the walk at the last trusted one, which is then the client.
std::string clientAddress(std::string_view peer, std::string_view forwardedFor,
                          const TrustedProxies& proxies);

/// The key a client's requests are counted under: its IPv4 address, or for IPv6 its /64 network, since one
/// home or phone is given a whole /64 and could otherwise take a fresh address for every request.
std::string limitKeyOf(std::string_view address);

}  // namespace kestrune::server
