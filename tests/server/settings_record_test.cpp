// The operator's settings file: what a good one turns into, and how a bad one stops the server.
#include "server/settings_record.h"

#include "raw_http.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Checks how the operator's JSON becomes the record for the game, and that a fault in it is
// reported with its place. The tests take the shipped settings as a good base and damage a copy,
// then either hand the text to the parser or write it to a file that a starting server reads. The
// later tests cover the start itself: which addresses may serve plain HTTP, what TLS needs, and
// how start and stop behave. A server there is built, started and waited for before it is asked
// anything, and a refused start shows as an exception from start().
nlohmann::ordered_json shippedSettings() {
    std::ifstream file(KESTRUNE_SERVER_SETTINGS);
    return nlohmann::ordered_json::parse(file);
}

TEST(SettingsRecordTest, RecordFieldsComeInTheGameOrderWithTheCountryFilledIn) {
    auto record = SettingsRecord::fromJson(shippedSettings().dump(), "DE", "shipped").record();
    std::vector<std::string> keys;
    // Iteration follows the stored order, so comparing the lists checks order as well as presence.
    // A JSON type that sorts its keys would put countryCode first and fail.
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"gameTypes", "freeOffers", "multiplayerEnabled", "newVersion",
                                              "multiplayerCarLimit", "rematchMaxDiff", "rematchPercent",
                                              "freeCoinsForMultiplayer", "countryCode", "countryName",
                                              "versionCode"}));
    EXPECT_EQ(record["countryCode"], "DE");
    // The name is looked up in the settings' countryNames by the code passed in. That table itself
    // is not among the record's keys above.
    EXPECT_EQ(record["countryName"], "Germany");
    std::vector<std::string> roomKeys;
    for (auto it = record["gameTypes"][0].begin(); it != record["gameTypes"][0].end(); ++it)
        roomKeys.push_back(it.key());
    EXPECT_EQ(roomKeys, (std::vector<std::string>{"RoomID", "Name", "Level", "TargetPoint", "TargetDistance",
                                                  "Bet", "Color", "Online"}));
}

