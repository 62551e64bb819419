#pragma once
// The daily bonus's calendar: which streak day can be claimed today, the claim itself, and what the four day
// tiles show at a given moment. Days are local calendar dates; claiming moves the next date to tomorrow, a
// missed day restarts the streak at day 1, and a clock moved back before the stored date keeps the bonus
// locked until that date comes.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "data/data_controller.h"

namespace ks {

struct DailyBonusGift {
    int coins = 0;
    int tickets = 0;
};

class DailyBonusCalendar {
  public:
    /// The same for every day of the streak.
    static constexpr int coinsPerDay = 50000;
    static constexpr int ticketsPerDay = 5;
    static DailyBonusGift bonusForDay(int day);

    struct State {
        int nextBonusDayNumber = 1;  // the streak day claimable now or next
        bool canClaim = false;
        std::chrono::year_month_day nextBonusDate;  // the date that day opens
    };
    /// Works today's state out from the profile; a missed day (or a first use) stores the restart at day 1.
    static State calculateBonus(DataController& profile, std::chrono::year_month_day today);
    /// Pays today's bonus, with its streak day and tomorrow's date, in one write. Nothing (nullopt) when
    /// today's bonus was claimed already.
    static std::optional<DailyBonusGift> claim(DataController& profile, std::chrono::year_month_day today);

    enum class Mark { CLAIM, CLAIMED, WAIT };
    enum class GiftPicture { NONE, TICKET_SMALL, TICKET_BIG, TICKET_MULTIPLE };
    struct Tile {
        int day = 0;
        DailyBonusGift gift;
        std::string dayLabel;    // "Day 3"
        std::string ticketLine;  // "5 tickets", empty without tickets
        std::string coinLine;    // "50,000 coins", empty without coins; shown in coinLineColour
        GiftPicture ticketPicture = GiftPicture::NONE;
        bool bigCoinPicture = false;  // above 2000 coins; the small coin picture otherwise
        Mark mark = Mark::WAIT;
        int64_t secondsLeft = 0;  // WAIT: until the day opens
        std::string waitText;     // WAIT: "hh:mm:ss", the hours running past 24
    };
    static constexpr const char* coinLineColour = "#ffd800";
    /// The four tiles at local time `now` (seconds as Utilities::currentTimestamp counts them): the day
    /// before the claimable one (or day 1) and the three after it.
    static std::array<Tile, 4> tiles(DataController& profile, int64_t now);
    /// The local date of a Utilities::currentTimestamp() value.
    static std::chrono::year_month_day dateOf(int64_t localSeconds);
};

}  // namespace ks
