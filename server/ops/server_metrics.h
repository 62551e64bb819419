#pragma once
// What one server process has answered since it started, in the Prometheus text format that /metrics
// serves: requests by route and status, their latency, games issued and saved, runs refused by reason and
// abuse limits tripped. Every counter is safe to bump from many request threads at once. Each process
// keeps its own counts; a scraper adds up the processes behind a load balancer.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::server {

class ServerMetrics {
  public:
    static constexpr std::size_t kMaxLabels = 32;
    /// Upper bounds (seconds) of the latency histogram's buckets; +Inf follows.
    static constexpr std::array<double, 12> kLatencyBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                               0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

    /// One answered request. `route` is the route's pattern, never the raw path, so outside input
    /// cannot grow the number of series.
    void countRequest(std::string_view route, int status, double seconds);
    /// A run upload refused, by its short reason ("not the game's seed"). Where in the run the fault lies
    /// is dropped ("(sample 12)", numbers), and past kMaxLabels distinct reasons the rest count as "other",
    /// so an uploader cannot grow the page without bound.
    void countRunRefused(std::string_view reason);
    /// An abuse limit answered instead of the route ("pass_guessing", "request_rate", …).
    void countLimitTrip(std::string_view limit);
    void countGameIssued() { gamesIssued_.fetch_add(1, std::memory_order_relaxed); }
    void countGameSaved() { gamesSaved_.fetch_add(1, std::memory_order_relaxed); }

    /// The page /metrics serves; `accounts` is the storage's player count, left out when it cannot be read.
    std::string prometheusText(std::optional<std::int64_t> accounts) const;

    /// Read back for tests and the bench.
    std::uint64_t requests(std::string_view route, int status) const;
    std::uint64_t runsRefused(std::string_view reason) const;
    std::uint64_t limitTrips(std::string_view limit) const;

  private:
    struct Latency {
        std::array<std::uint64_t, kLatencyBuckets.size()> buckets{};  // not cumulative; summed when shown
        std::uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    struct RouteCounts {
        std::map<int, std::uint64_t> byStatus;
        Latency latency;
    };
    std::map<std::string, RouteCounts, std::less<>> routes_;
    std::map<std::string, std::uint64_t, std::less<>> runsRefused_;
    std::map<std::string, std::uint64_t, std::less<>> limitTrips_;
    std::atomic<std::uint64_t> gamesIssued_{0};
    std::atomic<std::uint64_t> gamesSaved_{0};
};

}  // namespace kestrune::server
