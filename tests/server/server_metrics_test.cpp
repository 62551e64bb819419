// The counters behind /metrics and the text a Prometheus scraper reads from them.
#include "server/ops/server_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune::server {
namespace {

// Calls the counting methods of a ServerMetrics and reads the totals back, through its getters or
// from the page that prometheusText builds. Each test makes its own instance, so counts start at
// zero. Page checks go through this helper, which matches whole lines only: the text must start
// the page or follow a newline, and must end in one, so an expected value of 2 is not met by 25.
bool hasLine(const std::string& page, const std::string& line) {
    return page.find("\n" + line + "\n") != std::string::npos || page.rfind(line + "\n", 0) == 0;
}

TEST(ServerMetricsTest, RequestsAreCountedByRouteAndStatusWithACumulativeLatencyHistogram) {
    ServerMetrics m;
    // 0.0002 s fits the 0.0005 bucket and 0.003 s the 0.005 one. Buckets are cumulative, so /hello
    // reads 1, 1, 2, 2 and then 3 at +Inf. The histogram has no status label, which is why the 404
    // counts in it too.
    m.countRequest("/hello", 200, 0.0002);
    m.countRequest("/hello", 200, 0.003);
    m.countRequest("/hello", 404, 7.0);  // beyond the last bucket: only +Inf holds it
    m.countRequest("/cmd/sync_v3", 403, 0.02);
    EXPECT_EQ(m.requests("/hello", 200), 2u);
    EXPECT_EQ(m.requests("/hello", 404), 1u);
    EXPECT_EQ(m.requests("/cmd/sync_v3", 200), 0u);

    // The argument is the number of accounts, shown as kestrune_accounts.
    const std::string page = m.prometheusText(5);
    for (const char* line : {
             "# TYPE kestrune_requests_total counter",
             "kestrune_requests_total{route=\"/hello\",status=\"200\"} 2",
             "kestrune_requests_total{route=\"/hello\",status=\"404\"} 1",
             "kestrune_requests_total{route=\"/cmd/sync_v3\",status=\"403\"} 1",
             "# TYPE kestrune_request_duration_seconds histogram",
             "kestrune_request_duration_seconds_bucket{route=\"/hello\",le=\"0.0005\"} 1",
             "kestrune_request_duration_seconds_bucket{route=\"/hello\",le=\"0.001\"} 1",
             "kestrune_request_duration_seconds_bucket{route=\"/hello\",le=\"0.005\"} 2",
             "kestrune_request_duration_seconds_bucket{route=\"/hello\",le=\"2.5\"} 2",
             "kestrune_request_duration_seconds_bucket{route=\"/hello\",le=\"+Inf\"} 3",
             "kestrune_request_duration_seconds_count{route=\"/hello\"} 3",
             "kestrune_accounts 5",
         })
        EXPECT_TRUE(hasLine(page, line)) << "missing \"" << line << "\" in:\n" << page;
    // The Prometheus text format wants a line feed after the last line as well.
    EXPECT_EQ(page.back(), '\n');
}

TEST(ServerMetricsTest, AnUnreadableAccountCountIsLeftOutRatherThanShownAsZero) {
    ServerMetrics m;
    EXPECT_EQ(m.prometheusText(std::nullopt).find("kestrune_accounts"), std::string::npos);
}

TEST(ServerMetricsTest, RefusedRunsAreCountedByKindWithoutWhereOrPlayerChosenGrowth) {
    ServerMetrics m;
    // The bracketed sample number is cut off and the event number becomes N, so both pairs fall
    // together under one label each.
    m.countRunRefused("faster than the car can go (sample 12)");
    m.countRunRefused("faster than the car can go (sample 977)");
    m.countRunRefused("event 3 is unknown or not finite");
    m.countRunRefused("event 41 is unknown or not finite");
    EXPECT_EQ(m.runsRefused("faster than the car can go"), 2u);
    EXPECT_EQ(m.runsRefused("event N is unknown or not finite"), 2u);
    // Reasons that carry the uploader's own text (a car model) stop making new series past the cap.
    for (int i = 0; i < 100; ++i)
        m.countRunRefused("car model fake_" + std::string(1, 'a' + i % 26) + std::string(1, 'a' + i / 26) +
                          " is not a car of the game");
    // The loop makes 100 different names (fake_aa, fake_ba, and fake_ab from i = 26 on). Once the
    // cap is reached, new reasons are counted under "other".
    EXPECT_GT(m.runsRefused("other"), 0u);
    const std::string page = m.prometheusText(0);
    std::size_t series = 0;
    // The brace in the search text matches the series themselves and skips lines that only name
    // the metric, such as its TYPE line.
    for (std::size_t at = page.find("kestrune_runs_refused_total{"); at != std::string::npos;
         at = page.find("kestrune_runs_refused_total{", at + 1))
        ++series;
    // The extra one is "other", which comes on top of the capped labels.
    EXPECT_LE(series, ServerMetrics::kMaxLabels + 1);
}

TEST(ServerMetricsTest, LabelValuesStayOneQuotedToken) {
    ServerMetrics m;
    // Holds the three characters that need escaping in a label value: quote, backslash and
    // newline. A raw newline would split the series over two lines.
    m.countLimitTrip("odd \"limit\"\\\nname");
    EXPECT_TRUE(
        hasLine(m.prometheusText(0), R"(kestrune_limit_trips_total{limit="odd \"limit\"\\\nname"} 1)"))
        << m.prometheusText(0);
    // One issue and two saves give different totals, so swapped counters would show.
    m.countGameIssued();
    m.countGameSaved();
    m.countGameSaved();
    EXPECT_TRUE(hasLine(m.prometheusText(0), "kestrune_games_issued_total 1"));
    EXPECT_TRUE(hasLine(m.prometheusText(0), "kestrune_games_saved_total 2"));
}

}  // namespace
}  // namespace kestrune::server
