#include "server/limits/abuse_limits.h"

#include <chrono>
#include <stdexcept>

namespace kestrune::server {
namespace {

constexpr std::int64_t kAccountWindowSeconds = 3600;
// Expired counters are deleted at most this often per process: one cheap statement, off every other path.
constexpr std::int64_t kPurgeIntervalSeconds = 60;
// How stale a process's view of the other processes' requests may get; see HitTally.
constexpr std::chrono::milliseconds kRequestFlushInterval{100};

const char* const kRequests = "request";
const char* const kAccounts = "account";
const char* const kWrongPasses = "wrong-pass";

std::int64_t windowStartOf(std::int64_t now, std::int64_t length) {
    std::int64_t offset = now % length;
    if (offset < 0) offset += length;
    return now - offset;
}

// A counter is kept through the window after its own, which the wrong-pass lockout still reads.
LimitWindow windowOf(const char* kind, std::string key, std::int64_t start, std::int64_t length) {
    return LimitWindow{kind, std::move(key), start, start + 2 * length};
}

std::string passKey(std::int64_t userId, const std::string& client) {
    return std::to_string(userId) + " " + limitKeyOf(client);
}

}  // namespace

AbuseLimits::AbuseLimits(Storage& storage, const ServerConfig& config, Log log)
    : storage_(storage),
      config_(config),
      log_(std::move(log)),
      proxies_(config.trustedProxies),
      requests_(storage, kRequestFlushInterval) {
    if (config.maxWrongPasses > 0 && config.passLockoutSeconds < 1)
        throw std::invalid_argument("the pass lockout must be at least a second");
    if (config.maxRequests > 0 && config.requestWindowSeconds < 1)
        throw std::invalid_argument("the request window must be at least a second");
}

void AbuseLimits::purgeExpired(std::int64_t now) {
    std::int64_t due = nextPurge_.load(std::memory_order_relaxed);
    if (now < due || !nextPurge_.compare_exchange_strong(due, now + kPurgeIntervalSeconds)) return;
    try {
        storage_.purgeLimitCounters(now);
    } catch (const StorageError&) {
        // Left for the next purge; a fault of the database is reported by the request that needs it.
    }
}

void AbuseLimits::countRequest(const std::string& client) {
    if (config_.maxRequests <= 0) return;
    const std::int64_t t = config_.now();
    const std::int64_t length = config_.requestWindowSeconds;
    const std::int64_t start = windowStartOf(t, length);
    const std::int64_t hits = requests_.hit(windowOf(kRequests, limitKeyOf(client), start, length));
    purgeExpired(t);
    if (hits <= config_.maxRequests) return;
    if (hits == config_.maxRequests + 1 && log_)
        log_("limit: " + client + " passed " + std::to_string(config_.maxRequests) + " requests in " +
             std::to_string(length) + " s; answering 429 for " + std::to_string(start + length - t) + " s");
    throw LimitExceeded("request_rate", "too many requests; slow down", start + length - t);
}

void AbuseLimits::countNewAccount(const std::string& client) {
    if (config_.maxAccountsPerHour <= 0) return;
    const std::int64_t t = config_.now();
    const std::int64_t start = windowStartOf(t, kAccountWindowSeconds);
    const std::int64_t hits =
        storage_.countLimitHit(windowOf(kAccounts, limitKeyOf(client), start, kAccountWindowSeconds), 1);
    purgeExpired(t);
    if (hits <= config_.maxAccountsPerHour) return;
    if (hits == config_.maxAccountsPerHour + 1 && log_)
        log_("limit: " + client + " passed " + std::to_string(config_.maxAccountsPerHour) +
             " new accounts this hour; no more for " + std::to_string(start + kAccountWindowSeconds - t) +
             " s");
    throw LimitExceeded("new_accounts", "too many new accounts from this address",
                        start + kAccountWindowSeconds - t);
}

// Locked while this window or the one before holds the limit's count of wrong passes, so a lockout lasts
// at least one whole window however late in its window it began.
void AbuseLimits::checkPassAttempt(std::int64_t userId, const std::string& client) {
    if (config_.maxWrongPasses <= 0) return;
    const std::int64_t t = config_.now();
    const std::int64_t length = config_.passLockoutSeconds;
    const std::int64_t start = windowStartOf(t, length);
    const std::string key = passKey(userId, client);
    std::int64_t retryAfter = 0;
    if (storage_.limitHits(windowOf(kWrongPasses, key, start, length)) >= config_.maxWrongPasses)
        retryAfter = start + 2 * length - t;
    else if (storage_.limitHits(windowOf(kWrongPasses, key, start - length, length)) >=
             config_.maxWrongPasses)
        retryAfter = start + length - t;
    if (retryAfter > 0)
        throw LimitExceeded("pass_guessing", "too many wrong passes; try again later", retryAfter);
}

void AbuseLimits::countWrongPass(std::int64_t userId, const std::string& client) {
    if (config_.maxWrongPasses <= 0) return;
    const std::int64_t t = config_.now();
    const std::int64_t length = config_.passLockoutSeconds;
    const std::int64_t start = windowStartOf(t, length);
    const std::int64_t hits =
        storage_.countLimitHit(windowOf(kWrongPasses, passKey(userId, client), start, length), 1);
    purgeExpired(t);
    if (hits == config_.maxWrongPasses && log_)
        log_("limit: " + client + " sent " + std::to_string(hits) + " wrong passes for user " +
             std::to_string(userId) + "; that address is refused for that user for " +
             std::to_string(start + 2 * length - t) + " s");
}

}  // namespace kestrune::server