TEST(SettingsRecordTest, BadFieldsAreNamedInTheError) {
    using Json = nlohmann::ordered_json;
    // One fault per case: spoil damages a fresh copy of the settings, and named is the text the
    // error must contain.
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
        const char* named;
    };
    // Several values lie just past a limit: a colour channel ends at 255, a percentage at 100. A
    // bet of 2000000000 still fits a signed 32-bit number, whose maximum is 2147483647, but two
    // such stakes make 4000000000, which does not. For a repeated id the later room, index 3, is
    // blamed, not the first one that used it.
    const Case cases[] = {
        {"no versionCode", [](Json& j) { j.erase("versionCode"); }, "versionCode: missing"},
        {"versionCode 0", [](Json& j) { j["versionCode"] = 0; }, "versionCode: must be between"},
        {"versionCode as text", [](Json& j) { j["versionCode"] = "72"; },
         "versionCode: must be a whole number"},
        {"misspelt field", [](Json& j) { j["multiplayerEnabeld"] = true; },
         "multiplayerEnabeld: unknown field"},
        {"flag as number", [](Json& j) { j["multiplayerEnabled"] = 1; },
         "multiplayerEnabled: must be true or false"},
        {"rematch chance over 100", [](Json& j) { j["rematchPercent"] = 150; },
         "rematchPercent: must be between"},
        {"rooms not a list", [](Json& j) { j["gameTypes"] = Json::object(); }, "gameTypes: must be a list"},
        {"unknown level", [](Json& j) { j["gameTypes"][2]["Level"] = "moon"; }, "gameTypes[2].Level"},
        {"room without a target",
         [](Json& j) {
             // Both targets have to be cleared, since a room with either one is accepted.
             j["gameTypes"][1]["TargetPoint"] = 0;
             j["gameTypes"][1]["TargetDistance"] = 0;
         },
         "gameTypes[1]: needs TargetPoint or TargetDistance"},
        {"repeated room id", [](Json& j) { j["gameTypes"][3]["RoomID"] = j["gameTypes"][0]["RoomID"]; },
         "gameTypes[3].RoomID"},
        {"colour channel of 256", [](Json& j) { j["gameTypes"][0]["Color"]["g"] = 256; },
         "gameTypes[0].Color.g"},
        {"colour without alpha", [](Json& j) { j["gameTypes"][0]["Color"].erase("a"); },
         "gameTypes[0].Color.a: missing"},
        {"negative bet", [](Json& j) { j["gameTypes"][4]["Bet"] = -5; }, "gameTypes[4].Bet"},
        {"bet whose pot overflows", [](Json& j) { j["gameTypes"][4]["Bet"] = 2000000000; },
         "gameTypes[4].Bet"},
        {"empty room name", [](Json& j) { j["gameTypes"][0]["Name"] = ""; },
         "gameTypes[0].Name: must not be empty"},
        {"unknown offer type", [](Json& j) { j["freeOffers"][0]["offerType"] = 9; },
         "freeOffers[0].offerType"},
        {"offer without coins", [](Json& j) { j["freeOffers"][1].erase("coins"); },
         "freeOffers[1].coins: missing"},
        {"bad country code", [](Json& j) { j["countryNames"]["usa"] = "United States"; }, "countryNames.usa"},
        {"server country not named", [](Json& j) { j["countryNames"].erase("TR"); },
         "no name for the server's country"},
    };
    for (const auto& c : cases) {
        // Parsed anew for each case, so the faults do not add up and the error can come from this
        // case alone.
        Json settings = shippedSettings();
        c.spoil(settings);
        try {
            // TR is the server's country because the last case removes that name from the table.
            // The third argument is just a label for messages; no such file is opened.
            SettingsRecord::fromJson(settings.dump(), "TR", "ops/settings.json");
            // Reached when nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SettingsError& e) {
            std::string message = e.what();
            // Searching backwards from position 0 can match only there, which makes this a test
            // for how the message begins.
            EXPECT_EQ(message.rfind("ops/settings.json: ", 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find(c.named), std::string::npos) << c.what << ": " << message;
        }
    }
}

TEST(SettingsRecordTest, UnreadableOrBrokenFilesAreNamed) {
    TempDir dir;
    std::string broken = (dir.path() / "broken.json").string();
    // The object breaks off after a comma, so parsing fails. The second path is never created, so
    // there reading fails.
    std::ofstream(broken) << "{\"versionCode\": 72,";
    std::string missing = (dir.path() / "absent.json").string();
    for (const auto& path : {broken, missing}) {
        try {
            SettingsRecord::load(path, "US");
            ADD_FAILURE() << path << " accepted";
        } catch (const SettingsError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
        }
    }
}

class ServerStartTest : public ServerTest {};

TEST_F(ServerStartTest, ABadSettingsFileStopsTheStartNamingFileAndField) {
    auto settings = shippedSettings();
    settings["gameTypes"][0]["Level"] = "mars";
    std::string path = (dir.path() / "settings.json").string();
    std::ofstream(path) << settings.dump();
    auto c = config();
    c.settingsFile = path;
    // Built outside the try block: the settings fault has to come from start(), and an exception
    // from the constructor would fail the test.
    GameServer s(c);
    try {
        s.start();
        FAIL() << "started with a room on an unknown level";
    } catch (const ServerStartError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("gameTypes[0].Level"), std::string::npos) << message;
    }
}

TEST_F(ServerStartTest, PlainHttpIsRefusedOnANonLoopbackAddress) {
    // Two wildcard addresses, a numeric address and a host name. A wildcard includes the loopback
    // but also accepts connections from other machines, so it counts as not loopback.
    for (const char* host : {"0.0.0.0", "::", "192.0.2.10", "example.com"}) {
        auto c = config();
        c.host = host;
        GameServer s(c);
        try {
            s.start();
            ADD_FAILURE() << "served plain HTTP on " << host;
        } catch (const ServerStartError& e) {
            // The message must tell the operator the way out, which is to supply a certificate.
            EXPECT_NE(std::string(e.what()).find("--tls-cert"), std::string::npos) << e.what();
        }
    }
}

