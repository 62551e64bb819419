/*
 * Checks the small helpers that turn device facts, texts, clock times and JSON into values the
 * game can use. Most cases sit on a boundary or feed in empty, oversized or broken input. The
 * tests share no fixture and can run in any order. The one that changes the process's time zone
 * puts the old setting back before it checks its result.
 */
#include "data/utilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "data/extensions.h"

namespace ks {
namespace {

TEST(Utilities, QualityLevelScoresTheMachine) {
    struct Case {
        const char* what;
        int cores, shader, gpuMB, width, memMB;
        int expected;
    };
    // Four cores, shader level 30, 220 MB of graphics memory and a width of 1280 earn one point
    // each; system memory earns one above 512 MB and a second above 1024 MB. A score of 2 gives
    // level 0, 3 and 5 give level 1, and 6 gives level 2.
    const Case cases[] = {
        {"mid-range phone, 1080 px", 4, 30, 256, 1080, 2048, 1},  // scores 5
        {"same with 1280 px", 4, 30, 256, 1280, 2048, 2},         // scores 6
        {"full HD desktop", 8, 50, 4096, 1920, 16384, 2},
        {"nothing known", 1, 0, 0, 0, 0, 0},
        {"scores 2", 4, 30, 0, 0, 0, 0},
        {"scores 3", 4, 30, 220, 0, 0, 1},
        {"just below every limit", 3, 29, 219, 1279, 512, 0},
        {"just at every limit", 4, 30, 220, 1280, 1025, 2},  // the memory limits are 'more than'
        {"memory at 1024 MB counts once", 4, 30, 220, 1280, 1024, 1},
    };
    for (const Case& c : cases) {
        DeviceFacts f;
        f.processorCount = c.cores;
        f.shaderLevel = c.shader;
        f.graphicsMemoryMB = c.gpuMB;
        f.screenWidth = c.width;
        f.systemMemoryMB = c.memMB;
        EXPECT_EQ(Utilities::calculateDeviceQualityLevel(f), c.expected) << c.what;
    }
}

// An on-screen keyboard counts as having no keys, so only a physical one selects the joystick
// mode.
TEST(Utilities, ControlModeDefaultsToTiltOnlyWithoutHardwareKeys) {
    DeviceFacts f;
    f.keyboard = KeyboardType::Physical;
    EXPECT_EQ(Utilities::defaultControlMode(f), ControlMode::JOYSTICK);
    f.keyboard = KeyboardType::None;
    EXPECT_EQ(Utilities::defaultControlMode(f), ControlMode::GYRO);
    f.keyboard = KeyboardType::OnScreen;
    EXPECT_EQ(Utilities::defaultControlMode(f), ControlMode::GYRO);
}

TEST(Utilities, UcFirstUpperCasesOnlyTheFirstCharacter) {
    EXPECT_EQ(Utilities::ucFirst("a"), "A");
    EXPECT_EQ(Utilities::ucFirst("village"), "Village");
    EXPECT_EQ(Utilities::ucFirst(""), "");
    EXPECT_EQ(Utilities::ucFirst("desert Road"), "Desert Road");
}

TEST(Utilities, LocalTimestampRunsAheadOfUtcByTheZoneOffset) {
    const char* previous = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::string saved = previous ? previous : "";
    ::setenv("TZ", "<+03>-3", 1);  // POSIX rule: three hours east of Greenwich, no zone files needed
    ::tzset();
    const int64_t utc = Utilities::currentUtcTimestamp();
    const int64_t local = Utilities::currentTimestamp();
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // Three hours are 3 * 3600 = 10800 s. The two clocks are read one after the other, so a second
    // may tick over between them.
    EXPECT_NEAR(static_cast<double>(local - utc), 10800.0, 1.0);
}

TEST(Utilities, TimesBeyondTheStoresRangeAreHeldAtItsEnds) {
    EXPECT_EQ(Utilities::clampToInt32(int64_t{1} << 40), 2147483647);
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // before the minus is applied.
    EXPECT_EQ(Utilities::clampToInt32(-(int64_t{1} << 40)), -2147483647 - 1);
    EXPECT_EQ(Utilities::clampToInt32(1'700'000'000), 1'700'000'000);
}

TEST(Extensions, DictionaryFromJsonKeepsNumbersAndTexts) {
    auto map =
        Extensions::dictionaryFromJson(R"({"freeTicket": 3, "freeCar": "actros", "freeDuration": "5400"})");
    ASSERT_EQ(map.size(), 3u);
    EXPECT_TRUE(map["freeTicket"].is_number_integer());
    EXPECT_EQ(map["freeTicket"].get<int>(), 3);
    EXPECT_TRUE(map["freeCar"].is_string());
    EXPECT_TRUE(map["freeDuration"].is_string()) << "callers convert texts to numbers themselves";
    // Valid JSON that is not an object and text that does not parse both give an empty map instead
    // of an exception.
    EXPECT_TRUE(Extensions::dictionaryFromJson("[1,2]").empty());
    EXPECT_TRUE(Extensions::dictionaryFromJson("{broken").empty());
}

}  // namespace
}  // namespace ks
