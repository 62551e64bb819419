// The daily bonus window in the running menu: it opens by itself for a new player, pays once, and then
// counts down to tomorrow.
#include "menus/daily_bonus_controller.h"

#include <gtest/gtest.h>

#include "data/utilities.h"
#include "menus/menu_events.h"
#include "menus/popup_controller.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

using namespace std::chrono;

TEST(DailyBonusController, ANewPlayerGetsTheWindowClaimsDayOneAndSeesTomorrowsCountdown) {
    MenuFixture f;
    std::vector<AudioType> sounds;
    // Subscribed before the boot, so sounds asked for during start-up are collected too.
    auto listen = MenuEvents::soundRequested.subscribe([&](AudioType a) { sounds.push_back(a); });
    f.boot();
    f.game().step(10);
    DailyBonusController* bonus = DailyBonusController::instance();
    ASSERT_NE(bonus, nullptr);
    ASSERT_TRUE(bonus->isOpen()) << "a waiting bonus opens the window at start-up";
    auto& tile0 = bonus->dailyBonuses[0];
    EXPECT_EQ(tile0.dayLabel->text, "Day 1");
    EXPECT_EQ(tile0.giftLabel->text, "5 tickets");
    EXPECT_EQ(tile0.giftCoinLabel->text, "50,000 coins");
    EXPECT_TRUE(tile0.claimButtonGO->activeInHierarchy());
    EXPECT_TRUE(bonus->dailyBonuses[1].waitGO->activeInHierarchy());
    // Read before the press, so both payments are checked as differences and do not depend on the
    // starting balance.
    const int coins = f.profile().coins(), tickets = f.profile().tickets();

    f.press("claimButton");
    EXPECT_EQ(f.profile().coins(), coins + 50000);
    EXPECT_EQ(f.profile().tickets(), tickets + 5);
    EXPECT_FALSE(bonus->isOpen()) << "claiming closes the window";
    EXPECT_EQ(MenuController::instance()->pendingTicketParticles, 4)
        << "one ticket flies at once, four follow";
    // Just past one interval of 0.3 s and well short of the second at 0.6 s, so exactly one of the
    // four waiting tickets leaves.
    f.game().stepSeconds(0.32);
    EXPECT_EQ(MenuController::instance()->pendingTicketParticles, 3) << "one ticket every 0.3 s";
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), AudioType::COIN_COUNTING), sounds.end());

    // Reopened from the icon: day 1 claimed, day 2 counting down to midnight.
    f.game().step(10);
    PopupController::hide();
    f.press("dailyBonusButton");
    f.game().step(2);
    ASSERT_TRUE(bonus->isOpen());
    EXPECT_TRUE(tile0.claimedGO->activeInHierarchy());
    EXPECT_FALSE(tile0.claimButtonGO->activeInHierarchy()) << "the claim can be pressed only once a day";
    auto& tile1 = bonus->dailyBonuses[1];
    EXPECT_TRUE(tile1.waitGO->activeInHierarchy());
    const int64_t now = Utilities::currentTimestamp();
    // The division drops the time of day and the added 1 moves to the next day: 100000 gives (1 +
    // 1) * 86400 = 172800, so 72800 seconds are left.
    const int64_t midnight = (now / 86400 + 1) * 86400;
    // Turns the label back into seconds, so "05:30:00" becomes 19800. A text that does not parse
    // leaves zeros.
    const int64_t shown = [&] {
        int h = 0, m = 0, s = 0;
        std::sscanf(tile1.waitTimeLeftLabel->text.c_str(), "%d:%d:%d", &h, &m, &s);
        return int64_t{h} * 3600 + m * 60 + s;
    }();
    // The label was written before the clock was read here, so a second may have passed in
    // between.
    EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(midnight - now), 2.0)
        << tile1.waitTimeLeftLabel->text;
    // The claim button is hidden by now, so its handler is called directly: the handler itself
    // must refuse a second payment.
    bonus->buttonClaimNowClicked();
    EXPECT_EQ(f.profile().coins(), coins + 50000) << "paid twice";
}

}  // namespace
}  // namespace ks::testing
