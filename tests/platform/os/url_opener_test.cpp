/*
 * Tests which addresses UrlOpener accepts and how it hands an accepted one to the opener program.
 * The second test replaces that program with a small script that writes down what it received,
 * waits for the script's file, and finally sets xdg-open again because the setting outlives the
 * test.
 */
#include "platform/os/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(UrlOpenerTest, OnlyWebPagesAndTheGamesOwnLinksMayOpen) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"https://example.com/store", true},
        {"http://example.com", true},
        {"HTTPS://Example.com/A?b=c&d=e", true},
        {"kestrune://garage", true},
        {"kestrune:level/desert", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"mailto:a@b.c", false},
        {"-help", false},
        {"--version https://x.com", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n--new-window", false},
        {"https:", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"kestrune:", false},
        {"", false},
        {"example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlOpener::isOpenable(c.url), c.openable) << c.url;
}

TEST(UrlOpenerTest, TheUrlReachesTheOpenerAsOneArgumentWithoutAShell) {
    testing_support::TempFolder temp;
    fs::path record = temp.path() / "args.txt";
    fs::path script = temp.path() / "opener.sh";
    // The script writes the argument count, then the first argument, to a .tmp file and renames
    // it, so args.txt is complete once it exists and the loop below can go by existence alone.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".tmp'\nmv '"
                          << record.string() << ".tmp' '" << record.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    UrlOpener::setOpenerProgram(script.string());
    const std::string url = "https://example.com/a?x=$(touch%20pwned)&y=`id`;z='q'|w";
    ASSERT_TRUE(UrlOpener::open(url));
    // Up to 500 waits of 10 ms give the script about 5 seconds. If it never finishes, count stays
    // empty and the check for 1 fails.
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, url);
    EXPECT_FALSE(fs::exists(temp.path() / "pwned"));
    EXPECT_FALSE(UrlOpener::open("file:///etc/passwd"));
    UrlOpener::setOpenerProgram("xdg-open");
}

}  // namespace
}  // namespace ks
