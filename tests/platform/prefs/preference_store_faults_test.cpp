// The store under hostile conditions: killed mid-write, a full disk, a read-only folder. Each runs the store
// in a forked child so the limits and kills never touch the test process itself.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <variant>

#include "platform/engine/log.h"
#include "platform/prefs/sqlite_preference_store.h"
#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Runs `body` in a child process; its exit code (0 = every expectation held) comes back.
int inChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = body();
        } catch (...) {
        }
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- Killed mid-write ----

// Write number i goes to one of 8 int keys or 4 text keys; the text repeats i so a torn value shows.
std::string keyOf(uint32_t i) {
    return i % 3 == 0 ? "s" + std::to_string(i % 4) : "n" + std::to_string(i % 8);
}
std::string textOf(uint32_t i) {
    std::string t;
    for (int k = 0; k < 40; ++k) t += std::to_string(i) + ";";
    return t;
}
using Stored = std::variant<std::monostate, int, std::string>;
Stored valueOf(uint32_t i) {
    if (keyOf(i)[0] == 's') return textOf(i);
    return static_cast<int>(i);
}

std::map<std::string, Stored> readAll(SqlitePreferenceStore& s) {
    std::map<std::string, Stored> out;
    for (int k = 0; k < 8; ++k) {
        std::string key = "n" + std::to_string(k);
        if (s.hasKey(key)) out[key] = s.getInt(key);
    }
    for (int k = 0; k < 4; ++k) {
        std::string key = "s" + std::to_string(k);
        if (s.hasKey(key)) out[key] = s.getString(key);
    }
    return out;
}

TEST(PreferenceStoreCrashTest, EveryKeyHoldsItsLastAcknowledgedValueAfterAKillAtAnyMoment) {
    Log::setEcho(false);
    TempFolder temp;
    const fs::path folder = temp.path() / "data";
    std::random_device rd;
    const unsigned seed = rd();
    std::mt19937 rng(seed);
    SCOPED_TRACE("kill timing seed " + std::to_string(seed));

    std::map<std::string, Stored> baseline;  // what the store held when the round began
    uint32_t next = 1;
    int roundsWithWrites = 0;
    for (int round = 0; round < 30; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const uint32_t first = next;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            SqlitePreferenceStore store(folder);
            for (uint32_t i = first;; ++i) {
                Stored v = valueOf(i);
                if (auto* n = std::get_if<int>(&v))
                    store.setInt(keyOf(i), *n);
                else
                    store.setString(keyOf(i), std::get<std::string>(v));
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);  // acknowledged: the set returned
            }
        }
        close(fds[1]);
        // Kill anywhere from during the open to deep into the write loop.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(rng)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        uint32_t last = first - 1, got = 0;
        while (read(fds[0], &got, sizeof got) == sizeof got) last = got;
        close(fds[0]);
        if (last >= first) ++roundsWithWrites;

        std::map<std::string, Stored> expected = baseline;
        for (uint32_t i = first; i <= last; ++i) expected[keyOf(i)] = valueOf(i);
        const uint32_t inFlight = last + 1;

        SqlitePreferenceStore store(folder);
        ASSERT_TRUE(store.persistent()) << "round " << round;
        std::map<std::string, Stored> actual = readAll(store);
        for (const auto& [key, value] : actual) {
            bool isLast = expected.count(key) && expected[key] == value;
            bool isInFlight = key == keyOf(inFlight) && value == valueOf(inFlight);
            EXPECT_TRUE(isLast || isInFlight) << "round " << round << ": key " << key
                                              << " holds neither its last acknowledged value nor the "
                                              << "write in flight (acknowledged up to " << last << ")";
        }
        for (const auto& [key, value] : expected) {
            EXPECT_TRUE(actual.count(key))
                << "round " << round << ": acknowledged key " << key << " was lost";
        }
        baseline = actual;
        next = last + 2;  // the in-flight write may or may not have landed; never reuse its number
    }
    EXPECT_GE(roundsWithWrites, 10) << "too few rounds got as far as writing to prove anything";
    Log::setEcho(true);
}

// ---- Full disk ----

