/*
 * Runs a game server inside the process and owns it through one pointer, which is set only after
 * the server reports that it is ready. Starting first stops an earlier server, then creates the
 * database folder, fills in a configuration and launches. A failure leaves the pointer null and
 * the reason in the error text. Stopping, which the destructor also does, clears the pointer, and
 * the address is empty from then on.
 */
#include "services/embedded_server.h"

#include "data/level_bundle.h"
#include "platform/engine/log.h"
#include "server/game_server.h"

namespace ks {

EmbeddedServer::EmbeddedServer() = default;

EmbeddedServer::~EmbeddedServer() { stop(); }

std::filesystem::path EmbeddedServer::databaseFile(const std::filesystem::path& dataFolder) {
    return dataFolder / "server" / "players.sqlite";
}

bool EmbeddedServer::start(const std::filesystem::path& dataFolder,
                           const std::filesystem::path& settingsFile) {
    stop();
    error_.clear();
    const std::filesystem::path db = databaseFile(dataFolder);
    std::error_code ec;
    std::filesystem::create_directories(db.parent_path(), ec);
    if (ec) {
        error_ = "cannot create " + db.parent_path().string() + ": " + ec.message();
        Log::error("embedded game server: " + error_);
        return false;
    }
    kestrune::server::ServerConfig config;
    config.host = "127.0.0.1";  // never reachable from another machine
    // Port 0 lets the system pick a free port, so the address must be read from baseUrl() after
    // each start.
    config.port = 0;
    config.database = "sqlite:" + db.string();
    config.settingsFile = settingsFile.string();
    // Found beside the settings file: assets/server_settings.json leads to assets/catalogue.json.
    config.catalogueFile = (settingsFile.parent_path() / "catalogue.json").string();
    config.bootstrapDir = (settingsFile.parent_path() / "bootstrap_runs").string();
    // The streamed levels' bundles, as the build wrote them beside the manifest the game reads.
    config.bundleDir = LevelManifest::builtFolder().string();
    // One player per install: a handful of threads is plenty, and the game's own log stays readable.
    config.workerThreads = 4;
    config.accessLog = nullptr;
    try {
        // Held locally until it is ready, so an early return or an exception destroys it and
        // server_ stays null.
        auto server = std::make_unique<kestrune::server::GameServer>(std::move(config));
        server->start();
        if (!server->waitUntilReady()) {
            error_ = "did not start accepting connections";
            Log::error("embedded game server: " + error_);
            return false;
        }
        server_ = std::move(server);
    } catch (const std::exception& e) {
        error_ = e.what();
        Log::error("embedded game server: " + error_);
        return false;
    }
    Log::info("embedded game server at " + server_->baseUrl());
    return true;
}

void EmbeddedServer::stop() {
    if (!server_) return;
    server_->stop();
    server_.reset();
}

std::string EmbeddedServer::baseUrl() const { return server_ ? server_->baseUrl() : std::string(); }

}  // namespace ks
