#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace ks
