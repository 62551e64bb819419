/*
 * Tests SqlitePreferenceStore against real files in a temporary folder: values are written, the
 * store is closed, and a second store on the same folder shows what reached the disk. Between the
 * two, many tests alter the database, its key file or its backups through small helpers that work
 * on the files directly. The fixture supplies the folder and captures the log, since the wording
 * and number of log lines are part of what is checked. Closing the first store before touching its
 * files matters, so stores sit in inner blocks or are reset by hand.
 */
#include "platform/prefs/sqlite_preference_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <thread>

#include "platform/engine/log.h"
#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Counts matching lines, not matches: a line that holds the fragment twice still adds 1. Tests use
// an exact count to prove something is logged once, and "at least 1" where repeats are acceptable.
size_t capturedCount(const std::string& fragment) {
    auto lines = Log::captured();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(fragment) != std::string::npos;
    }));
}

// Runs SQL straight on the store's file, as someone editing it by hand would.
void rawSql(const fs::path& folder, const std::string& sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
    // failed but its remaining lines still run.
    ASSERT_EQ(sqlite3_open(SqlitePreferenceStore::databasePath(folder).c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // SQLite leaves err null when the statement succeeds, and a std::string must not be built from
    // null. The text is copied here because the next line frees the original.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    // Checked only after the handle is closed, so a failing statement does not leave a second
    // connection open on the store's file.
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Flips one bit of the stored (sealed) bytes of `key`.
void flipStoredBit(const fs::path& folder, const std::string& key, size_t byte) {
    // Reads the sealed blob, changes it in memory and writes it back through plain SQLite, so the
    // row stays well formed and only the store's own check of the value can notice.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(SqlitePreferenceStore::databasePath(folder).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
    // Copied out before the statement is finalized, because the pointer SQLite hands back dies
    // with the statement.
    std::vector<uint8_t> blob(p, p + sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    ASSERT_LT(byte, blob.size());
    // XOR with 1 turns over the lowest bit, so 0x41 becomes 0x40 and the length stays the same.
    // The bound check above keeps the index inside the blob.
    blob[byte] ^= 1;
    sqlite3_prepare_v2(db, "UPDATE prefs SET value = ?1 WHERE key = ?2", -1, &st, nullptr);
    sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Returns the backups oldest first. The names end in milliseconds since the epoch, which have the
// same number of digits for present-day times, so sorting them as text also sorts them by age.
std::vector<fs::path> backupFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".backup-") != std::string::npos) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Gives a test its own folder and a captured, silent log. Stores opened in a test body are locals,
// so they are destroyed before TearDown runs and before the temporary folder member goes away.
class PreferenceStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        Log::startCapture();
    }
    void TearDown() override {
        Log::stopCapture();
        Log::setEcho(true);
    }
    // A subfolder that the fixture does not create: the first open has to make it, and tests with
    // several cases can remove it whole to start again as a fresh install.
    fs::path folder() const { return temp.path() / "data"; }
    std::unique_ptr<SqlitePreferenceStore> open() {
        return std::make_unique<SqlitePreferenceStore>(folder());
    }
    TempFolder temp;
};

// Runs the same check twice per case: first on the store that wrote the value, then on a new one,
// which can only have it from the disk.
TEST_F(PreferenceStoreTest, EveryTypeReadsBackAfterReopen) {
    struct Case {
        const char* what;
        std::function<void(PreferenceStore&)> write;
        std::function<void(PreferenceStore&)> check;
    };
    const std::string longText(5000, 'x');
    // The NUL case passes an explicit length because a plain literal would end at the NUL. In
    // UTF-8 the 7 bytes are K (1), NUL (1), Ş (2), space (1) and ü (2). The cases use different
    // keys, so they can share one folder.
    const Case cases[] = {
        {"int", [](PreferenceStore& s) { s.setInt("coins", 123456); },
         [](PreferenceStore& s) { EXPECT_EQ(s.getInt("coins"), 123456); }},
        {"negative int extremes", [](PreferenceStore& s) { s.setInt("lo", std::numeric_limits<int>::min()); },
         [](PreferenceStore& s) { EXPECT_EQ(s.getInt("lo"), std::numeric_limits<int>::min()); }},
        {"float", [](PreferenceStore& s) { s.setFloat("sensitivity", 0.3f); },
         [](PreferenceStore& s) { EXPECT_EQ(s.getFloat("sensitivity"), 0.3f); }},
        {"text with unicode and NUL",
         [](PreferenceStore& s) { s.setString("plate", std::string("K\0Ş ü", 7)); },
         [](PreferenceStore& s) { EXPECT_EQ(s.getString("plate"), std::string("K\0Ş ü", 7)); }},
        {"long text", [&](PreferenceStore& s) { s.setString("settings", longText); },
         [&](PreferenceStore& s) { EXPECT_EQ(s.getString("settings"), longText); }},
        {"empty text is a value, not absence", [](PreferenceStore& s) { s.setString("name", ""); },
         [](PreferenceStore& s) {
             EXPECT_TRUE(s.hasKey("name"));
             // The default differs from the stored value on purpose; with an empty default, a lost
             // key would pass as well. The bool case below does the same by asking with the
             // opposite default.
             EXPECT_EQ(s.getString("name", "default"), "");
         }},
        {"bool",
         [](PreferenceStore& s) {
             s.setBool("musicOn", true);
             s.setBool("sfxOn", false);
         },
         [](PreferenceStore& s) {
             EXPECT_TRUE(s.getBool("musicOn", false));
             EXPECT_FALSE(s.getBool("sfxOn", true));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            auto s = open();
            ASSERT_TRUE(s->persistent());
            c.write(*s);
            c.check(*s);
        }
        auto s = open();
        c.check(*s);
    }
}

TEST_F(PreferenceStoreTest, MissingKeysAndOtherTypesReadAsTheDefault) {
    auto s = open();
    EXPECT_EQ(s->getInt("none", 42), 42);
    EXPECT_EQ(s->getFloat("none", 1.5f), 1.5f);
    EXPECT_EQ(s->getString("none", "dflt"), "dflt");
    EXPECT_TRUE(s->getBool("none", true));
    EXPECT_TRUE(s->getIntList("none").empty());
    EXPECT_FALSE(s->hasKey("none"));
    // Stores a text under a key that is then read as an int: the caller's default 7 must come
    // back, with a single log line however often the read is repeated.
    s->setString("coins", "lots");
    EXPECT_EQ(s->getInt("coins", 7), 7) << "a text must not read as a number";
    EXPECT_EQ(capturedCount("'coins' holds another type"), 1u);
    s->getInt("coins", 7);
    EXPECT_EQ(capturedCount("'coins' holds another type"), 1u) << "logged once, not on every read";
}

TEST_F(PreferenceStoreTest, IntListAppendsInOrderAndSurvivesReopen) {
    {
        auto s = open();
        // The repeated 3 and the negative number show that the list is neither made unique nor
        // sorted.
        for (int v : {3, -1, 7, 3}) s->appendToIntList("ownedCars", v);
        EXPECT_EQ(s->getIntList("ownedCars"), (std::vector<int>{3, -1, 7, 3}));
    }
    auto s = open();
    EXPECT_EQ(s->getIntList("ownedCars"), (std::vector<int>{3, -1, 7, 3}));
    s->setInt("coins", 5);
    s->appendToIntList("coins", 9);  // a non-list key becomes a list rather than failing
    EXPECT_EQ(s->getIntList("coins"), (std::vector<int>{9}));
}

TEST_F(PreferenceStoreTest, DeleteKeyAndDeleteAllReachTheDisk) {
    {
        auto s = open();
        s->setInt("a", 1);
        s->setInt("b", 2);
        s->setInt("c", 3);
        s->deleteKey("b");
        EXPECT_FALSE(s->hasKey("b"));
        EXPECT_EQ(s->getInt("b", -1), -1);
    }
    {
        auto s = open();
        EXPECT_EQ(s->getInt("a"), 1);
        EXPECT_FALSE(s->hasKey("b"));
        EXPECT_EQ(s->getInt("c"), 3);
        s->deleteAll();
        EXPECT_FALSE(s->hasKey("a"));
        // A write after deleteAll shows the store stays usable, and the reopen below shows the
        // wipe did not swallow what came after it.
        s->setInt("after", 4);
    }
    auto s = open();
    EXPECT_FALSE(s->hasKey("a"));
    EXPECT_FALSE(s->hasKey("c"));
    EXPECT_EQ(s->getInt("after"), 4);
}

TEST_F(PreferenceStoreTest, WritingTheStoredValueAgainDoesNotTouchTheDisk) {
    auto s = open();
    s->setInt("coins", 10);
    // NaN never equals itself, so a store comparing floats with == would write it again on each of
    // the 50 rounds below. Together with the negative zero further down, this demands a comparison
    // of the bits.
    s->setFloat("volume", std::nanf(""));
    s->setFloat("zero", 0.0f);
    s->setString("name", "kes");
    s->setBool("on", true);
    const auto before = s->stats();
    for (int i = 0; i < 50; ++i) {
        s->setInt("coins", 10);
        s->setFloat("volume", std::nanf(""));
        s->setString("name", "kes");
        s->setBool("on", true);
    }
    EXPECT_EQ(s->stats().diskWrites, before.diskWrites);
    // 50 rounds of 4 repeated sets make 200 skipped writes. "zero" is left out of the loop because
    // it is used for the sign check below.
    EXPECT_EQ(s->stats().skippedWrites, before.skippedWrites + 200);
    s->setFloat("zero", -0.0f);  // a different value even though -0 == 0
    s->setInt("coins", 11);
    // Exactly two writes: the sign change of "zero" and coins going from 10 to 11.
    EXPECT_EQ(s->stats().diskWrites, before.diskWrites + 2);
    EXPECT_TRUE(std::signbit(s->getFloat("zero")));
}

TEST_F(PreferenceStoreTest, TamperedValueReadsAsDefaultAndIsLoggedOnce) {
    {
        auto s = open();
        s->setInt("coins", 500);
        s->setInt("tickets", 3);
    }
    flipStoredBit(folder(), "coins", 30);
    // Capture restarts here so that the count of one below concerns the reopened store, which
    // reads the bad value twice and is also asked hasKey.
    Log::startCapture();
    auto s = open();
    EXPECT_EQ(s->getInt("coins", -1), -1);
    EXPECT_EQ(s->getInt("coins", -1), -1);
    EXPECT_FALSE(s->hasKey("coins"));
    EXPECT_EQ(s->getInt("tickets"), 3) << "one bad value must not spoil the others";
    EXPECT_EQ(capturedCount("'coins' cannot be opened"), 1u);
    s->setInt("coins", 9);  // the player earns coins again: the key heals
    EXPECT_EQ(s->getInt("coins"), 9);
}

TEST_F(PreferenceStoreTest, ValueCopiedUnderAnotherKeyIsRejected) {
    {
        auto s = open();
        s->setInt("coins", 999999);
        s->setInt("tickets", 2);
    }
    // The copied bytes are undamaged, so checking them alone would accept 999999 as the ticket
    // count. Getting the default -5 shows that a sealed value is tied to the key it was written
    // under.
    rawSql(folder(),
           "UPDATE prefs SET value = (SELECT value FROM prefs WHERE key = 'coins') WHERE key = 'tickets';");
    auto s = open();
    EXPECT_EQ(s->getInt("tickets", -5), -5);
    EXPECT_EQ(s->getInt("coins"), 999999);
}

TEST_F(PreferenceStoreTest, ValuesAreNotStoredInClear) {
    {
        auto s = open();
        s->setString("plateText", "SECRETPLATE");
    }
    std::ifstream in(SqlitePreferenceStore::databasePath(folder()), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Guards the next check: searching an empty string also finds nothing, so an unread file would
    // otherwise pass.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("SECRETPLATE"), std::string::npos);
}

TEST_F(PreferenceStoreTest, KeyFileIsPrivateAndReused) {
    {
        auto s = open();
        s->setInt("coins", 1);
    }
    struct stat st {};
    ASSERT_EQ(::stat(SqlitePreferenceStore::keyPath(folder()).c_str(), &st), 0);
    // st_mode also carries the file type, so a regular file reads as 0100600; the mask keeps just
    // the permission bits, here read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ::chmod(SqlitePreferenceStore::keyPath(folder()).c_str(), 0644);
    auto s = open();
    EXPECT_EQ(s->getInt("coins"), 1);
    ASSERT_EQ(::stat(SqlitePreferenceStore::keyPath(folder()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a key readable by others is tightened on start";
}

TEST_F(PreferenceStoreTest, LostOrDamagedKeyGivesANewKeyAndANewStore) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> breakKey;
        const char* logFragment;
    };
    // The first two breakages leave a place where a new key file can be written, so the store
    // starts over on disk. The folder cannot be replaced that way and takes the separate path in
    // the loop.
    const Case cases[] = {
        {"missing", [](const fs::path& k) { fs::remove(k); }, "is missing"},
        {"truncated", [](const fs::path& k) { fs::resize_file(k, 10); }, "is damaged"},
        {"a folder",
         [](const fs::path& k) {
             fs::remove(k);
             fs::create_directory(k);
         },
         "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so it is emptied first; otherwise a key or a ".damaged" file
        // from the case before would affect this one.
        fs::remove_all(folder());
        {
            auto s = open();
            s->setInt("coins", 77);
        }
        fs::path key = SqlitePreferenceStore::keyPath(folder());
        c.breakKey(key);
        if (fs::is_directory(key)) {
            // A folder in the key's place cannot be replaced by a file: the store runs in memory.
            Log::startCapture();
            auto s = open();
            EXPECT_GE(capturedCount(c.logFragment), 1u);
            EXPECT_FALSE(s->persistent());
            s->setInt("coins", 5);
            EXPECT_EQ(s->getInt("coins"), 5);
            continue;
        }
        Log::startCapture();
        {
            auto s = open();
            EXPECT_GE(capturedCount(c.logFragment), 1u)
                << "the player's data loss must be explained in the log";
            EXPECT_GE(capturedCount("starting a new one"), 1u);
            // The 77 was sealed with the key that is now gone, so it cannot be read under the new
            // one, and the caller's default comes back.
            EXPECT_EQ(s->getInt("coins", 0), 0);
            s->setInt("coins", 12);
        }
        auto s = open();
        EXPECT_EQ(s->getInt("coins"), 12);
        EXPECT_EQ(fs::file_size(key), 32u);
        // Wrapped in std::string because comparing two const char* values would compare addresses,
        // not the text.
        if (std::string(c.what) == "truncated") {
            EXPECT_EQ(fs::file_size(fs::path(key.string() + ".damaged")), 10u) << "the old key is kept aside";
        }
    }
}

TEST_F(PreferenceStoreTest, AKeyThatCannotBeReadLeavesEveryFileUntouched) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> breakKey;
    };
    const Case cases[] = {
        {"a symbolic-link loop",
         [](const fs::path& k) {
             fs::remove(k);
             // The link's target is its own file name, resolved in its own folder, so following it
             // leads back to itself and opening it fails.
             fs::create_symlink(k.filename(), k);
         }},
        {"a symbolic link to the key",
         [](const fs::path& k) {
             // Here the link leads to the intact key, so following it would work. The store is
             // expected to refuse it all the same and to run in memory.
             fs::path real = k;
             real += ".real";
             fs::rename(k, real);
             fs::create_symlink(real.filename(), k);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        {
            auto s = open();
            s->setInt("coins", 77);
        }
        const fs::path key = SqlitePreferenceStore::keyPath(folder());
        const fs::path db = SqlitePreferenceStore::databasePath(folder());
        c.breakKey(key);
        // Measured after the key is broken but before the store opens, so a change in size can
        // only come from that open or from the write of 5.
        const auto before = fs::file_size(db);
        Log::startCapture();
        {
            auto s = open();
            EXPECT_FALSE(s->persistent());
            EXPECT_GE(capturedCount("cannot be read"), 1u);
            EXPECT_GE(capturedCount("left untouched"), 1u);
            s->setInt("coins", 5);  // the game goes on in memory
            EXPECT_EQ(s->getInt("coins"), 5);
        }
        // is_symlink looks at the link itself, so this holds even for the loop, and it shows the
        // store did not put a new key in the link's place.
        EXPECT_TRUE(fs::is_symlink(key));
        EXPECT_EQ(fs::file_size(db), before);
        EXPECT_FALSE(fs::exists(fs::path(db.string() + ".damaged")));
        // Once the key reads again, so does the progress.
        fs::path real = key;
        real += ".real";
        fs::remove(key);
        // Only the second case has a ".real" file to put back. In the loop case the key is gone
        // for good, so the final read of 77 is skipped.
        if (fs::exists(real)) fs::rename(real, key);
        if (fs::exists(key)) {
            auto s = open();
            EXPECT_EQ(s->getInt("coins"), 77);
        }
    }
}

TEST_F(PreferenceStoreTest, AKeyWithOneLineEndAfterItIsRead) {
    {
        auto s = open();
        s->setInt("coins", 64);
    }
    const fs::path key = SqlitePreferenceStore::keyPath(folder());
    {
        std::ofstream out(key, std::ios::binary | std::ios::app);
        out << '\n';
    }
    // 32 key bytes and one line end, as a text editor may add when saving. The same key must still
    // be used, so the value reads and no new key is made.
    ASSERT_EQ(fs::file_size(key), 33u);
    Log::startCapture();
    auto s = open();
    EXPECT_TRUE(s->persistent());
    EXPECT_EQ(s->getInt("coins"), 64);
    EXPECT_EQ(capturedCount("creating a new key"), 0u);
}

TEST_F(PreferenceStoreTest, DamagedDatabaseIsSetAsideAndReplaced) {
    {
        auto s = open();
        s->setInt("coins", 3);
    }
    for (const fs::path& b : backupFiles(folder())) fs::remove(b);  // no backup to fall back on
    {
        std::ofstream out(SqlitePreferenceStore::databasePath(folder()), std::ios::binary | std::ios::trunc);
        // 8192 bytes of filler without SQLite's header, so there are no pages to salvage from.
        // With the backups removed as well, the default -1 is the only right answer.
        out << std::string(8192, '\x5a');
    }
    Log::startCapture();
    {
        auto s = open();
        EXPECT_TRUE(s->persistent());
        EXPECT_GE(capturedCount("discarded because it is damaged"), 1u);
        EXPECT_EQ(s->getInt("coins", -1), -1);
        s->setInt("coins", 8);
    }
    auto s = open();
    EXPECT_EQ(s->getInt("coins"), 8);
    fs::path aside = SqlitePreferenceStore::databasePath(folder());
    aside += ".damaged";
    EXPECT_TRUE(fs::exists(aside));
}

// A profile of many keys over many pages: short ints, texts, and texts long enough to spill onto
// overflow pages.
std::map<std::string, std::string> writeProfile(SqlitePreferenceStore& s) {
    // Returns the texts that were written so that a test can compare them one by one. Every 50th
    // text, 8 of the 400, is 3000 characters longer.
    std::map<std::string, std::string> texts;
    for (int i = 0; i < 400; ++i) {
        std::string key = "carPlate_" + std::to_string(i);
        std::string text = "PLATE" + std::to_string(i * 7919) + std::string(i % 50 == 0 ? 3000 : 0, 'x');
        s.setString(key, text);
        texts[key] = text;
    }
    return texts;
}

// Fills one whole database page with a single byte, as a bad disk block might. Opening for both
// reading and writing keeps the rest of the file, where writing alone would empty it. Page 1 must
// stay intact between calls, because the page size is read from it.
void overwritePage(const fs::path& file, uint32_t page, char fill) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[18] = {};
    f.read(reinterpret_cast<char*>(header), sizeof header);
    // SQLite keeps the page size at bytes 16 and 17, high byte first: 0x10 0x00 gives 16 * 256 + 0
    // = 4096. Pages count from 1, so page 3 then starts at 2 * 4096 = 8192.
    const uint32_t pageSize = header[16] << 8 | header[17];
    f.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
    const std::string junk(pageSize, fill);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST_F(PreferenceStoreTest, ADamagedStoreKeepsEveryValueThatStillReads) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        size_t atLeastKept;
    };
    // The last number is the fewest of the 400 texts that must survive: 385 allows 15 losses, 330
    // allows 70 and 120 allows 280. They are lower bounds, because which rows share a page depends
    // on how SQLite laid them out.
    const Case cases[] = {
        // The table's root holds no more than a few rows of its own; the leaves all still read.
        {"the root page overwritten", [](const fs::path& db) { overwritePage(db, 2, '\x5a'); }, 385},
        {"two leaf pages overwritten",
         [](const fs::path& db) {
             overwritePage(db, 5, '\0');
             overwritePage(db, 9, '\x7f');
         },
         330},
        {"cut to half its length", [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2); },
         120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        std::map<std::string, std::string> texts;
        {
            auto s = open();
            texts = writeProfile(*s);
            s->setInt("coins", 91234);
        }
        const fs::path db = SqlitePreferenceStore::databasePath(folder());
        // With 4096-byte pages this means more than 12 pages, so pages 5 and 9 exist when they are
        // overwritten.
        ASSERT_GT(fs::file_size(db), 48u * 1024) << "the profile should span many pages";
        c.damage(db);
        Log::startCapture();
        size_t kept = 0;
        {
            auto s = open();
            ASSERT_TRUE(s->persistent());
            EXPECT_GE(capturedCount("was set aside because"), 1u);
            EXPECT_GE(capturedCount("recovered"), 1u);
            for (const auto& [key, text] : texts) {
                // Losing a key is tolerated here, up to the bound below; a key that is present
                // must hold exactly its old text, never a partly read one.
                if (!s->hasKey(key)) continue;
                ++kept;
                EXPECT_EQ(s->getString(key), text) << key;
            }
            EXPECT_GE(kept, c.atLeastKept);
            EXPECT_LT(kept, texts.size() + 1);
        }
        fs::path aside = db;
        aside += ".damaged";
        EXPECT_TRUE(fs::exists(aside)) << "the damaged file is kept aside";
        // What was recovered is in the new store for good.
        auto again = open();
        size_t keptAgain = 0;
        // Each comparison adds 1 or 0. Matching the earlier count shows the salvaged values were
        // written to the new file and not merely held in memory.
        for (const auto& [key, text] : texts) keptAgain += again->getString(key) == text;
        EXPECT_EQ(keptAgain, kept);
    }
}

TEST_F(PreferenceStoreTest, WhatTheSalvageCannotReadComesFromTheNewestBackup) {
    std::map<std::string, std::string> texts;
    {
        auto s = open();
        texts = writeProfile(*s);
        s->setInt("coins", 100);
        s->backupNow();
        s->setInt("coins", 250);  // newer than the backup
    }
    const fs::path db = SqlitePreferenceStore::databasePath(folder());
    // Wipes a long run of pages but leaves pages 1 and 2, so the file still looks like a database
    // while much of its content is gone. The texts were all written before the backup, so each
    // must return from one source or the other.
    for (uint32_t page = 3; page < 40; ++page) overwritePage(db, page, '\0');
    Log::startCapture();
    auto s = open();
    for (const auto& [key, text] : texts) EXPECT_EQ(s->getString(key), text) << key;
    // Both answers are right: 250 if the page holding coins could still be salvaged, 100 if the
    // value had to come from the backup.
    const int coins = s->getInt("coins", -1);
    EXPECT_TRUE(coins == 250 || coins == 100) << coins << ": the salvaged value, else the backup's";
    EXPECT_GE(capturedCount("from the backup of less than a minute ago"), 1u);
}

TEST_F(PreferenceStoreTest, AZeroLengthStoreIsSetAsideWithAWarning) {
    {
        auto s = open();
        s->setInt("coins", 3);
    }
    // SQLite itself accepts a zero-length file as a new, empty database, so without a check of its
    // own the store would open it and lose the progress without a word.
    fs::resize_file(SqlitePreferenceStore::databasePath(folder()), 0);
    Log::startCapture();
    auto s = open();
    EXPECT_TRUE(s->persistent());
    EXPECT_GE(capturedCount("empty (zero length)"), 1u);
    fs::path aside = SqlitePreferenceStore::databasePath(folder());
    aside += ".damaged";
    EXPECT_TRUE(fs::exists(aside));
}

TEST_F(PreferenceStoreTest, TheNewestBackupComesBackWhenTheStoreIsDestroyedOrMissing) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> destroy;
        const char* says;
    };
    const Case cases[] = {
        {"overwritten with junk",
         [](const fs::path& db) {
             // The unnamed stream is destroyed at the end of the statement, which flushes and
             // closes the file before the store opens it.
             std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(40000, '\x33');
         },
         "it is damaged"},
        {"zero length", [](const fs::path& db) { fs::resize_file(db, 0); }, "zero length"},
        {"deleted", [](const fs::path& db) { fs::remove(db); }, "was missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        {
            auto s = open();
            s->setInt("coins", 777);
            s->setString("lastSelectedCarModel", "pickup_v8");
            s->backupNow();
            s->setInt("coins", 800);  // after the backup: lost with the file
        }
        const fs::path db = SqlitePreferenceStore::databasePath(folder());
        c.destroy(db);
        // A log left beside the database could still hold newer writes such as the 800, so it is
        // removed to leave the backup as the only source. Removing a file that is not there is not
        // an error.
        fs::remove(fs::path(db.string() + "-wal"));
        Log::startCapture();
        auto s = open();
        EXPECT_TRUE(s->persistent());
        EXPECT_EQ(s->getInt("coins"), 777);
        EXPECT_EQ(s->getString("lastSelectedCarModel"), "pickup_v8");
        EXPECT_GE(capturedCount(c.says), 1u);
        EXPECT_GE(capturedCount("restored from the backup of less than a minute ago"), 1u);
        EXPECT_FALSE(backupFiles(folder()).empty()) << "restoring copies the backup; it stays";
    }
}

TEST_F(PreferenceStoreTest, ABackupIsTakenOnceADayAndAtMostThreeAreKept) {
    {
        auto s = open();
        s->setInt("coins", 1);
        s->checkpointNow();  // the background thread has had its first look
    }
    ASSERT_EQ(backupFiles(folder()).size(), 1u) << "a store without a backup takes one";
    {
        auto s = open();
        s->checkpointNow();
    }
    ASSERT_EQ(backupFiles(folder()).size(), 1u) << "the backup is less than a day old";
    // Two days on: the next start takes another.
    const fs::path old = backupFiles(folder()).front();
    const auto twoDaysAgo = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch() - std::chrono::hours(48))
                                .count();
    // Renaming is enough to age the backup, because the store judges age by the number in the
    // name. 48 hours is 172,800,000 ms, well past the one-day limit.
    fs::rename(old, folder() / ("preferences.db.backup-" + std::to_string(twoDaysAgo)));
    {
        auto s = open();
        s->checkpointNow();
        EXPECT_EQ(backupFiles(folder()).size(), 2u);
        for (int i = 0; i < 4; ++i) {
            s->setInt("coins", 10 + i);
            // Names are built from milliseconds, so the pause keeps two backups in a row from
            // getting the same name.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            s->backupNow();
        }
    }
    auto kept = backupFiles(folder());
    EXPECT_EQ(kept.size(), static_cast<size_t>(SqlitePreferenceStore::maxBackups));
    // Two backups plus four more exceed the limit, so the oldest must have been dropped, and the
    // renamed one has the smallest number.
    for (const fs::path& b : kept) EXPECT_EQ(b.string().find(std::to_string(twoDaysAgo)), std::string::npos);
}

