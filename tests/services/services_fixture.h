#pragma once
// The app services on a whole headless game: a real preference store in the game's private home, a game
// service the test controls, and servers on loopback ports the kernel picks (CTest runs cases side by side).
//   - GameServerOnLoopback: the real game server library with its own database.
//   - CaptureServer: a tiny server that records every form it gets and answers what the test scripts.
//   - SilentServer: accepts connections and never answers, as a server out of reach looks to a phone.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/data_controller.h"
#include "data/level_bundle.h"
#include "platform/device/device_facts.h"
#include "platform/engine/log.h"
#include "platform/gameservice/game_service.h"
#include "platform/net/http_client.h"
#include "platform/os/folders.h"
#include "platform/os/launch_notifications.h"
#include "platform/prefs/sqlite_preference_store.h"
#include "server/game_server.h"
#include "services/application_controller.h"
#include "services/game_server_address.h"
#include "services/synced_data.h"
#include "support/headless_game.h"
#include "support/loopback_server.h"
#include "support/mid_range_desktop.h"

namespace ks::services_testing {

/// A game service whose answers the test sets; sign-in answers at once.
class ScriptedGameService : public GameService {
  public:
    bool signedIn = false;
    bool acceptSignIn = true;
    int signInRequests = 0;
    std::string name = "Ayla Stone", id = "gs-7731", picture = "file:///pictures/ayla.png";

    void signIn(Done done) override {
        ++signInRequests;
        if (acceptSignIn) signedIn = true;
        if (done) done(acceptSignIn);
    }
    void signOut() override { signedIn = false; }
    bool isSignedIn() const override { return signedIn; }
    std::string playerName() const override { return signedIn ? name : std::string(); }
    std::string playerId() const override { return signedIn ? id : std::string(); }
    std::string playerPictureUrl() const override { return signedIn ? picture : std::string(); }
    void reportScore(const std::string&, int64_t, Done done = {}) override {
        if (done) done(true);
    }
    void unlockAchievement(const std::string&, Done done = {}) override {
        if (done) done(true);
    }
    std::vector<std::pair<std::string, double>> achievementReports;
    void reportAchievementProgress(const std::string& achievementId, double percent,
                                   Done done = {}) override {
        achievementReports.emplace_back(achievementId, percent);
        if (done) done(true);
    }
    void incrementEvent(const std::string&, int64_t = 1) override {}
};

/// Splits an x-www-form-urlencoded body into its fields, in order.
inline FormFields decodeForm(const std::string& body) {
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+')
                out.push_back(' ');
            else if (s[i] == '%' && i + 2 < s.size()) {
                out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else
                out.push_back(s[i]);
        }
        return out;
    };
    FormFields fields;
    size_t start = 0;
    while (start <= body.size() && !body.empty()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        size_t eq = pair.find('=');
        fields.emplace_back(decode(pair.substr(0, eq)),
                            eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return fields;
}

/// Records every post and answers from a script (status, body) by request number; the last entry repeats.
class CaptureServer {
  public:
    struct Answer {
        int status = 200;
        std::string body;
    };
    explicit CaptureServer(std::vector<Answer> answers, std::chrono::milliseconds delay = {})
        : answers_(std::move(answers)), delay_(delay) {
        http_.server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const int now = ++inFlight_;
            size_t index;
            {
                std::lock_guard lock(mutex_);
                if (now > maxInFlight_) maxInFlight_ = now;
                index = bodies_.size();
                bodies_.push_back(req.body);
                paths_.push_back(req.path);
            }
            // A slow answer, so two exchanges that overlapped would be seen side by side here.
            if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
            const Answer& a = answers_[std::min(index, answers_.size() - 1)];
            res.status = a.status;
            res.set_content(a.body, "application/json");
            --inFlight_;
        });
        http_.start();
    }
    std::string baseUrl() const { return http_.url(""); }
    std::vector<std::string> bodies() const {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    int maxInFlight() const {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }

  private:
    std::vector<Answer> answers_;
    std::chrono::milliseconds delay_;
    mutable std::mutex mutex_;
    std::vector<std::string> bodies_, paths_;
    std::atomic<int> inFlight_{0};
    int maxInFlight_ = 0;
    // Last, so it stops and joins its thread before the records its handler writes to are gone.
    testing_support::LoopbackServer<> http_;
};

/// A listening socket nobody accepts from: connections open, requests go out, no answer ever comes.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

/// The real game server with a database of its own in `folder`.
class GameServerOnLoopback {
  public:
    explicit GameServerOnLoopback(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        kestrune::server::ServerConfig config;
        config.host = "127.0.0.1";
        config.port = 0;
        config.database = "sqlite:" + (folder / "players.sqlite").string();
        config.settingsFile = (Folders::assets() / "server_settings.json").string();
        config.catalogueFile = (Folders::assets() / "catalogue.json").string();
        config.bootstrapDir = (Folders::assets() / "bootstrap_runs").string();
        config.bundleDir = LevelManifest::builtFolder().string();  // the streamed levels' bundles
        config.durableCommits = false;
        config.workerThreads = 4;
        server_ = std::make_unique<kestrune::server::GameServer>(config);
        server_->start();
        if (!server_->waitUntilReady()) throw std::runtime_error("test game server did not start");
    }
    std::string baseUrl() const { return server_->baseUrl(); }

  private:
    std::unique_ptr<kestrune::server::GameServer> server_;
};

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ApplicationController::resetClassState();
        game_ = std::make_unique<testing::HeadlessGame>();
        DeviceFacts facts = ks::testing_support::midRangeDesktop();
        facts.deviceUniqueId = "0d6f3c2a-5b1e-4e8a-9c7d-112233445566";
        setDeviceFacts(facts);
        setPreferences(std::make_unique<SqlitePreferenceStore>(game_->home() / "data"));
        DataController::resetInstance();
        auto service = std::make_unique<ScriptedGameService>();
        gameService_ = service.get();
        setGameService(std::move(service));
        setLaunchNotifications({});
        GameServerAddress::setBaseUrl("");
        // Requests to a silent server must give up soon, or the test process waits for them at exit.
        HttpSettings http = HttpClient::shared().settings();
        http.connectTimeoutSeconds = 2;
        http.readTimeoutSeconds = 2;
        HttpClient::shared().setSettings(http);
        Log::setEcho(false);
        Log::startCapture();
    }
    void TearDown() override {
        game_.reset();
        ApplicationController::resetClassState();
        SyncedData::setLive(nullptr);
        GameServerAddress::setBaseUrl("");
        setLaunchNotifications({});
        DataController::resetInstance();
        DataController::setCatalogue(nullptr);
        setGameService(nullptr);
        setPreferences(nullptr);
        Log::stopCapture();
        Log::setEcho(true);
    }

    ApplicationController& createServices() {
        return GameObject::create("ApplicationController").addComponent<ApplicationController>();
    }

    /// Steps frames until `condition` holds, giving the HTTP workers a moment between frames; bounded, so a
    /// reply that never comes fails the test instead of hanging it.
    bool pumpUntil(const std::function<bool()>& condition, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            game_->step();
        }
        return condition();
    }

    /// Index of the first captured log line containing `fragment`, or -1.
    static int logLine(const std::string& fragment) {
        std::vector<std::string> lines = Log::captured();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(fragment) != std::string::npos) return static_cast<int>(i);
        return -1;
    }

    DataController& profile() { return DataController::instance(); }
    PreferenceStore& store() { return preferences(); }

    std::unique_ptr<testing::HeadlessGame> game_;
    ScriptedGameService* gameService_ = nullptr;
};

}  // namespace ks::services_testing
