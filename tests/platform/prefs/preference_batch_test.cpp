// Batches of writes that land together or not at all, and 64-bit values, on both stores; and a kill of the
// process at any moment never leaves part of a batch on disk.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include "platform/engine/log.h"
#include "platform/prefs/in_memory_preference_store.h"
#include "platform/prefs/sqlite_preference_store.h"
#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

constexpr int64_t past2038 = int64_t{1} << 33;  // a time after the 32-bit clock runs out

// One batch touching every kind of operation, applied over a store that already holds some values.
void writeBefore(PreferenceStore& s) {
    s.setInt("coins", 100);
    s.setInt("pending", 7);
    s.appendToIntList("items", 1);
}
PreferenceBatch paymentBatch() {
    PreferenceBatch b;
    b.setInt("coins", 150)
        .setInt("coins", 160)  // the last write of a key wins
        .appendToIntList("items", 4)
        .appendToIntList("items", 5)  // appends build on each other
        .deleteKey("pending")
        .setString("date", "2026-12-26")
        .setBool("paid", true)
        .setFloat("volume", 0.25f)
        .setInt64("freeUntil", past2038);
    return b;
}
void checkAfter(PreferenceStore& s) {
    EXPECT_EQ(s.getInt("coins"), 160);
    EXPECT_EQ(s.getIntList("items"), (std::vector<int>{1, 4, 5}));
    EXPECT_FALSE(s.hasKey("pending"));
    EXPECT_EQ(s.getString("date"), "2026-12-26");
    EXPECT_TRUE(s.getBool("paid"));
    EXPECT_EQ(s.getFloat("volume"), 0.25f);
    EXPECT_EQ(s.getInt64("freeUntil"), past2038);
}

TEST(PreferenceBatchTest, EveryOperationOfABatchAppliesInOrderOnBothStores) {
    Log::setEcho(false);
    TempFolder temp;
    {
        SqlitePreferenceStore s(temp.path());
        ASSERT_TRUE(s.persistent());
        writeBefore(s);
        s.commit(paymentBatch());
        SCOPED_TRACE("sqlite, same run");
        checkAfter(s);
    }
    {
        SqlitePreferenceStore s(temp.path());
        SCOPED_TRACE("sqlite, after reopening");
        checkAfter(s);
    }
    InMemoryPreferenceStore m;
    writeBefore(m);
    m.commit(paymentBatch());
    SCOPED_TRACE("in memory");
    checkAfter(m);
    Log::setEcho(true);
}

TEST(PreferenceBatchTest, SixtyFourBitValuesKeepEveryBitAndOlderIntsStillRead) {
    Log::setEcho(false);
    TempFolder temp;
    const int64_t values[] = {past2038, -past2038 - 5, std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min(), 0};
    {
        SqlitePreferenceStore s(temp.path());
        for (size_t i = 0; i < std::size(values); ++i) s.setInt64("t" + std::to_string(i), values[i]);
        s.setInt("old", 2000000000);  // how a time was stored before it needed 64 bits
    }
    SqlitePreferenceStore s(temp.path());
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(s.getInt64("t" + std::to_string(i)), values[i]) << "value " << i;
    EXPECT_EQ(s.getInt64("old"), 2000000000);
    EXPECT_EQ(s.getInt64("missing", -3), -3);
    InMemoryPreferenceStore m;
    m.setInt("old", -12);
    m.setInt64("new", past2038);
    EXPECT_EQ(m.getInt64("old"), -12);
    EXPECT_EQ(m.getInt64("new"), past2038);
    Log::setEcho(true);
}