TEST_F(PreferenceStoreTest, AResetRemovesTheBackupsSoNoRestoreUndoesIt) {
    {
        auto s = open();
        s->setInt("coins", 999);
        s->backupNow();
        ASSERT_FALSE(backupFiles(folder()).empty());
        s->deleteAll();
        EXPECT_TRUE(backupFiles(folder()).empty());
        s->setInt("coins", 5000);
    }
    std::ofstream(SqlitePreferenceStore::databasePath(folder()), std::ios::binary | std::ios::trunc)
        << std::string(40000, '\x33');
    auto s = open();
    // Only the old 999 is ruled out. A backup taken after the reset could rightly bring back 5000,
    // and with none the default -1 comes back.
    EXPECT_NE(s->getInt("coins", -1), 999) << "a backup from before the reset came back";
}

TEST_F(PreferenceStoreTest, BackgroundCheckpointsMoveTheLogIntoTheDatabase) {
    auto s = open();
    for (int i = 0; i < 300; ++i) s->setInt("coins", i);
    s->checkpointNow();
    EXPECT_GE(s->stats().checkpoints, 1u);
    // The database file alone, without its log, already holds the last value.
    const fs::path copy = temp.path() / "copy";
    fs::create_directories(copy);
    // Copies the database without its "-wal" file while the store is still open, so a last value
    // that lived only in the log would be missing from the copy. The key goes along because the
    // values cannot be opened without it.
    fs::copy_file(SqlitePreferenceStore::databasePath(folder()), SqlitePreferenceStore::databasePath(copy));
    fs::copy_file(SqlitePreferenceStore::keyPath(folder()), SqlitePreferenceStore::keyPath(copy));
    {
        SqlitePreferenceStore fromFileOnly(copy);
        EXPECT_EQ(fromFileOnly.getInt("coins", -1), 299);
    }
    // Closes the first store before the folder is opened again, so the final read comes from a
    // fresh start.
    s.reset();
    auto again = open();
    EXPECT_EQ(again->getInt("coins"), 299);
}

TEST_F(PreferenceStoreTest, TheLogStaysBoundedUnderASteadyStreamOfWrites) {
    auto s = open();
    fs::path wal = SqlitePreferenceStore::databasePath(folder());
    wal += "-wal";
    std::uintmax_t largest = 0;
    for (int i = 0; i < 50000; ++i) {
        s->setInt("coins", i);
        if (i % 250 == 0) {
            std::error_code ec;
            // Sampled on every 250th write, 200 times in all. On an error this overload returns
            // the largest possible number instead of throwing, so a log that could not be measured
            // would fail the limit below, not slip under it.
            largest = std::max(largest, fs::file_size(wal, ec));
        }
    }
    // 8u << 20 is 8,388,608 bytes. The log is measured while writes go on, so it has to be emptied
    // along the way and not just at close.
    EXPECT_LT(largest, 8u << 20) << "the log grew to " << largest << " bytes";
    EXPECT_EQ(s->stats().failedWrites, 0u);
    s.reset();
    auto again = open();
    EXPECT_EQ(again->getInt("coins"), 49999);
}

}  // namespace
}  // namespace ks
