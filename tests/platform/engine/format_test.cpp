/*
 * Fixes the exact texts that numbers and clock times turn into. A table pairs each formatter with
 * an input and its expected text, covering grouping, decimals, ties and signs. The last case
 * repeats two of them under a comma-decimal locale, where the output has to stay the same.
 */
#include "platform/engine/format.h"

#include <gtest/gtest.h>

#include <clocale>

namespace ks {
namespace {

TEST(Format, NumberTextsUseOneCultureAndRoundHalfAwayFromZero) {
    struct Case {
        std::string (*fn)(double);
        double in;
        const char* out;
    };
    // Ties move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. A negative value that
    // rounds to zero loses its sign, so -0.4 gives "0". Grouping commas come from formatN0 alone.
    const Case cases[] = {
        {formatN0, 0, "0"},
        {formatN0, 999, "999"},
        {formatN0, 1000, "1,000"},
        {formatN0, 1234.5, "1,235"},
        {formatN0, -1234, "-1,234"},
        {formatN0, -1234.5, "-1,235"},
        {formatN0, 1234567890, "1,234,567,890"},
        {formatN0, 999999.5, "1,000,000"},
        {formatN0, -0.4, "0"},
        {format0_0, 0.25, "0.3"},
        {format0_0, -0.25, "-0.3"},
        {format0_0, 12, "12.0"},
        {format0_0, 0.04, "0.0"},
        {format0_00, 2.675, "2.68"},  // the double is 2.67499999…; players read 2.675
        {format0_00, 1.005, "1.01"},
        {format0_00, 0.1 + 0.2, "0.30"},
        {format0_00, 123456.789, "123456.79"},
        {format0_00, -0.001, "0.00"},
        {format0_00, 9.995, "10.00"},
        {format0, 2.5, "3"},
        {format0, -2.5, "-3"},
        {format0, 1e6, "1000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << "value " << c.in;
}

TEST(Format, ClockPartsHaveAtLeastTwoDigits) {
    EXPECT_EQ(formatClock(1, 2, 3), "01:02:03");
    EXPECT_EQ(formatClock(123, 0, 59), "123:00:59");
    EXPECT_EQ(format00(7), "07");
    // The sign is not counted as one of the two digits.
    EXPECT_EQ(format00(-7), "-07");
    EXPECT_EQ(format00(100), "100");
}

TEST(Format, MachineLocaleDoesNotLeakIn) {
    // A German desktop would print "1.234,5"; the game's texts must not change with it.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed here";
    EXPECT_EQ(format0_0(1234.5), "1234.5");
    EXPECT_EQ(formatN0(1234.5), "1,235");
    // setlocale changes the whole process, so the default is put back for tests that run later.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace ks
