#pragma once
// A real game server on a free loopback port with its own temporary database, and the forms the game
// posts to it. Ports come from the kernel (port 0), folders from mkdtemp, so test processes that CTest
// runs side by side never share either.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "server/game_server.h"
#include "server/storage/storage.h"
#include "support/temp_folder.h"
#include "support/url_encode.h"

namespace kestrune::server::testing {

/// A player as the storage tests keep them: one owned car, English, game version 72.
inline PlayerProfile profileNamed(const std::string& name) {
    PlayerProfile p;
    p.uuid = "device-" + name;
    p.os = "android";
    p.name = name;
    p.coins = 100;
    p.cars = {"golf_r4"};
    p.language = "en";
    p.version = 72;
    return p;
}

/// Fields in the order the game sends them; names may repeat ("cars[]").
using Fields = std::vector<std::pair<std::string, std::string>>;

using ks::testing_support::urlEncode;

inline std::string encodeForm(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body.push_back('&');
        body += urlEncode(name) + "=" + urlEncode(value);
    }
    return body;
}

/// The sync form of a freshly installed game (user 0, empty pass) that owns two cars.
inline Fields syncForm(long long userId = 0, const std::string& pass = "") {
    return {{"user_id", std::to_string(userId)},
            {"pass", pass},
            {"uuid", "5f0c6a2e-7d4b-4c1e-9a8f-2b3c4d5e6f70"},
            {"os", "android"},
            {"sync_type", "ALL"},
            {"name", "Player48213"},
            {"wins", "3"},
            {"token", "fcm:APA91bH-x_y"},
            {"launchcount", "7"},
            {"coins", "12500"},
            {"offer_app_completed", "com.example.one:com.example.two"},
            {"tickets", "4"},
            {"cars[]", "golf_r4"},
            {"cars[]", "pickup_v8"},
            {"minigame_spin_count", "2"},
            {"advertising_id", ""},
            {"referrer", "utm_source=friend&utm_medium=share"},
            {"language", "en"},
            {"version", "72"},
            {"quality", "1"}};
}

/// Replaces (or, with an empty value and erase, removes) every field of that name.
inline Fields withField(Fields fields, const std::string& name, const std::string& value) {
    bool found = false;
    for (auto& [n, v] : fields)
        if (n == name) {
            v = value;
            found = true;
        }
    if (!found) fields.emplace_back(name, value);
    return fields;
}

inline Fields withoutField(Fields fields, const std::string& name) {
    std::erase_if(fields, [&](const auto& f) { return f.first == name; });
    return fields;
}

inline const char* kCarJson =
    R"({"CarModel":"golf_r4","ColorID":2,"DecalID":0,"TireID":1,"MaxSpeed":210.5,"Braking":40,"Handling":55.25,"Acceleration":61,"Nitro":30})";

/// The server's own folder; the game's KESTRUNE_HOME is left alone.
class TempDir : public ks::testing_support::TempFolder {
  public:
    TempDir() : TempFolder(false, "kestrune-server-") {}
};

class ServerTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::mutex logMutex;
    std::condition_variable logGrew;
    std::vector<std::string> logLines;

    /// Waits until some log line holds `text`. A request's access line is written once its answer has
    /// gone out, so on a busy machine it can come well after the client has read the answer; false when
    /// no such line came within `patience`.
    bool waitForLogLine(const std::string& text, std::chrono::seconds patience = std::chrono::seconds(30)) {
        std::unique_lock lock(logMutex);
        return logGrew.wait_for(lock, patience, [&] {
            return std::any_of(logLines.begin(), logLines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        });
    }

    std::string databasePath() const { return (dir.path() / "players.sqlite").string(); }

    ServerConfig config() {
        ServerConfig c;
        c.host = "127.0.0.1";
        c.port = 0;
        c.database = "sqlite:" + databasePath();
        c.settingsFile = KESTRUNE_SERVER_SETTINGS;
        c.catalogueFile = KESTRUNE_SERVER_CATALOGUE;
        c.countryCode = "TR";
        c.workerThreads = 16;
        c.accessLog = [this](const std::string& line) {
            {
                std::lock_guard lock(logMutex);
                logLines.push_back(line);
            }
            logGrew.notify_all();
        };
        return c;
    }

    std::unique_ptr<GameServer> server;

    void startServer(ServerConfig c) {
        server = std::make_unique<GameServer>(std::move(c));
        server->start();
        ASSERT_TRUE(server->waitUntilReady()) << "the server never accepted connections";
    }
    void startServer() { startServer(config()); }
    void stopServer() { server.reset(); }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", server->port());
        c.set_connection_timeout(5);
        c.set_read_timeout(10);
        return c;
    }

    httplib::Result post(const std::string& path, const Fields& fields) {
        auto c = client();
        return c.Post(path.c_str(), encodeForm(fields), "application/x-www-form-urlencoded");
    }

    /// A sync that must succeed; returns its reply.
    nlohmann::json sync(const Fields& fields) {
        auto res = post("/cmd/sync_v3", fields);
        if (!res) throw std::runtime_error("sync: no answer");
        if (res->status != 200)
            throw std::runtime_error("sync answered " + std::to_string(res->status) + ": " + res->body);
        return nlohmann::json::parse(res->body);
    }

    /// A new player: id and pass as the first sync issues them.
    std::pair<long long, std::string> newPlayer() {
        auto reply = sync(syncForm());
        return {reply.at("userID").get<long long>(), reply.at("pass").get<std::string>()};
    }
};

}  // namespace kestrune::server::testing
