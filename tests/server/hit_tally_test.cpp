// The request counter of one process: its own hits counted at once, everyone's added up in the database.
#include "server/limits/hit_tally.h"

#include <thread>

#include "server/storage/sqlite_storage.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Runs a HitTally against a real SQLite file while the test writes to the same window directly, as
// another process would. databaseReaches() polls until the stored count equals the expected one,
// or gives up after five seconds, because flushes happen in the background.
bool databaseReaches(Storage& storage, const LimitWindow& window, std::int64_t hits) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (storage.limitHits(window) != hits) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(HitTallyTest, OwnHitsCountAtOnceAndOtherProcessesHitsArriveWithEachFlush) {
    TempDir dir;
    SqliteStorage storage((dir.path() / "players.sqlite").string(), false);
    const LimitWindow window{"request", "198.51.100.7", 1000, 1120};
    storage.countLimitHit(window, 10);  // another process got there first

    int ownHits = 0;
    {
        // The inner scope matters: the tally's destruction has to hand over hits not yet flushed
        // before the final count is read.
        HitTally tally(storage, std::chrono::milliseconds(20));
        for (int i = 1; i <= 5; ++i, ++ownHits) EXPECT_EQ(tally.hit(window), 10 + i);
        EXPECT_TRUE(databaseReaches(storage, window, 15)) << "the hits never reached the database";

        storage.countLimitHit(window, 100);
        EXPECT_EQ(tally.hit(window), 16) << "a hit must not wait for the database";
        ++ownHits;
        // Within a few flushes this process sees the other one's hits.
        std::int64_t seen = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen < 100 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Each poll is itself a hit and has to be added to ownHits. The other side wrote 10 +
            // 100, so after three polls ownHits is 9 and the tally must say 119.
            seen = tally.hit(window);
            ++ownHits;
        }
        EXPECT_EQ(seen, 110 + ownHits) << "the flush did not bring the other process's hits";

        const LimitWindow other{"request", "198.51.100.8", 1000, 1120};
        EXPECT_EQ(tally.hit(other), 1);
    }
    EXPECT_EQ(storage.limitHits(window), 110 + ownHits) << "a hit was lost or counted twice";
}

}  // namespace
}  // namespace kestrune::server::testing
