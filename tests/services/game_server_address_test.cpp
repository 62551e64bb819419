// Which server settings the game accepts: the pass travels in the sync form, so it never goes out in the
// clear to another machine.
#include "services/game_server_address.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

// Checks the address rules as pure string work, without a server or a running game. One test
// covers which settings are accepted, the other how a request address is built from the base.
TEST(GameServerAddressTest, OnlyEmbeddedHttpsOrLoopbackHttpAddressesAreAccepted) {
    struct Case {
        const char* setting;
        bool accepted;
    };
    // Accepted https rows may carry a port and a bare final slash, but a path, a query or a user
    // name makes the same host unacceptable.
    const Case cases[] = {
        {"embedded", true},
        {"https://play.example.net", true},
        {"https://play.example.net:8443/", true},
        {"http://127.0.0.1:8750", true},
        {"http://[::1]:8750", true},
        {"http://localhost:8750", true},
        {"http://play.example.net", false},
        {"http://192.168.1.20:8750", false},
        {"https://play.example.net/cmd", false},
        {"https://play.example.net/?x=1", false},
        {"ftp://play.example.net", false},
        {"https://user:pw@play.example.net", false},
        {"play.example.net", false},
        {"", false},
    };
    // check() returns the complaint as text, so an empty string means accepted.
    for (const Case& c : cases)
        EXPECT_EQ(GameServerAddress::check(c.setting).empty(), c.accepted) << c.setting;
}

TEST(GameServerAddressTest, RequestAddressesJoinTheBaseAndThePath) {
    // Base and path both bring a slash here, and the result must hold just one.
    GameServerAddress::setBaseUrl("https://play.example.net/");
    EXPECT_EQ(GameServerAddress::urlFor("/cmd/sync_v3"), "https://play.example.net/cmd/sync_v3");
    GameServerAddress::setBaseUrl("");
    EXPECT_EQ(GameServerAddress::urlFor("/cmd/sync_v3"), "") << "no server: no address to send to";
}

}  // namespace
}  // namespace ks
