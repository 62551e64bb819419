#pragma once
// What an operator (or the game, when it runs the server embedded) chooses about one server instance.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrune::server {

struct ServerConfig {
    /// Address to bind; plain HTTP is only allowed on loopback addresses.
    std::string host = "127.0.0.1";
    /// 0 picks a free port; GameServer::port() tells which one.
    int port = 8750;
    /// Storage location, "sqlite:PATH" (a bare path means SQLite too).
    std::string database = "sqlite:kestrune-server.db";
    /// The operator's settings record (rooms, offers, tuning) as JSON.
    std::string settingsFile;
    /// Country reported to every player (two upper-case letters, named in the settings file).
    std::string countryCode = "US";
    /// Both set: serve HTTPS with this certificate chain and private key (PEM files).
    std::string tlsCert;
    std::string tlsKey;
    /// The key of the pass hashes: hex text (64 digits) in serverKey, else the file serverKeyFile, else a
    /// 0600 file beside the database, created on first start.
    std::string serverKey;
    std::string serverKeyFile;
    /// Folder of downloadable level bundles; empty serves none.
    std::string bundleDir;
    /// Request bodies above this are refused with 413. Run uploads are the largest forms: a slow 12 km race
    /// with crashes is well over 64 KiB, and a refused upload is a run lost.
    std::size_t maxBodyBytes = 1024 * 1024;
    /// A request's header block (request line included) and its number of headers; more is refused
    /// with 431. The game sends a handful of short headers.
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxHeaderCount = 100;
    /// A whole request must arrive within this of its first byte (else 408): a client trickling bytes
    /// cannot hold a connection for long. A 1 MiB run upload at 64 KiB/s still fits.
    std::chrono::milliseconds requestDeadline{30000};
    /// A keep-alive connection may wait this long for its next request.
    std::chrono::milliseconds idleTimeout{120000};
    /// Request threads: they run the routes and the reading and writing of every connection. An idle
    /// connection holds none.
    int workerThreads = 64;
    /// The operator's token for /metrics from other machines ("Authorization: Bearer TOKEN"); empty
    /// serves the metrics to this machine only.
    std::string metricsToken;
    /// Sync a new player to disk before answering (an issued id must never be handed out twice, even
    /// after a power loss). Off only for throwaway databases.
    bool durableCommits = true;
    /// The game's car catalogue: uploaded runs may not claim more than its fully upgraded stats.
    std::string catalogueFile;
    /// Folder of bootstrap runs (run files of the game), served from the reserved bot account in rooms
    /// where no other player has a run yet; empty serves none.
    std::string bootstrapDir;
    /// Newest servable runs kept per room and game version; older ones are deleted.
    std::int64_t runRetention = 1000;
    /// A game never saved is forgotten after this many seconds.
    std::int64_t gameExpirySeconds = 24 * 3600;
    /// Limits against abuse, counted in the database so every server process behind a balancer counts
    /// together. A limit of 0 is off. The defaults are far above what any player's game sends, even for
    /// many players sharing one address behind a carrier's NAT.
    /// Wrong passes one address may send for one account in a window of passLockoutSeconds; past them that
    /// address alone is answered 429 for that account until the following window ends.
    int maxWrongPasses = 10;
    std::int64_t passLockoutSeconds = 15 * 60;
    /// Game requests (/cmd/..., /bundle/...) one client address may make per requestWindowSeconds.
    int maxRequests = 1200;
    std::int64_t requestWindowSeconds = 60;
    /// New accounts one client address may create per hour.
    int maxAccountsPerHour = 60;
    /// Direct peers whose X-Forwarded-For names the client: load balancers, as addresses or CIDR blocks
    /// ("10.0.0.0/8", "::1"). Any other peer is the client itself, whatever it writes in that header.
    std::vector<std::string> trustedProxies;
    /// Seconds since the epoch; tests move it to see games expire and limits lift. Empty: the system clock.
    std::function<std::int64_t()> clock;
    /// The time by `clock`, the one every rule of the server reads.
    std::int64_t now() const {
        if (clock) return clock();
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    /// One line per request; empty keeps the server quiet.
    std::function<void(const std::string&)> accessLog;
};

}  // namespace kestrune::server
