#pragma once
// The game server: settings sync with accounts, matchmaking and run upload, level bundles, over HTTP(S).
// The game links this library to run it embedded on a loopback port; kestrune-server wraps it in a
// program. Usage: GameServer server(config); server.start(); server.waitUntilReady(); ... server.stop().

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "server/server_config.h"

namespace kestrune::server {

/// The server cannot start: bad settings, storage, key, TLS files or address. The text says which.
class ServerStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class GameServer {
  public:
    explicit GameServer(ServerConfig config);
    ~GameServer();  // stops the server if it still runs
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    /// Loads settings, storage and key, binds host:port and starts serving on a background thread.
    /// Throws ServerStartError. The port is bound when this returns.
    void start();
    /// Blocks until the server accepts connections; false if it failed or the time ran out.
    bool waitUntilReady(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Finishes the requests in progress, closes the listening socket and the storage. Safe to call twice.
    void stop();

    /// The bound port (the chosen one when the config asked for port 0); 0 before start().
    int port() const;
    /// "http://127.0.0.1:PORT" or "https://…", with IPv6 hosts in brackets.
    std::string baseUrl() const;
    bool usesTls() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune::server
