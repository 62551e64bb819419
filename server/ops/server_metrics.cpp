/*
 * Keeps running counts and renders them as one text page. Requests and latencies sit in routes_,
 * while refusals and limit trips sit in two maps that grow through bump, which caps their labels.
 * One mutex guards all three maps, and the issued and saved counts are atomics outside it.
 * prometheusText holds the mutex while it builds the page, so the map counts on one page belong to
 * the same moment.
 */
#include "server/ops/server_metrics.h"

#include <cstdio>

namespace kestrune::server {
namespace {

// Reasons and route names are ours, but a label value must stay one quoted token whatever it holds.
std::string labelValue(std::string_view text) {
    std::string out;
    // The cut at 120 bytes applies to the input; escapes can make the result longer.
    for (char c : text.substr(0, 120)) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else {
            // Without the cast, bytes of 0x80 and above would be negative where char is signed,
            // and UTF-8 text would turn into question marks.
            out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
        }
    }
    return out;
}

std::string number(double v) {
    char buffer[32];
    // Nine significant digits keep the bucket bounds short and stable as labels: 0.0005 stays
    // "0.0005" and 1.0 becomes "1".
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

void header(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// Takes the mutex itself, so the caller must not hold it. The transparent comparator of the maps
// lets a known key be found without building a string.
template <class Map>
void bump(std::mutex& mutex, Map& map, std::string_view key) {
    std::lock_guard lock(mutex);
    auto it = map.find(key);
    if (it == map.end()) {
        // Only new keys are diverted; those already in the map go on counting under their own
        // name. A map ends with at most 33 entries, 32 and "other".
        if (map.size() >= ServerMetrics::kMaxLabels) key = "other";
        it = map.try_emplace(std::string(key), 0).first;
    }
    ++it->second;
}

// Reduces a reason to its kind by cutting at " (" and writing each run of digits as one N: "event
// 12 is unknown or not finite" becomes "event N is unknown or not finite". Without this, each
// number would use up a label of its own.
std::string reasonKind(std::string_view reason) {
    reason = reason.substr(0, reason.find(" ("));
    std::string out;
    for (char c : reason) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit)
            out.push_back(c);
        else if (out.empty() || out.back() != 'N')
            out.push_back('N');
    }
    return out;
}

template <class Map>
std::uint64_t lookup(std::mutex& mutex, const Map& map, std::string_view key) {
    std::lock_guard lock(mutex);
    auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

}  // namespace

void ServerMetrics::countRequest(std::string_view route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    auto it = routes_.find(route);
    if (it == routes_.end()) it = routes_.try_emplace(std::string(route)).first;
    ++it->second.byStatus[status];
    Latency& l = it->second.latency;
    // Each time goes only into the first bucket that holds it: 0.003 s lands in the 0.005 bucket.
    // A time above 2.5 s fits no bucket and shows only in count and sum.
    for (std::size_t i = 0; i < kLatencyBuckets.size(); ++i)
        if (seconds <= kLatencyBuckets[i]) {
            ++l.buckets[i];
            break;
        }
    ++l.count;
    l.sum += seconds;
}

void ServerMetrics::countRunRefused(std::string_view reason) {
    bump(mutex_, runsRefused_, reasonKind(reason));
}

void ServerMetrics::countLimitTrip(std::string_view limit) { bump(mutex_, limitTrips_, limit); }

std::uint64_t ServerMetrics::requests(std::string_view route, int status) const {
    std::lock_guard lock(mutex_);
    auto it = routes_.find(route);
    if (it == routes_.end()) return 0;
    auto s = it->second.byStatus.find(status);
    return s == it->second.byStatus.end() ? 0 : s->second;
}

// The key is compared as stored, so a reason with numbers must be asked for in its N form; an
// unknown one gives 0.
std::uint64_t ServerMetrics::runsRefused(std::string_view reason) const {
    return lookup(mutex_, runsRefused_, reason);
}

std::uint64_t ServerMetrics::limitTrips(std::string_view limit) const {
    return lookup(mutex_, limitTrips_, limit);
}

std::string ServerMetrics::prometheusText(std::optional<std::int64_t> accounts) const {
    std::string out;
    std::lock_guard lock(mutex_);
    header(out, "kestrune_requests_total", "counter", "Requests answered, by route and status.");
    for (const auto& [route, counts] : routes_)
        for (const auto& [status, count] : counts.byStatus)
            out += "kestrune_requests_total{route=\"" + labelValue(route) + "\",status=\"" +
                   std::to_string(status) + "\"} " + std::to_string(count) + '\n';

    header(out, "kestrune_request_duration_seconds", "histogram",
           "Time from a request's first byte to its answer, by route.");
    for (const auto& [route, counts] : routes_) {
        const Latency& l = counts.latency;
        const std::string label = "route=\"" + labelValue(route) + "\"";
        // The format wants each bucket to include the smaller ones. After times of 0.003 and 3.0,
        // the 0.0025 line shows 0, the lines from 0.005 to 2.5 show 1, and +Inf, taken from count,
        // shows 2.
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < kLatencyBuckets.size(); ++i) {
            cumulative += l.buckets[i];
            out += "kestrune_request_duration_seconds_bucket{" + label + ",le=\"" +
                   number(kLatencyBuckets[i]) + "\"} " + std::to_string(cumulative) + '\n';
        }
        out += "kestrune_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " +
               std::to_string(l.count) + '\n';
        out += "kestrune_request_duration_seconds_sum{" + label + "} " + number(l.sum) + '\n';
        out += "kestrune_request_duration_seconds_count{" + label + "} " + std::to_string(l.count) + '\n';
    }

    if (accounts) {
        header(out, "kestrune_accounts", "gauge", "Player accounts in the database.");
        out += "kestrune_accounts " + std::to_string(*accounts) + '\n';
    }
    header(out, "kestrune_games_issued_total", "counter", "Games handed out by find game and rematches.");
    // The atomics are read apart from the mutex, so these two totals may be slightly out of step
    // with the map counts on the same page.
    out += "kestrune_games_issued_total " + std::to_string(gamesIssued_.load()) + '\n';
    header(out, "kestrune_games_saved_total", "counter", "Game results recorded from a run upload.");
    out += "kestrune_games_saved_total " + std::to_string(gamesSaved_.load()) + '\n';

    header(out, "kestrune_runs_refused_total", "counter", "Run uploads refused, by reason.");
    for (const auto& [reason, count] : runsRefused_)
        out += "kestrune_runs_refused_total{reason=\"" + labelValue(reason) + "\"} " + std::to_string(count) +
               '\n';
    header(out, "kestrune_limit_trips_total", "counter", "Requests refused by an abuse limit, by limit.");
    for (const auto& [limit, count] : limitTrips_)
        out +=
            "kestrune_limit_trips_total{limit=\"" + labelValue(limit) + "\"} " + std::to_string(count) + '\n';
    return out;
}

}  // namespace kestrune::server
