#pragma once
// The limits that keep one client from flooding the server, guessing passes or making accounts by the
// thousand. Each is a fixed-window counter kept in the database (kind, key, window start), so all server
// processes behind a balancer count as one and none of them keeps anything between requests. A window's
// counter is purged once it can no longer decide anything.
//
// Usage, from the routes: limits.countRequest(client) for each game request; checkPassAttempt before a
// pass is compared and countWrongPass after a wrong one; countNewAccount before an account is made. Each
// throws LimitExceeded (a 429 RequestError carrying the seconds until it lifts) once its limit is passed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "server/limits/client_address.h"
#include "server/limits/hit_tally.h"
#include "server/request_error.h"
#include "server/server_config.h"
#include "server/storage/storage.h"

namespace kestrune::server {

/// A limit was passed: answered 429 with a short reason and a Retry-After of retryAfterSeconds.
class LimitExceeded : public RequestError {
  public:
    LimitExceeded(const char* limit, const std::string& reason, std::int64_t retryAfterSeconds)
        : RequestError(429, reason), limit_(limit), retryAfterSeconds_(retryAfterSeconds) {}
    /// The limit's name on the metrics page: "pass_guessing", "request_rate" or "new_accounts".
    const char* limit() const { return limit_; }
    std::int64_t retryAfterSeconds() const { return retryAfterSeconds_; }

  private:
    const char* limit_;
    std::int64_t retryAfterSeconds_;
};

class AbuseLimits {
  public:
    using Log = std::function<void(const std::string&)>;

    /// Takes the limits and trusted proxies of config (which must outlive this); throws
    /// std::invalid_argument for a bad proxy entry or a window under a second. `log` hears each trip once
    /// per window, never a pass.
    AbuseLimits(Storage& storage, const ServerConfig& config, Log log);

    const TrustedProxies& trustedProxies() const { return proxies_; }

    /// Counts one game request of the client (an address as clientAddress gives it).
    void countRequest(const std::string& client);
    /// Refuses while this client is locked out of that account for sending wrong passes. Other addresses
    /// still reach the account: a lockout never lets one player lock another out.
    void checkPassAttempt(std::int64_t userId, const std::string& client);
    /// Counts a wrong pass (or an unknown id) sent by the client for that account.
    void countWrongPass(std::int64_t userId, const std::string& client);
    /// Counts an account about to be made for the client.
    void countNewAccount(const std::string& client);

  private:
    void purgeExpired(std::int64_t now);

    Storage& storage_;
    const ServerConfig& config_;
    Log log_;
    TrustedProxies proxies_;
    HitTally requests_;
    std::atomic<std::int64_t> nextPurge_{0};
};

}  // namespace kestrune::server
