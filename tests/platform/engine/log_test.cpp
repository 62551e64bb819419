#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/headless_game.h"

namespace ks {
namespace {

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

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

}  // namespace
}  // namespace ks
