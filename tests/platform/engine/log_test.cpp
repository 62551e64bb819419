#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/headless_game.h"

namespace ks {
namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Log, CaptureKeepsLinesAsWrittenAndFileGetsPlainInfoLines) {
    testing::HeadlessGame game;
    const auto file = game.home() / "game.log";
    ASSERT_TRUE(Log::setFile(file.string()));
    Log::startCapture();
    Log::info("SyncTimeout basladi");
    Log::warning("slow frame");
    Log::error("no sound device");
    Log::stopCapture();
    Log::info("after the capture");
    Log::setFile("");
    EXPECT_EQ(Log::captured(),
              (std::vector<std::string>{"SyncTimeout basladi", "slow frame", "no sound device"}));
    EXPECT_TRUE(Log::contains("Timeout bas"));
    EXPECT_FALSE(Log::contains("after the capture"));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"SyncTimeout basladi", "warning: slow frame",
                                               "error: no sound device", "after the capture"}));
}

TEST(Log, LinesFromManyThreadsAreAllKept) {
    Log::setEcho(false);
    Log::startCapture();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i) Log::info("t" + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(Log::captured().size(), 1000u);
    Log::stopCapture();
    Log::setEcho(true);
}

// The kept log grows to its limit, then moves aside; only the newest few old files stay, each whole lines.
TEST(Log, KeptFileRotatesAtItsLimitAndKeepsTheNewestOldFiles) {
    testing::HeadlessGame game;
    Log::setEcho(false);
    const auto file = game.home() / "logs" / "kestrune.log";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "from the last session\n";  // a session's log is appended to
    ASSERT_TRUE(Log::setKeptFile(file.string(), 100, 3));
    // Lines of 10 bytes ("line NN..\n"): the first file holds the old session's 22 bytes and lines 00-06,
    // each later one ten lines; four rotations leave 07-16, 17-26, 27-36 kept and the first file dropped.
    for (int i = 0; i < 40; ++i)
        Log::info("line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "..");
    Log::warning("last");
    Log::setKeptFile("", 0, 0);
    Log::setEcho(true);

    EXPECT_EQ(readAll(file), "line 37..\nline 38..\nline 39..\nwarning: last\n");
    EXPECT_EQ(readAll(file.string() + ".1"),
              "line 27..\nline 28..\nline 29..\nline 30..\nline 31..\nline 32..\nline 33..\nline 34..\n"
              "line 35..\nline 36..\n");
    EXPECT_TRUE(readAll(file.string() + ".3").starts_with("line 07..\n"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".4")) << "more old logs kept than asked for";
    for (int n = 1; n <= 3; ++n)
        EXPECT_LE(std::filesystem::file_size(file.string() + "." + std::to_string(n)), 100u);
}

// A frame's info lines wait and go out together; anything more urgent, or from elsewhere, takes them along
// first, so the file always reads in the order the lines were written.
TEST(Log, HeldInfoLinesKeepTheirOrderAndAreNeverLost) {
    testing::HeadlessGame game;
    Log::setEcho(false);
    const auto file = game.home() / "logs" / "kestrune.log";
    ASSERT_TRUE(Log::setKeptFile(file.string(), 1 << 20, 1));
    Log::holdInfoLines(true);
    Log::info("zone entered");
    EXPECT_EQ(readAll(file), "") << "an info line of a frame waits";
    Log::warning("slow frame");
    EXPECT_EQ(readAll(file), "zone entered\nwarning: slow frame\n") << "a warning goes out at once, after it";
    Log::info("zone left");
    std::thread([] { Log::info("from the server"); }).join();
    EXPECT_EQ(readAll(file), "zone entered\nwarning: slow frame\nzone left\nfrom the server\n")
        << "another thread's line is written at once, after the held one";
    Log::info("next zone");
    Log::holdInfoLines(false);
    Log::holdInfoLines(true);
    Log::info("and the next");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Log::holdInfoLines(false);
    EXPECT_TRUE(readAll(file).ends_with("next zone\nand the next\n"))
        << "a frame ending a tenth of a second after the last write lets the lines go";
    Log::holdInfoLines(true);
    Log::info("last frame");
    Log::holdInfoLines(false);
    Log::setKeptFile("", 0, 0);  // closing the file (as the end of the process does) writes what is held
    Log::setEcho(true);
    EXPECT_TRUE(readAll(file).ends_with("and the next\nlast frame\n"));
}

}  // namespace
}  // namespace ks
