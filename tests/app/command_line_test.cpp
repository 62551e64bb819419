/*
 * Checks the command line parser from both sides, and the help text against the race data. A table
 * of bad argument lists must each fail with a telling message, then valid lists must parse into
 * the expected options. The last test takes the car and level names from RaceData, so a new one
 * missing from the help is noticed without a change here.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "race/race_data.h"

namespace ks::app {
namespace {

// Every way a player may mistype a command line gets a clear error naming the flag, never a silently
// misread option.
TEST(CommandLine, RefusesMissingValuesStrayWordsAndFlagsThatCannotGoTogether) {
    struct Case {
        std::vector<std::string> args;
        // Compared as a substring, so the wording around it may change without breaking the case.
        std::string errorPart;
    };
    // A flag after a flag that needs a value counts as a missing value, even the short -h. The
    // --screenshot and --headless pair appears in both orders because the clash must not depend on
    // which comes first.
    const Case cases[] = {
        {{"--level", "--mode", "ENDLESS"},
         "--level needs a value (ID), but is followed by the flag '--mode'"},
        {{"--car", "-h"}, "--car needs a value (MODEL), but is followed by the flag '-h'"},
        {{"--level"}, "--level needs a value (ID)"},
        {{"--headless", "--screenshot", "shot.png"}, "--screenshot cannot be used with --headless"},
        {{"--screenshot=shot.png", "--headless"}, "--screenshot cannot be used with --headless"},
        {{"desert"}, "unexpected argument 'desert'"},
        {{"--levle", "desert"}, "unknown flag '--levle'"},
        {{"-x"}, "unknown flag '-x'"},
        {{"-h=1"}, "unknown flag '-h=1'"},
        {{"--mute=yes"}, "--mute takes no value"},
        {{"--room", "3"}, "--room needs --mode MULTIPLAYER"},
        {{"--mode", "MULTIPLAYER", "--room", "0"}, "--room expects a room id above 0"},
        {{"--mode", "MULTIPLAYER", "--rematch"}, "--rematch needs --room"},
        {{"--mode", "MULTIPLAYER", "--room", "3", "--seed", "4"}, "leave out --level, --seed"},
        {{"--mode", "MULTIPLAYER", "--room", "3", "--opponent-run", "a.json"}, "leave out --level, --seed"},
    };
    for (const Case& c : cases) {
        ParseResult r = parseCommandLine(c.args);
        // The message prints the first argument, so a case in the table must have at least one.
        EXPECT_FALSE(r.ok()) << c.args.front();
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << "got: " << r.error;
    }
}

TEST(CommandLine, TakesValuesInBothFormsShortHelpAndNegativeNumbers) {
    // Both -3 and a lone - start with a dash yet must be taken as values, unlike the -h after
    // --car in the table above. The two --level flags use different forms, so the repeat rule is
    // checked across them.
    ParseResult r = parseCommandLine(
        {"--level=desert", "--mode", "ENDLESS", "--seed", "-3", "--screenshot", "-", "--level", "city"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.options.level, "city");  // the last of a repeated flag wins
    EXPECT_EQ(r.options.mode, "ENDLESS");
    EXPECT_EQ(r.options.seed, -3);
    EXPECT_EQ(r.options.screenshot, "-");

    ParseResult match =
        parseCommandLine({"--mode", "MULTIPLAYER", "--room=7", "--rematch", "--car", "golf_r4"});
    ASSERT_TRUE(match.ok()) << match.error;
    EXPECT_EQ(match.options.room, 7);
    EXPECT_TRUE(match.options.rematch);

    ParseResult help = parseCommandLine({"-h"});
    ASSERT_TRUE(help.ok()) << help.error;
    EXPECT_TRUE(help.options.help);
    // Help answers even beside flags that could not run together.
    EXPECT_TRUE(parseCommandLine({"--headless", "--screenshot", "x.png", "--help"}).ok());
}

TEST(CommandLine, HelpNamesEveryCarAndLevelAndTheShortForm) {
    const std::string help = helpText();
    EXPECT_NE(help.find("-h, --help"), std::string::npos);
    // With an empty car list the loop below would check nothing and still pass.
    ASSERT_FALSE(RaceData::carModels().empty());
    for (const std::string& car : RaceData::carModels())
        EXPECT_NE(help.find(car), std::string::npos) << "--help does not name the car " << car;
    for (const std::string& level : RaceData::levelIds())
        EXPECT_NE(help.find(level), std::string::npos) << "--help does not name the level " << level;
}

}  // namespace
}  // namespace ks::app
