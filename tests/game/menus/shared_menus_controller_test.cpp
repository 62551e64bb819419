// The top bar's coin counter counts to a new balance over one second of game time and flashes green for a
// gain, red for a loss, back to gold at the end.
#include "menus/shared_menus_controller.h"

#include <gtest/gtest.h>

#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

void expectColor(Color got, Color want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 0.02f) << what;
    EXPECT_NEAR(got.g, want.g, 0.02f) << what;
    EXPECT_NEAR(got.b, want.b, 0.02f) << what;
}

TEST(SharedMenus, TheCoinCounterCountsUpAtTheChosenMomentsAndFlashesByDirection) {
    struct Moment {
        double seconds;  // since the change
        const char* text;
        float towardFlash;  // 0 gold, 1 the flash colour
    };
    const Moment gain[] = {{0.25, "5,250", 0.5f}, {0.5, "5,500", 1.0f}, {0.75, "5,750", 0.5f}};
    MenuFixture f;
    f.game().setFrameSeconds(0.05);
    f.boot();
    SharedMenusController* bar = SharedMenusController::instance();
    ASSERT_EQ(bar->coinsLabel->text, "5,000");
    f.profile().addCoins(1000, CoinTransactionType::SINGLEPLAYER);
    double at = 0;
    for (const Moment& m : gain) {
        SCOPED_TRACE(m.seconds);
        f.game().stepSeconds(m.seconds - at, 0.05);
        at = m.seconds;
        EXPECT_EQ(bar->coinsLabel->text, m.text);
        expectColor(bar->coinsLabel->color,
                    lerp(SharedMenusController::counterGold, SharedMenusController::gainGreen, m.towardFlash),
                    "a gain flashes green");
    }
    f.game().stepSeconds(0.3, 0.05);
    EXPECT_EQ(bar->coinsLabel->text, "6,000");
    expectColor(bar->coinsLabel->color, SharedMenusController::counterGold, "gold again at the end");
    EXPECT_EQ(bar->oldCoins, 6000);

    f.profile().removeCoins(2000, CoinTransactionType::LEVELPURCHASE);
    f.game().stepSeconds(0.5, 0.05);
    EXPECT_EQ(bar->coinsLabel->text, "5,000");
    expectColor(bar->coinsLabel->color, SharedMenusController::lossRed, "a loss flashes red");
    f.game().stepSeconds(0.6, 0.05);
    EXPECT_EQ(bar->coinsLabel->text, "4,000");
}

}  // namespace
}  // namespace ks::testing