TEST_F(ServerStartTest, LocalhostServesPlainHttpWhenItResolvesToLoopbackOnly) {
    auto c = config();
    c.host = "localhost";
    GameServer s(c);
    s.start();
    ASSERT_TRUE(s.waitUntilReady());
    httplib::Client cl("localhost", s.port());
    auto res = cl.Get("/hello");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(ServerStartTest, IPv6LoopbackServesToo) {
    auto c = config();
    c.host = "::1";
    GameServer s(c);
    try {
        s.start();
    } catch (const ServerStartError& e) {
        // A machine without IPv6 cannot bind ::1, so a failed start skips the test and shows the
        // reason.
        GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
    }
    ASSERT_TRUE(s.waitUntilReady());
    // The brackets keep the address apart from the port; without them the colons of ::1 would run
    // into the one before the port number.
    EXPECT_EQ(s.baseUrl(), "http://[::1]:" + std::to_string(s.port()));
    httplib::Client cl("::1", s.port());
    auto res = cl.Get("/hello");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(ServerStartTest, HttpsServesWithTheGivenCertificate) {
    std::string cert = (dir.path() / "cert.pem").string(), key = (dir.path() / "key.pem").string();
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate here";
    auto c = config();
    c.tlsCert = cert;
    c.tlsKey = key;
    startServer(c);
    EXPECT_TRUE(server->usesTls());
    httplib::SSLClient tls("127.0.0.1", server->port());
    // A self-signed certificate is its own issuer, so giving it as the CA file lets verification
    // succeed for this server.
    tls.set_ca_cert_path(cert.c_str());
    tls.enable_server_certificate_verification(true);
    auto res = tls.Post("/cmd/sync_v3", encodeForm(syncForm()), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(nlohmann::json::parse(res->body).contains("pass"));

    // Plain HTTP to the HTTPS port gets no sync answer.
    auto plain = client();
    auto clear = plain.Post("/cmd/sync_v3", encodeForm(syncForm()), "application/x-www-form-urlencoded");
    // Either outcome will do: the connection may break with no reply, or an error status may come
    // back.
    EXPECT_TRUE(!clear || clear->status != 200);
}

TEST_F(ServerStartTest, HalfATlsSetupIsRefused) {
    auto c = config();
    // First a certificate without its key, then both paths set but naming files that do not exist.
    // The two mistakes must end in the same exception type, not in a server that falls back to
    // plain HTTP.
    c.tlsCert = (dir.path() / "cert.pem").string();
    GameServer s(c);
    EXPECT_THROW(s.start(), ServerStartError);
    auto d = config();
    d.tlsCert = (dir.path() / "missing-cert.pem").string();
    d.tlsKey = (dir.path() / "missing-key.pem").string();
    GameServer t(d);
    EXPECT_THROW(t.start(), ServerStartError);
}

TEST_F(ServerStartTest, StopRightAfterStartClosesThePortAndStopTwiceIsHarmless) {
    // A stop that races the start of the accept loop must still stop it.
    for (int i = 0; i < 5; ++i) {
        GameServer s(config());
        s.start();
        // Read while the server is running, because it is needed after the stop to probe the same
        // port.
        int port = s.port();
        s.stop();
        s.stop();
        // A status of -1 stands for no answer at all, so any HTTP status here means that something
        // still accepts connections.
        EXPECT_EQ(rawRequest(port, get("/hello")).status, -1) << "the port still answers after stop()";
    }
    // A server that was never started has no accept loop to end: stop() must return, and the wait
    // must give up after its 10 ms instead of blocking.
    GameServer unused(config());
    unused.stop();
    EXPECT_FALSE(unused.waitUntilReady(std::chrono::milliseconds(10)));
}

}  // namespace
}  // namespace kestrune::server::testing
