// Which address a request is counted under: the peer, or what the operator's own proxies forwarded.
#include "server/limits/client_address.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrune::server {
namespace {

// Checks how the address a request is counted under is worked out. clientAddress() starts from the
// peer and, while the address it holds is a listed proxy, moves through X-Forwarded-For from right
// to left; the first address not on the list is the client. limitKeyOf() then turns an address
// into the key for counting, which joins IPv6 neighbours.
TEST(ClientAddressTest, ForwardedForIsBelievedOnlyFromTrustedProxiesAndOnlyRightOfThem) {
    const TrustedProxies proxies({"10.0.0.0/8", "192.0.2.1", "2001:db8:1::/48"});
    struct Case {
        const char* peer;
        const char* forwardedFor;
        const char* client;
        const char* why;
    } cases[] = {
        {"203.0.113.7", "", "203.0.113.7", "no proxy in between"},
        {"203.0.113.7", "198.51.100.1", "203.0.113.7", "an untrusted peer cannot name another address"},
        {"10.1.2.3", "198.51.100.9", "198.51.100.9", "the balancer names the player"},
        {"10.1.2.3", "1.1.1.1, 198.51.100.9", "198.51.100.9", "the player wrote 1.1.1.1 itself"},
        {"10.1.2.3", "1.1.1.1, 198.51.100.9, 192.0.2.1", "198.51.100.9", "two of our proxies in a row"},
        {"10.1.2.3", "198.51.100.9:51234", "198.51.100.9", "a hop with its port"},
        {"10.1.2.3", "[2001:db8:9::5]:443", "2001:db8:9::5", "an IPv6 hop in brackets"},
        {"2001:db8:1::7", "2001:db8:9::5", "2001:db8:9::5", "an IPv6 balancer"},
        {"::ffff:10.1.2.3", "198.51.100.9", "198.51.100.9", "an IPv4 balancer seen on an IPv6 socket"},
        {"10.1.2.3", "", "10.1.2.3", "a trusted peer that forwards nothing is the client"},
        {"10.1.2.3", "10.9.9.9", "10.9.9.9", "every hop ours: the leftmost is the client"},
        {"10.1.2.3", "198.51.100.9, unknown", "10.1.2.3", "a hop that is no address stops at our proxy"},
        {"10.1.2.3", "198.51.100.9, 192.0.2.1, ,", "198.51.100.9", "empty list elements are skipped"},
        {"10.1.2.3", "198.51.100.9:99999", "10.1.2.3", "a port out of range makes no address"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clientAddress(c.peer, c.forwardedFor, proxies), c.client)
            << c.why << " (peer " << c.peer << ", X-Forwarded-For \"" << c.forwardedFor << "\")";
}

// A default-constructed list holds nobody, not even loopback, so the header is ignored.
TEST(ClientAddressTest, WithoutTrustedProxiesThePeerIsAlwaysTheClient) {
    const TrustedProxies none;
    EXPECT_EQ(clientAddress("127.0.0.1", "198.51.100.9", none), "127.0.0.1");
    EXPECT_EQ(clientAddress("::1", "198.51.100.9", none), "::1");
}

TEST(ClientAddressTest, ProxyListsAcceptAddressesAndBlocksAndNameTheBadEntry) {
    const TrustedProxies proxies({" 172.16.0.0/12 ", "::1", "0.0.0.0/0"});
    EXPECT_TRUE(proxies.contains(*IpAddress::parse("8.8.8.8"))) << "0.0.0.0/0 holds every IPv4 address";
    EXPECT_FALSE(proxies.contains(*IpAddress::parse("::2"))) << "0.0.0.0/0 must not hold IPv6 addresses";
    EXPECT_TRUE(proxies.contains(*IpAddress::parse("::1")));
    const TrustedProxies narrow({"172.16.0.0/12"});
    EXPECT_TRUE(narrow.contains(*IpAddress::parse("172.31.255.255")));
    EXPECT_FALSE(narrow.contains(*IpAddress::parse("172.32.0.0")));

    for (const char* bad :
         {"10.0.0.0/33", "2001:db8::/129", "10.0.0.0/", "10.0.0.0/-1", "balancer.local", "10.0.0.0/8x", ""}) {
        try {
            TrustedProxies refused({bad});
            ADD_FAILURE() << "accepted the trusted proxy \"" << bad << "\"";
        } catch (const std::invalid_argument& e) {
            // The entry is searched for with its quotes, so that even the empty entry has
            // something to match.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + bad + "\""), std::string::npos)
                << e.what();
        }
    }
}

// The first four groups of an IPv6 address make up its /64: 2001:db8:1:2 is shared by the equal
// pair, while 1:2 and 1:3 differ in the fourth group. An IPv4-mapped address gets the same key as
// its plain IPv4 form.
TEST(ClientAddressTest, IPv6ClientsAreCountedByTheirSlash64) {
    EXPECT_EQ(limitKeyOf("203.0.113.7"), "203.0.113.7");
    EXPECT_EQ(limitKeyOf("::ffff:203.0.113.7"), "203.0.113.7");
    EXPECT_EQ(limitKeyOf("2001:db8:1:2:aaaa::1"), limitKeyOf("2001:db8:1:2:ffff:ffff:ffff:ffff"))
        << "one home's /64 must count as one client";
    EXPECT_NE(limitKeyOf("2001:db8:1:2::1"), limitKeyOf("2001:db8:1:3::1"));
}

}  // namespace
}  // namespace kestrune::server
