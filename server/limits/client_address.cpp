/*
 * Turns address text into one 16-byte form and decides from it who a request is counted against.
 * clientAddress parses the socket peer and, when TrustedProxies holds it, walks the forwarded
 * list; limitKeyOf reduces an address to its counting key. Both go through IpAddress::parse, which
 * strips ports and brackets before parseBare hands the rest to inet_pton. The only lasting state
 * is the block list, filled once by the TrustedProxies constructor.
 */
#include "server/limits/client_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace kestrune::server {
namespace {

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr int kMappedPrefixBits = 96;
// Must stay a multiple of 8, since limitKeyOf clears whole bytes. The "/64" that limitKeyOf
// appends is written out separately and has to change with it.
constexpr int kIpv6LimitPrefixBits = 64;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool isPort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && end == digits.data() + digits.size() && value <= 65535;
}

// inet_pton needs a terminated string; addresses are short, so a fixed buffer keeps this allocation-free.
std::optional<IpAddress> parseBare(std::string_view text) {
    char buffer[INET6_ADDRSTRLEN + 1];
    // The text must leave one byte of the buffer for the terminator written below.
    if (text.empty() || text.size() >= sizeof buffer) return std::nullopt;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    IpAddress address;
    in_addr v4{};
    if (inet_pton(AF_INET, buffer, &v4) == 1) {
        // inet_pton writes network byte order, so the four bytes are copied as they stand and byte
        // 12 is the first number of the dotted text.
        std::memcpy(address.bytes.data(), kMappedPrefix, sizeof kMappedPrefix);
        std::memcpy(address.bytes.data() + 12, &v4, 4);
        return address;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, buffer, &v6) == 1) {
        std::memcpy(address.bytes.data(), &v6, 16);
        return address;
    }
    return std::nullopt;
}

bool samePrefix(const IpAddress& a, const IpAddress& b, int bits) {
    int whole = bits / 8;
    if (std::memcmp(a.bytes.data(), b.bytes.data(), static_cast<std::size_t>(whole)) != 0) return false;
    int rest = bits % 8;
    if (rest == 0) return true;
    auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
    return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

}  // namespace

bool IpAddress::isV4() const { return std::memcmp(bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0; }

std::string IpAddress::text() const {
    char buffer[INET6_ADDRSTRLEN];
    if (isV4()) {
        inet_ntop(AF_INET, bytes.data() + 12, buffer, sizeof buffer);
    } else {
        inet_ntop(AF_INET6, bytes.data(), buffer, sizeof buffer);
    }
    return buffer;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view after = text.substr(close + 1);
        // After the closing bracket there may be nothing or a colon and a valid port; other
        // trailing text makes the whole hop unreadable.
        if (!after.empty() && (after.front() != ':' || !isPort(after.substr(1)))) return std::nullopt;
        std::string_view inner = text.substr(1, close - 1);
        if (inner.find(':') == std::string_view::npos) return std::nullopt;  // brackets hold IPv6 only
        return parseBare(inner);
    }
    // One colon is IPv4 with a port; more are IPv6 without brackets, which cannot carry one.
    std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        if (!isPort(text.substr(colon + 1))) return std::nullopt;
        auto address = parseBare(text.substr(0, colon));
        if (address && !address->isV4()) return std::nullopt;
        return address;
    }
    return parseBare(text);
}

TrustedProxies::TrustedProxies(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        std::string_view text = trimmed(entry);
        std::string_view address = text;
        std::optional<unsigned> bits;
        bool readable = true;
        if (std::size_t slash = text.find('/'); slash != std::string_view::npos) {
            address = text.substr(0, slash);
            std::string_view digits = text.substr(slash + 1);
            unsigned value = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            readable = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
            bits = value;
        }
        // parseBare rather than parse, so an entry with a port or brackets is refused.
        std::optional<IpAddress> network = parseBare(address);
        const unsigned maxBits = network && network->isV4() ? 32 : 128;
        if (!network || !readable || bits.value_or(0) > maxBits)
            throw std::invalid_argument("\"" + entry + "\" is not an address or an address/prefix block");
        const int prefix = static_cast<int>(bits.value_or(maxBits));
        blocks_.push_back({*network, network->isV4() ? kMappedPrefixBits + prefix : prefix});
    }
}

bool TrustedProxies::contains(const IpAddress& address) const {
    for (const Block& block : blocks_)
        if (samePrefix(address, block.network, block.prefixBits)) return true;
    return false;
}

std::string clientAddress(std::string_view peer, std::string_view forwardedFor,
                          const TrustedProxies& proxies) {
    std::optional<IpAddress> current = IpAddress::parse(peer);
    // A peer that cannot be parsed is returned unchanged, and the header is not consulted.
    if (!current) return std::string(peer);
    if (!proxies.contains(*current)) return current->text();
    // Each proxy appends the address it was reached from, so the walk goes right to left, through our own
    // proxies, to the first hop that is not one of them.
    std::string_view rest = forwardedFor;
    while (!rest.empty()) {
        std::size_t comma = rest.rfind(',');
        std::string_view hop = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        if (trimmed(hop).empty()) continue;  // HTTP lists may hold empty elements, e.g. from an empty line
        std::optional<IpAddress> address = IpAddress::parse(hop);
        if (!address) break;
        current = address;
        if (!proxies.contains(*current)) break;
    }
    return current->text();
}

// A key passed in again comes back unchanged, since text with "/64" does not parse. 2001:db8::1
// becomes "2001:db8::/64".
std::string limitKeyOf(std::string_view address) {
    std::optional<IpAddress> parsed = IpAddress::parse(address);
    if (!parsed) return std::string(address);
    if (parsed->isV4()) return parsed->text();
    IpAddress network = *parsed;
    std::memset(network.bytes.data() + kIpv6LimitPrefixBits / 8, 0, 16 - kIpv6LimitPrefixBits / 8);
    return network.text() + "/64";
}

}  // namespace kestrune::server
