/*
 * Turns the stored next date and last claimed day into today's streak state, the payout and the
 * tile contents. claim() and tiles() both start from calculateBonus(), which may write to the
 * profile, so merely drawing the tiles can store a restarted streak.
 */
#include "menus/daily_bonus_calendar.h"

#include <algorithm>

#include "platform/engine/format.h"
#include "platform/l10n/localization.h"

namespace ks {

namespace {
using namespace std::chrono;
constexpr int64_t secondsPerDay = 86400;
constexpr int bigCoinPicture = 2000;
}  // namespace

DailyBonusGift DailyBonusCalendar::bonusForDay(int /*day*/) { return {coinsPerDay, ticketsPerDay}; }

year_month_day DailyBonusCalendar::dateOf(int64_t localSeconds) {
    // Rounds down for times before 1970 as well: -1 gives day -1, and so does -86400, where plain
    // division would put -1 on day 0.
    int64_t day = localSeconds >= 0 ? localSeconds / secondsPerDay
                                    : -((-localSeconds + secondsPerDay - 1) / secondsPerDay);
    return year_month_day{sys_days{days{day}}};
}

DailyBonusCalendar::State DailyBonusCalendar::calculateBonus(DataController& profile, year_month_day today) {
    State s;
    std::optional<year_month_day> next = profile.nextBonusDate();
    if (next && sys_days{today} <= sys_days{*next}) {
        s.nextBonusDayNumber = profile.lastClaimedDailyBonusDayNumber() + 1;
        s.canClaim = sys_days{today} == sys_days{*next};  // before it: claimed today, or the clock went back
        s.nextBonusDate = *next;
        return s;
    }
    // A missed day, or the first use: day 1 can be claimed now.
    profile.payment().setNextBonusDate(today).setLastClaimedDailyBonusDayNumber(0).commit();
    s.nextBonusDayNumber = 1;
    s.canClaim = true;
    s.nextBonusDate = today;
    return s;
}

std::optional<DailyBonusGift> DailyBonusCalendar::claim(DataController& profile, year_month_day today) {
    // Worked out afresh, so a second claim on the same day finds tomorrow's date stored and gets
    // nullopt.
    State s = calculateBonus(profile, today);
    if (!s.canClaim) return std::nullopt;
    DailyBonusGift gift = bonusForDay(s.nextBonusDayNumber);
    profile.payment()
        .setLastClaimedDailyBonusDayNumber(s.nextBonusDayNumber)
        .setNextBonusDate(year_month_day{sys_days{today} + days{1}})
        .addCoins(gift.coins, CoinTransactionType::DAILYBONUS)
        .addTickets(gift.tickets)
        .commit();
    return gift;
}

std::array<DailyBonusCalendar::Tile, 4> DailyBonusCalendar::tiles(DataController& profile, int64_t now) {
    State s = calculateBonus(profile, dateOf(now));
    std::array<Tile, 4> out;
    // With day 5 next, the tiles show days 4 to 7; with day 1 next there is no day before it, so
    // they show 1 to 4.
    const int first = std::max(s.nextBonusDayNumber - 1, 1);
    for (int i = 0; i < 4; ++i) {
        Tile& t = out[static_cast<size_t>(i)];
        t.day = first + i;
        t.gift = bonusForDay(t.day);
        t.dayLabel = formatIndexed(tr("day"), {std::to_string(t.day)});
        if (t.gift.tickets > 0) {
            t.ticketLine = formatIndexed(tr("bonus_ticket"), {std::to_string(t.gift.tickets)});
            if (t.gift.tickets >= 2)
                t.ticketPicture = GiftPicture::TICKET_MULTIPLE;
            else
                t.ticketPicture = t.gift.coins > 0 ? GiftPicture::TICKET_SMALL : GiftPicture::TICKET_BIG;
        }
        if (t.gift.coins > 0) {
            t.coinLine = formatIndexed(tr("bonus_coin"), {formatN0(t.gift.coins)});
            t.bigCoinPicture = t.gift.coins > bigCoinPicture;
        }
        // The next day itself falls through to WAIT when it can't be claimed yet, as it is not
        // below nextBonusDayNumber either.
        if (t.day == s.nextBonusDayNumber && s.canClaim) {
            t.mark = Mark::CLAIM;
        } else if (t.day < s.nextBonusDayNumber) {
            t.mark = Mark::CLAIMED;
        } else {
            t.mark = Mark::WAIT;
            const int64_t opens =
                (sys_days{s.nextBonusDate} + days{t.day - s.nextBonusDayNumber}).time_since_epoch().count() *
                secondsPerDay;
            // Both values count local seconds, so a day opens at local midnight. At 22:00 after a
            // claim, the next tile has 7200 seconds left and the one after it 93600, shown as 26
            // hours.
            t.secondsLeft = std::max<int64_t>(0, opens - now);
            const int64_t h = t.secondsLeft / 3600, m = t.secondsLeft / 60 % 60, sec = t.secondsLeft % 60;
            t.waitText = formatClock(static_cast<int>(std::min<int64_t>(h, 999999)), static_cast<int>(m),
                                     static_cast<int>(sec));
        }
    }
    return out;
}

}  // namespace ks
