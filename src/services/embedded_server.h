#pragma once
// The game server run inside the game: with the server setting at "embedded", a fresh install plays every
// mode with no set-up. It serves on a free loopback port from a background thread, keeps its players in
// the game's data folder, and the game talks to it over HTTP like to any other server.
#include <filesystem>
#include <memory>
#include <string>

namespace kestrune::server {
class GameServer;
}

namespace ks {

class EmbeddedServer {
  public:
    EmbeddedServer();
    ~EmbeddedServer();  // stops the server
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    /// Starts serving; false (and error() says why) when it cannot. `settingsFile` is the operator's
    /// settings record the server hands out (assets/server_settings.json).
    bool start(const std::filesystem::path& dataFolder, const std::filesystem::path& settingsFile);
    /// Finishes the requests in progress and closes the database. Safe to call twice.
    void stop();

    bool running() const { return server_ != nullptr; }
    /// "http://127.0.0.1:PORT" while running, else empty.
    std::string baseUrl() const;
    const std::string& error() const { return error_; }

    /// Where the embedded server keeps its players inside the data folder.
    static std::filesystem::path databaseFile(const std::filesystem::path& dataFolder);

  private:
    std::unique_ptr<kestrune::server::GameServer> server_;
    std::string error_;
};

}  // namespace ks