TEST(PreferenceStoreFaultTest, FullDiskIsLoggedAndTheGameGoesOnWithTheValuesInMemory) {
    TempFolder temp;
    const fs::path folder = temp.path() / "data";
    int rc = inChild([&] {
        Log::setEcho(false);
        Log::startCapture();
        signal(SIGXFSZ, SIG_IGN);  // over-long writes fail with EFBIG instead of killing the game
        SqlitePreferenceStore store(folder);
        if (!store.persistent()) return 10;
        store.setInt("coins", 1);
        const std::string big(200 * 1024, 'q');
        rlimit limit{1 << 20, RLIM_INFINITY};  // files may not grow past 1 MiB: the disk is "full"
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
        for (int i = 0; i < 12; ++i) store.setString("blob" + std::to_string(i), big + std::to_string(i));
        store.setInt("coins", 2);
        if (store.stats().failedWrites == 0) return 12;
        if (!Log::contains("cannot write")) return 13;
        if (store.getInt("coins") != 2) return 14;  // memory keeps the game's view
        if (store.getString("blob11") != big + "11") return 15;
        // Space comes back: the disk catches up with everything the player did meanwhile.
        limit.rlim_cur = RLIM_INFINITY;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 16;
        store.setInt("tickets", 5);
        if (!Log::contains("writes reach the disk again")) return 17;
        return 0;
    });
    ASSERT_EQ(rc, 0) << "child failed at check " << rc;
    Log::setEcho(false);
    SqlitePreferenceStore reopened(folder);
    EXPECT_EQ(reopened.getInt("coins"), 2);
    EXPECT_EQ(reopened.getInt("tickets"), 5);
    EXPECT_EQ(reopened.getString("blob11").size(), 200u * 1024 + 2);
    Log::setEcho(true);
}

// ---- Read-only folder ----

TEST(PreferenceStoreFaultTest, ReadOnlyFolderIsLoggedAndTheGameGoesOnWithTheValuesInMemory) {
    struct Case {
        const char* what;
        bool existingStore;
    };
    for (const Case c : {Case{"fresh install", false}, Case{"existing store", true}}) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const fs::path folder = temp.path() / "data";
        fs::create_directories(folder);
        if (c.existingStore) {
            Log::setEcho(false);
            SqlitePreferenceStore s(folder);
            s.setInt("coins", 40);
        }
        // Root ignores permissions, so the child gives up root first when it has it.
        const passwd* nobody = getpwnam("nobody");
        if (geteuid() == 0) {
            ASSERT_NE(nobody, nullptr);
            for (const auto& e : fs::directory_iterator(folder)) {
                ASSERT_EQ(chown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            }
            chmod(temp.path().c_str(), 0755);
        }
        chmod(folder.c_str(), 0555);
        int rc = inChild([&] {
            Log::setEcho(false);
            Log::startCapture();
            if (geteuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) return 20;
            SqlitePreferenceStore store(folder);
            if (store.persistent()) return 21;
            if (!Log::contains("kept in memory only")) return 22;
            store.setInt("coins", 41);
            store.appendToIntList("cars", 2);
            if (store.getInt("coins") != 41 || store.getIntList("cars") != std::vector<int>{2}) return 23;
            return 0;
        });
        chmod(folder.c_str(), 0700);
        EXPECT_EQ(rc, 0) << "child failed at check " << rc;
    }
    Log::setEcho(true);
}

// ---- A key the game may not read ----

TEST(PreferenceStoreFaultTest, AKeyThatMayNotBeReadKeepsTheStoreUntouchedAndTheGameGoesOnInMemory) {
    TempFolder temp;
    const fs::path folder = temp.path() / "data";
    Log::setEcho(false);
    {
        SqlitePreferenceStore s(folder);
        s.setInt("coins", 4242);
    }
    const fs::path key = SqlitePreferenceStore::keyPath(folder);
    const fs::path db = SqlitePreferenceStore::databasePath(folder);
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0) {
        // Root reads any file: the child gives up root, and the folder becomes the unprivileged user's.
        ASSERT_NE(nobody, nullptr);
        chmod(temp.path().c_str(), 0755);
        ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        for (const auto& e : fs::directory_iterator(folder))
            ASSERT_EQ(chown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    chmod(key.c_str(), 0000);
    const auto sizeBefore = fs::file_size(db);
    int rc = inChild([&] {
        Log::setEcho(false);
        Log::startCapture();
        if (geteuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) return 30;
        SqlitePreferenceStore store(folder);
        if (store.persistent()) return 31;
        if (!Log::contains("cannot be read")) return 32;
        if (Log::contains("creating a new key")) return 33;
        store.setInt("coins", 1);
        if (store.getInt("coins") != 1) return 34;
        return 0;
    });
    EXPECT_EQ(rc, 0) << "child failed at check " << rc;
    EXPECT_TRUE(fs::exists(key));
    EXPECT_EQ(fs::file_size(key), 32u);
    EXPECT_EQ(fs::file_size(db), sizeBefore);
    EXPECT_FALSE(fs::exists(fs::path(db.string() + ".damaged")));
    chmod(key.c_str(), 0600);
    SqlitePreferenceStore reopened(folder);
    EXPECT_EQ(reopened.getInt("coins"), 4242) << "the progress comes back once the key reads again";
    Log::setEcho(true);
}

}  // namespace
}  // namespace ks
