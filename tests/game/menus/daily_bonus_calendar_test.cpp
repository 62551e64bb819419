// The daily bonus over a run of claim dates, the four tiles at chosen moments, and a claim surviving a kill.
#include "menus/daily_bonus_calendar.h"

#include <gtest/gtest.h>

#include "data/profile_fixture.h"
#include "support/killed_child.h"

namespace ks::data_testing {
namespace {

using namespace std::chrono;
using testing_support::runKilledAfter;
using Mark = DailyBonusCalendar::Mark;

// Counts the days since 1970 times 86400 and adds the time of day, with no time zone applied.
// Midnight of a day is therefore an exact multiple of 86400, which the countdowns below rest on: 2
// January 1970 at 01:00 gives 90000.
int64_t localSeconds(year_month_day d, int h, int m = 0, int s = 0) {
    return sys_days{d}.time_since_epoch().count() * 86400 + h * 3600 + m * 60 + s;
}

// The steps share one profile and run in order, so each date is judged against what the earlier
// claims stored. Adding, removing or moving a row changes the days expected after it.
TEST_F(ProfileTest, TheStreakOverARunOfClaimDates) {
    struct Step {
        year_month_day date;
        int claimedDay;  // 0: the claim is refused
        const char* what;
    };
    const Step steps[] = {
        {2026y / 12 / 25, 1, "a new player claims day 1 at once"},
        {2026y / 12 / 25, 0, "the same day again"},
        {2026y / 12 / 26, 2, "the next day"},
        {2026y / 12 / 24, 0, "the clock moved back a day"},
        {2026y / 12 / 26, 0, "back to the day already claimed"},
        {2026y / 12 / 27, 3, "the streak goes on after the clock came back"},
        {2026y / 12 / 31, 1, "days skipped restart the streak"},
        {2027y / 1 / 1, 2, "over the year's end"},
        {2027y / 2 / 28, 1, "another gap"},
        {2027y / 3 / 1, 2, "no leap day in 2027"},
        {2028y / 2 / 28, 1, "a year later"},
        {2028y / 2 / 29, 2, "the leap day"},
        {2028y / 3 / 1, 3, "after the leap day"},
    };
    for (const Step& s : steps) {
        // Read afresh in each step, so the payment is checked against the balance just before this
        // claim.
        const int coins = profile().coins(), tickets = profile().tickets();
        auto gift = DailyBonusCalendar::claim(profile(), s.date);
        if (s.claimedDay == 0) {
            EXPECT_FALSE(gift) << s.what;
            EXPECT_EQ(profile().coins(), coins) << s.what;
            continue;
        }
        // A claim that fails here ends the test, because the later steps build on the date it
        // would have stored.
        ASSERT_TRUE(gift) << s.what;
        EXPECT_EQ(profile().lastClaimedDailyBonusDayNumber(), s.claimedDay) << s.what;
        // Going through sys_days carries the added day over month and year ends: 28 February 2028
        // gives the 29th, 31 December 2026 gives 1 January 2027.
        EXPECT_EQ(profile().nextBonusDate(), year_month_day{sys_days{s.date} + days{1}}) << s.what;
        EXPECT_EQ(profile().coins(), coins + 50000) << s.what;
        EXPECT_EQ(profile().tickets(), tickets + 5) << s.what;
    }
}

TEST_F(ProfileTest, AMissedDayStoresDayZeroUntilTheNextClaim) {
    DailyBonusCalendar::claim(profile(), 2026y / 12 / 25);
    DailyBonusCalendar::claim(profile(), 2026y / 12 / 26);
    // The claims on the 25th and 26th leave the 27th as the next date, so asking on the 28th finds
    // a missed day. The call also writes to the profile: nothing is claimed, yet the stored day
    // drops to 0 and the stored date moves to the 28th.
    auto state = DailyBonusCalendar::calculateBonus(profile(), 2026y / 12 / 28);
    EXPECT_TRUE(state.canClaim);
    EXPECT_EQ(state.nextBonusDayNumber, 1);
    EXPECT_EQ(profile().lastClaimedDailyBonusDayNumber(), 0);
    EXPECT_EQ(profile().nextBonusDate(), 2026y / 12 / 28);
}

TEST_F(ProfileTest, AnUnreadableDateLetsThePlayerClaimDayOneNow) {
    store().setString("nextBonusDate", "not a date");
    // With six days stored, a streak carried on would offer day 7; the expected 1 proves that the
    // bad date drops it.
    store().setInt("lastClaimedDailyBonusDayNumber", 6);
    Log::setEcho(false);
    auto state = DailyBonusCalendar::calculateBonus(profile(), 2026y / 12 / 25);
    EXPECT_TRUE(state.canClaim);
    EXPECT_EQ(state.nextBonusDayNumber, 1);
}

TEST_F(ProfileTest, TilesAtChosenMoments) {
    struct Expect {
        int day;
        Mark mark;
        const char* wait;
    };
    // Compares the four tiles in order. The gift lines and pictures are expected to be the same on
    // each tile, so only day, mark and waiting time vary between calls.
    auto check = [&](int64_t now, std::array<Expect, 4> want, const char* what) {
        auto tiles = DailyBonusCalendar::tiles(profile(), now);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(what) + ", tile " + std::to_string(i));
            EXPECT_EQ(tiles[i].day, want[i].day);
            EXPECT_EQ(tiles[i].dayLabel, "Day " + std::to_string(want[i].day));
            EXPECT_EQ(tiles[i].mark, want[i].mark);
            EXPECT_EQ(tiles[i].waitText, want[i].wait);
            EXPECT_EQ(tiles[i].ticketLine, "5 tickets");
            EXPECT_EQ(tiles[i].coinLine, "50,000 coins");
            EXPECT_EQ(tiles[i].ticketPicture, DailyBonusCalendar::GiftPicture::TICKET_MULTIPLE);
            EXPECT_TRUE(tiles[i].bigCoinPicture);
        }
    };
    const year_month_day xmas = 2026y / 12 / 25;
    // From 10:00 there are 14 hours to midnight, and each further tile adds 24. The hours run past
    // 24 instead of turning into days.
    check(localSeconds(xmas, 10),
          {{{1, Mark::CLAIM, ""},
            {2, Mark::WAIT, "14:00:00"},
            {3, Mark::WAIT, "38:00:00"},
            {4, Mark::WAIT, "62:00:00"}}},
          "first opening");
    DailyBonusCalendar::claim(profile(), xmas);
    // Claiming day 1 keeps it as the first tile, now marked as claimed, and day 2 takes over the
    // countdown to midnight.
    check(localSeconds(xmas, 23, 59, 58),
          {{{1, Mark::CLAIMED, ""},
            {2, Mark::WAIT, "00:00:02"},
            {3, Mark::WAIT, "24:00:02"},
            {4, Mark::WAIT, "48:00:02"}}},
          "just before midnight after claiming day 1");
    // Four more days claimed: after day 5 the tiles show days 5 to 8.
    for (int d = 26; d <= 29; ++d) DailyBonusCalendar::claim(profile(), 2026y / 12 / d);
    check(localSeconds(2026y / 12 / 29, 18, 30),
          {{{5, Mark::CLAIMED, ""},
            {6, Mark::WAIT, "05:30:00"},
            {7, Mark::WAIT, "29:30:00"},
            {8, Mark::WAIT, "53:30:00"}}},
          "after day 5");
    // At 00:00:00 exactly, day 6 is already open and day 7 has a full 24 hours left. Day 5 stays
    // in front because it is still the last day claimed.
    check(localSeconds(2026y / 12 / 30, 0),
          {{{5, Mark::CLAIMED, ""},
            {6, Mark::CLAIM, ""},
            {7, Mark::WAIT, "24:00:00"},
            {8, Mark::WAIT, "48:00:00"}}},
          "day 6 opens at midnight");
}

TEST_F(ProfileTest, AClaimSurvivesAKillRightAfterItAndCannotBeClaimedAgain) {
    setPreferences(nullptr);
    // The callback opens the store itself and reports whether the claim was granted, so the claim
    // is made through a store opened inside the run that gets killed.
    ASSERT_EQ(runKilledAfter([&] {
                  openStore();
                  return DailyBonusCalendar::claim(profile(), 2026y / 12 / 25).has_value();
              }),
              0);
    // Opened again so that the checks below read what reached storage before the kill.
    openStore();
    EXPECT_EQ(profile().coins(), 5000 + 50000);
    EXPECT_EQ(profile().tickets(), 5);
    EXPECT_EQ(profile().lastClaimedDailyBonusDayNumber(), 1);
    EXPECT_FALSE(DailyBonusCalendar::claim(profile(), 2026y / 12 / 25)) << "claimed twice by restarting";
}

}  // namespace
}  // namespace ks::data_testing
