// Off-screen pictures of the store, the prize strip while it spins and the reveal of a won car, checked for
// what a player would see: offer rows in their colours, the strip with its pointer, and the revealed piece
// standing bright over the darkened screen.
#include <gtest/gtest.h>

#include "data/utilities.h"
#include "menus/init.h"
#include "menus/popup_controller.h"
#include "menus/store_controller.h"
#include "minigame/mini_game_controller.h"
#include "platform/l10n/localization.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/game/race/screen_shots.h"

namespace ks::testing {
namespace {

FreeOfferData offer(FreeOfferType t, int coins) {
    FreeOfferData o;
    o.offerType = static_cast<int>(t);
    o.coins = coins;
    return o;
}

TEST(EconomyLook, StoreRowsStripAndRevealLookLikeTheGame) {
    MiniGameController::seedForTests = 3;
    MenuFixture f;
    ScreenShots shots(f.screens());
    if (!shots.ok()) GTEST_SKIP() << "no off-screen GL here";
    f.profile().setTickets(2);
    f.profile().setMiniGameSpinCount(1);  // the next spin wins a car
    f.profile().setNextBonusDate(
        std::chrono::year_month_day{std::chrono::sys_days{Utilities::localToday()} + std::chrono::days{1}});
    f.boot();
    f.game().step(10);
    PopupController::hide();
    Init::syncedData().freeOffers = {offer(FreeOfferType::FBLIKE, 2000), offer(FreeOfferType::SIGNIN, 3000),
                                     offer(FreeOfferType::RATE, 1000), offer(FreeOfferType::TWITTER, 1500)};
    f.press("storeButton");
    Frame store = shots.take("store");
    // Four rows in the window's middle; the blue like row is the top one.
    const float blueRow = store.average(0.25f, 0.26f, 0.45f, 0.32f,
                                        [](const uint8_t* p) { return p[2] > p[0] + 40 ? 1.0 : 0.0; });
    EXPECT_GT(blueRow, 0.5f) << "the like row is not drawn in its blue";
    if (std::getenv("KESTRUNE_SCREENSHOT_DIR")) {
        Localization::instance().setLanguage("de");
        f.game().step();
        shots.take("store_de");
        f.press("storeCloseButton");
        f.press("dailyBonusButton");
        f.game().step(2);
        shots.take("dailybonus_de");
        f.press("dailyBonusCloseButton");
        f.game().step(5);
        PopupController::hide();
        Localization::instance().setLanguage("en");
    } else {
        f.press("storeCloseButton");
    }

    f.press("bonusGameButton");
    f.press("prizeSpinButton");
    f.game().stepSeconds(3);
    Frame spinning = shots.take("prize_spinning");
    EXPECT_GT(spinning.accentShare(0.49f, 0.22f, 0.51f, 0.30f), 0.3f)
        << "the pointer is missing above the strip";
    EXPECT_GT(spinning.brightness(0.1f, 0.35f, 0.9f, 0.6f), 40) << "the strip's pieces are not showing";

    MiniGameController* prize = MiniGameController::instance();
    ASSERT_TRUE(f.game().stepUntil([&] { return prize->waitingForClose; }, 60 * 25));
    Frame reveal = shots.take("prize_car_revealed");
    EXPECT_GT(reveal.brightness(0.42f, 0.3f, 0.58f, 0.6f), reveal.brightness(0.0f, 0.3f, 0.12f, 0.6f) + 10)
        << "the revealed car does not stand out from the darkened screen";
    MiniGameController::seedForTests.reset();
}

}  // namespace
}  // namespace ks::testing
