// Inputs that once broke the readers of recorded runs under the fuzzer, kept so the faults stay mended.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "multiplayer/opponent_replay.h"
#include "multiplayer/recorded_run_file.h"

namespace ks {
namespace {

// Binary mode keeps the bytes exactly as stored, as newline translation could change them. A file
// that cannot be opened gives an empty string, not an error, so the callers' own assertions have
// to catch it.
std::string fileText(const std::string& name) {
    std::ifstream in(std::string(KESTRUNE_TESTS_DIR) + "/game/multiplayer/fuzz_regressions/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FuzzRegressions, SamplesFarApartStillPlaceTheGhostOnTheRoad) {
    // Finite positions of opposite huge sizes overflowed the difference between two samples.
    const std::string bytes = fileText("replay-huge-positions.bin");
    ASSERT_GT(bytes.size(), 2u);
    // The first two bytes are a big-endian length, capped at the bytes that follow: 01 90 asks for
    // 400, but a file with 100 left gives 100. The assertion above keeps size() - 2 from wrapping
    // round.
    const size_t cut = std::min<size_t>(bytes.size() - 2, (uint8_t(bytes[0]) << 8) | uint8_t(bytes[1]));
    std::vector<uint8_t> positions(bytes.begin() + 2, bytes.begin() + 2 + cut);
    MultiplayerData data(positions, std::nullopt);
    OpponentReplay replay;
    int placed = 0;
    for (float clock = -1; clock < 60; clock += 1 / 60.0f) {
        replay.advance(data, clock);
        if (auto pose = replay.pose(clock)) {
            ++placed;
            ASSERT_TRUE(std::isfinite(pose->x) && std::isfinite(pose->z)) << "at race clock " << clock;
        }
    }
    // Without a single pose the finiteness check in the loop would never have run, and the test
    // would pass having proved nothing.
    EXPECT_GT(placed, 0) << "the kept input no longer reaches the interpolation";

    // The same fault without the kept file: from -3e38 to 3e38 is a step of 6e38, past the largest
    // float of about 3.4e38. Clock 1.5 lies halfway between the samples at 1 and 2, so the pose
    // has to be interpolated.
    const CarPositionData a{1, -3e38f, 3e38f, 0, 0}, b{2, 3e38f, -3e38f, 0, 0};
    std::vector<uint8_t> two;
    for (const auto& s : {a, b}) {
        const auto r = s.Serialize();
        two.insert(two.end(), r.begin(), r.end());
    }
    MultiplayerData apart(two, std::nullopt);
    OpponentReplay r2;
    r2.advance(apart, 1.5f);
    const auto pose = r2.pose(1.5f);
    ASSERT_TRUE(pose);
    EXPECT_TRUE(std::isfinite(pose->x) && std::isfinite(pose->z));
}

TEST(FuzzRegressions, ARunWithoutATargetWritesAFileThatReadsBack) {
    auto golf = [](const std::string& m) { return m == "golf_r4"; };
    std::string error;
    auto run = RecordedRunFile::fromJson(fileText("run-file-target.json"), golf, error);
    ASSERT_TRUE(run) << error;
    EXPECT_EQ(run->targetKm, 0);
    // Writing the run out and reading it again shows that the reader accepts a target of 0 in the
    // writer's own output too.
    auto back = RecordedRunFile::fromJson(run->toJson(), golf, error);
    ASSERT_TRUE(back) << "a run file written by the game was refused: " << error;
    EXPECT_EQ(back->carPositions, run->carPositions);
}

}  // namespace
}  // namespace ks
