// The endless road: laying, recycling, runs of a kind, the pool's order, refused levels and paint.
#include <algorithm>
#include <set>

#include "game/vehicles/road_test_support.h"
#include "race/race_random.h"

namespace ks::testing {
namespace {

// Drives the road streaming by hand and reads back which tiles lie where. A test describes its
// tile kinds with addTile, lets Prepare() build the pool, then calls streamRoad with the car's z
// and the camera limit, and looks at activeTiles or usableTiles. Tiles lie end to end, and a
// tile's z is where it begins. The paint test needs no road and calls adjustedColor directly.
std::vector<float> laidStarts(const LevelController& level) {
    std::vector<float> z;
    for (const LevelTile* t : level.activeTiles) z.push_back(t->transform().position().z);
    return z;
}

class LevelControllerTest : public RoadTest {};

TEST_F(LevelControllerTest, FirstFrameLaysTilesFromMinus20UntilTheNewestBeginsBeyond250) {
    LevelController& level = makeLevel();
    // The arguments after the name are the tile's kind, the kinds that may follow it, the minimum
    // and maximum repeat, and the length. A lone kind must name itself as its follower, or the
    // road could not go on.
    addTile(level, "straight", 0, {0}, 1, 2, 100);
    ASSERT_TRUE(level.Prepare());
    // With tiles 100 long, the one at 180 does not yet begin beyond 250, so one more is laid at
    // 280 and laying stops.
    level.streamRoad(0, CameraController::cameraNearLimit);
    EXPECT_EQ(laidStarts(level), (std::vector<float>{-20, 80, 180, 280}))
        << "the road in front of a car at the start must be laid tile after tile from z = -20";
}

TEST_F(LevelControllerTest, TilesAreRecycledOnlyOnceTheirEndIsBehindTheCameraLimit) {
    struct Case {
        float limit;
        size_t recycled;
    };
    // The first tile spans -20..80, the second 80..180.
    const Case cases[] = {{79.99f, 0}, {80.0f, 0}, {80.01f, 1}, {180.0f, 1}, {180.5f, 2}};
    // The comparison is strict: a tile ending exactly at the limit stays. At 80.0 nothing goes, at
    // 80.01 the first tile does, and at 180.0 the second is still kept.
    for (const Case& c : cases) {
        LevelController& level = makeLevel();
        addTile(level, "straight", 0, {0}, 1, 2, 100);
        ASSERT_TRUE(level.Prepare());
        level.streamRoad(0, -7);
        // A car far enough ahead that its own position never holds the limit back.
        level.streamRoad(c.limit + 10, c.limit);
        std::vector<float> starts = laidStarts(level);
        size_t recycled = 0;
        // A tile counts as recycled when no active tile begins at its old start. New tiles are
        // laid further ahead, so none can take the place at -20 or 80 again.
        for (float z : {-20.0f, 80.0f})
            recycled += std::find(starts.begin(), starts.end(), z) == starts.end() ? 1 : 0;
        EXPECT_EQ(recycled, c.recycled)
            << "camera limit " << c.limit << " with the first tiles ending at 80 and 180";
    }
}

TEST_F(LevelControllerTest, AStaleCameraLimitAfterAResetKeepsTheFreshlyLaidRoad) {
    LevelController& level = makeLevel();
    addTile(level, "straight", 0, {0}, 1, 2, 100);
    ASSERT_TRUE(level.Prepare());
    level.streamRoad(0, -7);
    level.streamRoad(5000, 4993);  // the car drove on
    level.resetLevel();
    // The car is back at the start but the camera has not followed yet: its limit still says 4993.
    level.streamRoad(0, 4993);
    // All four tiles end at 380 or earlier, far behind the stale limit of 4993. They survive only
    // if the car's own position also holds recycling back.
    EXPECT_EQ(laidStarts(level), (std::vector<float>{-20, 80, 180, 280}))
        << "the road under a restarted car vanished because the camera had not caught up yet";
}

TEST_F(LevelControllerTest, RunLengthsFollowMinAndMaxRepeat) {
    struct Case {
        int minRepeat, maxRepeat;
        std::set<int> lengths;
    };
    // The maximum is exclusive unless it equals the minimum: 1 and 4 give runs of 1, 2 or 3, while
    // 3 and 3 give 3. For 0 and 3 only 1 and 2 are expected, and the count below records no empty
    // runs.
    const Case cases[] = {{3, 3, {3}}, {1, 4, {1, 2, 3}}, {0, 3, {1, 2}}, {2, 2, {2}}};
    for (const Case& c : cases) {
        // A fixed seed makes the random run lengths the same each time. The drive of 20000 units
        // lays about 400 tiles, enough for each allowed length to turn up.
        RaceRandom::seedAll(11);
        LevelController& level = makeLevel();
        addTile(level, "a", 0, {1}, c.minRepeat, c.maxRepeat, 50);
        addTile(level, "b", 1, {0}, 1, 1, 50);  // one b between the runs of a
        ASSERT_TRUE(level.Prepare());
        // The kinds in laying order: each streaming step appends the tiles it laid beyond the last one seen.
        std::vector<int> kinds;
        float lastZ = -1e9f;
        for (float z = 0; z < 20000; z += 50) {
            level.streamRoad(z, z - 7);
            for (const LevelTile* t : level.activeTiles)
                if (float tz = t->transform().position().z; tz > lastZ) {
                    kinds.push_back(t->tileType);
                    lastZ = tz;
                }
        }
        // Runs of "a" between the single "b" tiles; the very first run is the pool's first tile alone.
        std::set<int> seen;
        int run = 0;
        bool first = true;
        // A run is recorded only when the next b closes it, so an unfinished run at the end is
        // ignored. For a b a a a b, the first run of 1 is dropped and 3 is recorded.
        for (int k : kinds) {
            if (k == 0) {
                ++run;
            } else if (run > 0) {
                if (!first) seen.insert(run);
                first = false;
                run = 0;
            }
        }
        EXPECT_EQ(seen, c.lengths) << "minRepeat " << c.minRepeat << ", maxRepeat " << c.maxRepeat;
    }
}

TEST_F(LevelControllerTest, PoolHoldsTemplatesThenCopiesGroupedByTemplate) {
    LevelController& level = makeLevel();
    addTile(level, "a", 0, {1}, 1, 1, 50);
    addTile(level, "b", 1, {0}, 1, 3, 50);
    ASSERT_TRUE(level.Prepare());
    std::vector<std::string> names;
    for (const LevelTile* t : level.usableTiles) names.push_back(t->gameObject().name);
    // Kind a has a maximum of 1 and so gets two copies, b has 3 and gets three; with the two
    // templates that makes seven tiles.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a", "a", "b", "b", "b"}))
        << "templates first, then max(2, maxRepeat) copies of each";
    for (const LevelTile* t : level.usableTiles) {
        EXPECT_EQ(t->transform().position().z, LevelController::parkedZ);
        EXPECT_EQ(t->tileLength, 50);
    }
}

TEST_F(LevelControllerTest, AfterARestartTheFirstTileIsTheOneFirstInThePool) {
    LevelController& level = makeLevel();
    addTile(level, "a", 0, {1}, 1, 1, 50);
    addTile(level, "b", 1, {0}, 1, 1, 50);
    ASSERT_TRUE(level.Prepare());
    for (float z = 0; z < 1000; z += 25) level.streamRoad(z, z - 7);
    level.resetLevel();
    // Read after the reset, because driving may have changed the pool's order, and before
    // streaming, because laying takes tiles out of the pool.
    LevelTile* expected = level.usableTiles.front();
    level.streamRoad(0, -7);
    EXPECT_EQ(level.activeTiles.front(), expected);
    EXPECT_EQ(level.activeTiles.front()->transform().position().z, -20);
}

TEST_F(LevelControllerTest, ALongRunCopiesALaidTileWhenThePoolRunsOut) {
    LevelController& level = makeLevel();
    addTile(level, "only", 0, {0}, 1, 1, 40);  // 3 tiles in the pool, but 250 units need 7
    ASSERT_TRUE(level.Prepare());
    level.streamRoad(0, -7);
    // The tiles begin at -20, 20, 60 and so on up to 260, which makes eight. The pool holds one
    // template and two copies, so the other five must be made while laying.
    EXPECT_EQ(level.activeTiles.size(), 8u) << "tiles from -20 to the first beyond 250";
    for (const LevelTile* t : level.activeTiles) EXPECT_EQ(t->gameObject().name, "only");
}

TEST_F(LevelControllerTest, LevelsThatCannotMakeAnEndlessRoadAreRefused) {
    struct Case {
        const char* what;
        float length;
        std::vector<int> next;
        bool noTiles;
        const char* says;
    };
    // A length of zero or less would never carry the newest start past 250, so laying could not
    // end. The last row has a valid length but names a follower that no tile provides.
    const Case cases[] = {
        {"no tiles", 10, {0}, true, "no road tiles"},
        {"zero length", 0, {0}, false, "length"},
        {"negative length", -30, {0}, false, "length"},
        {"follow-up kind no tile has", 50, {0, 7}, false, "kind 7"},
    };
    for (const Case& c : cases) {
        // Capture has to start before Prepare(), which is where the refusal is logged.
        Log::startCapture();
        LevelController& level = makeLevel();
        if (!c.noTiles) {
            LevelTile& t = addTile(level, "bad", 0, c.next, 1, 1, 50);
            if (c.length != 50) t.tileLength = c.length;
        }
        EXPECT_FALSE(level.Prepare()) << c.what;
        EXPECT_NE(level.refusal.find(c.says), std::string::npos) << c.what << ": " << level.refusal;
        EXPECT_TRUE(Log::contains("refused")) << c.what << ": the refusal must reach the log";
        level.streamRoad(0, -7);  // must come back at once instead of laying forever
        EXPECT_TRUE(level.activeTiles.empty()) << c.what;
        Log::stopCapture();
    }
}

TEST_F(LevelControllerTest, PaintKeepsHueAndAlphaAndScalesSaturationAndBrightness) {
    struct Case {
        Color in;
        float s, b;
        Color out;
    };
    // Saturation and brightness are scaled as in HSV. Red at half saturation keeps its highest
    // channel at 1 and lifts the others to 0.5; the teal in the last row loses all saturation and
    // becomes grey at its own brightness, 0.5.
    const Case cases[] = {
        {{1, 0, 0, 1}, 0.5f, 1, {1, 0.5f, 0.5f, 1}},
        {{1, 0, 0, 0.5f}, 1, 0.5f, {0.5f, 0, 0, 0.5f}},
        {{0.2f, 0.4f, 0.8f, 1}, 1, 1, {0.2f, 0.4f, 0.8f, 1}},
        {{0, 0.5f, 0.5f, 1}, 0, 1, {0.5f, 0.5f, 0.5f, 1}},
    };
    LevelController& level = makeLevel();
    for (const Case& c : cases) {
        level.hsvSettings = {c.s, c.b};
        Color got = level.adjustedColor(c.in);
        EXPECT_NEAR(got.r, c.out.r, 1e-5f);
        EXPECT_NEAR(got.g, c.out.g, 1e-5f);
        EXPECT_NEAR(got.b, c.out.b, 1e-5f);
        // Alpha is compared exactly because it must pass through unchanged, while the colour
        // channels may pick up rounding in the conversion.
        EXPECT_EQ(got.a, c.out.a);
    }
}

}  // namespace
}  // namespace ks::testing
