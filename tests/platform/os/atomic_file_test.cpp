/*
 * Runs writeFileAtomically against paths inside a fresh temporary folder and judges it by the
 * returned text, which is empty on success, the target's contents, and the number of entries left
 * in a folder. The failure cases come from a table whose functions build an obstacle and hand back
 * the path to write. The last test checks randomHexDigits.
 */
#include "platform/os/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t entriesIn(const fs::path& folder) {
    size_t n = 0;
    // Direct children only: a leftover beside the target counts, one deeper down does not.
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryFileBehind) {
    testing_support::TempFolder home(false);
    fs::path file = home.path() / "records" / "player.json";
    EXPECT_EQ(writeFileAtomically(file, "first version, the longer one\n"), "") << "the folder is made first";
    EXPECT_EQ(writeFileAtomically(file, "second\n"), "");
    EXPECT_EQ(contents(file), "second\n") << "nothing of the longer first version may remain";
    EXPECT_EQ(entriesIn(file.parent_path()), 1u);
}

TEST(AtomicFile, AFailedWriteSaysWhyAndKeepsWhatWasThere) {
    struct Case {
        const char* what;
        fs::path (*prepare)(const fs::path& home);  // returns the path to write
    };
    const Case cases[] = {
        {"the folder is a file",
         [](const fs::path& home) {
             // The unnamed stream closes at the end of the statement, so blocker is already a
             // regular file when the write needs a folder of that name.
             std::ofstream(home / "blocker") << "x";
             return home / "blocker" / "device_id";
         }},
        {"a folder stands where the file goes",
         [](const fs::path& home) {
             fs::create_directories(home / "device_id" / "inside");
             return home / "device_id";
         }},
    };
    for (const Case& c : cases) {
        testing_support::TempFolder home(false);
        fs::path target = c.prepare(home.path());
        // Counted after prepare, so the obstacle itself is included: both cases start at 1 and
        // must still be at 1.
        size_t before = entriesIn(home.path());
        EXPECT_NE(writeFileAtomically(target, "new\n"), "") << c.what;
        EXPECT_EQ(entriesIn(home.path()), before) << c.what << ": a temporary file was left behind";
    }
}

TEST(AtomicFile, RandomHexDigitsHaveTheLengthAskedForAndDifferBetweenCalls) {
    std::string a = randomHexDigits(32), b = randomHexDigits(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b) << "two installs must not share an id";
    EXPECT_EQ(randomHexDigits(0), "");
}

}  // namespace
}  // namespace ks