// Batch i sets a = i and b = -i, appends i to a list and writes a text that repeats i; any kill must leave
// either all of batch i or none of it.
TEST(PreferenceBatchTest, AKillAtAnyMomentKeepsWholeBatchesOnly) {
    Log::setEcho(false);
    TempFolder temp;
    const fs::path folder = temp.path() / "data";
    std::random_device rd;
    const unsigned seed = rd();
    std::mt19937 rng(seed);
    SCOPED_TRACE("kill timing seed " + std::to_string(seed));
    int next = 1, roundsWithBatches = 0;
    for (int round = 0; round < 20; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int first = next;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            SqlitePreferenceStore store(folder);
            for (int i = first;; ++i) {
                PreferenceBatch b;
                b.setInt("a", i).setInt("b", -i).appendToIntList("list", i).setString(
                    "text", std::string(200, 'x') + std::to_string(i));
                store.commit(b);
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
            }
        }
        close(fds[1]);
        int last = first - 1, got = 0;
        // Every other round lets the child get its first batch down before the kill's random moment, so
        // those kills land among the commits however slowly a busy machine starts the child; the other
        // rounds may also kill it while it opens the store.
        if (round % 2 == 0) {
            pollfd acknowledged{fds[0], POLLIN, 0};
            if (poll(&acknowledged, 1, 30000) == 1 && read(fds[0], &got, sizeof got) == sizeof got)
                last = got;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        while (read(fds[0], &got, sizeof got) == sizeof got) last = got;
        close(fds[0]);
        if (last >= first) ++roundsWithBatches;

        SqlitePreferenceStore store(folder);
        ASSERT_TRUE(store.persistent());
        const int a = store.getInt("a");
        EXPECT_TRUE(a == last || a == last + 1) << "round " << round << ": a = " << a << ", acknowledged "
                                                << last << ": an acknowledged batch was lost";
        EXPECT_EQ(store.getInt("b"), -a) << "round " << round << ": half a batch survived";
        EXPECT_EQ(store.getString("text", "none"), a ? std::string(200, 'x') + std::to_string(a) : "none");
        std::vector<int> list = store.getIntList("list");
        EXPECT_TRUE(list.empty() ? a == 0 : list.back() == a) << "round " << round;
        next = a + 1;
        // The list holds every batch that landed, in order, whatever the kills did.
        for (size_t k = 1; k < list.size(); ++k) ASSERT_LT(list[k - 1], list[k]);
    }
    EXPECT_GE(roundsWithBatches, 8) << "too few rounds got as far as committing to prove anything";
    Log::setEcho(true);
}

// A batch the disk refuses halfway (here: the file may not grow) is rolled back whole; the game goes on with
// the values in memory, and the disk gets them once writes work again.
TEST(PreferenceBatchTest, ABatchTheDiskRefusesLeavesNoHalfOnDiskAndCatchesUpLater) {
    TempFolder temp;
    const fs::path folder = temp.path() / "data";
    const std::string big(300 * 1024, 'q');
    auto run = [&](bool recover) {
        pid_t pid = fork();
        if (pid == 0) {
            Log::setEcho(false);
            signal(SIGXFSZ, SIG_IGN);
            SqlitePreferenceStore store(folder);
            if (!store.persistent()) _exit(10);
            store.setInt("coins", 1);
            rlimit limit{256 * 1024, RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(11);
            PreferenceBatch b;
            b.setInt("coins", 2).setString("blob", big);
            store.commit(b);
            if (store.stats().failedWrites == 0) _exit(12);
            if (store.getInt("coins") != 2 || store.getString("blob") != big) _exit(13);
            if (recover) {
                limit.rlim_cur = RLIM_INFINITY;
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(14);
                store.setInt("tickets", 3);
            }
            _exit(0);  // no clean shutdown: what is on disk is what the next start finds
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    };
    ASSERT_EQ(run(false), 0);
    Log::setEcho(false);
    {
        SqlitePreferenceStore s(folder);
        EXPECT_EQ(s.getInt("coins"), 1) << "the refused batch left its first write on disk";
        EXPECT_FALSE(s.hasKey("blob"));
    }
    fs::remove_all(folder);
    ASSERT_EQ(run(true), 0);
    SqlitePreferenceStore s(folder);
    EXPECT_EQ(s.getInt("coins"), 2);
    EXPECT_EQ(s.getString("blob"), big);
    EXPECT_EQ(s.getInt("tickets"), 3);
    Log::setEcho(true);
}

}  // namespace
}  // namespace ks
