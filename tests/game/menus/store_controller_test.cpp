// The store in the running menu: the rows of the settings' offers, paying an offer when the player comes
// back from the background (driven by the window's focus change, with real time passing meanwhile), once,
// the sign-in offer, and the main menu's shortcut to the next open offer.
#include "menus/store_controller.h"

#include <gtest/gtest.h>

#include "data/utilities.h"
#include "menus/init.h"
#include "menus/popup_controller.h"
#include "platform/os/url_opener.h"
#include "services/application_controller.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

FreeOfferData offer(FreeOfferType t, int coins) {
    FreeOfferData o;
    o.offerType = static_cast<int>(t);
    o.coins = coins;
    return o;
}

class StoreScreen {
  public:
    StoreScreen() {
        FreeOfferData::resetStartedFlags();
        UrlOpener::setOpenerProgram("true");  // no browser in tests; the log says what was opened
        f.profile().setNextBonusDate(std::chrono::year_month_day{
            std::chrono::sys_days{Utilities::localToday()} + std::chrono::days{1}});
        f.boot();
        f.game().step(10);
        PopupController::hide();
        Init::syncedData().freeOffers = {offer(FreeOfferType::VIDEO, 9), offer(FreeOfferType::RATE, 1000),
                                         offer(FreeOfferType::FBLIKE, 2000),
                                         offer(FreeOfferType::SIGNIN, 3000),
                                         offer(FreeOfferType::TWITTER, 1500)};
        store = StoreController::instance();
    }
    ~StoreScreen() {
        UrlOpener::setOpenerProgram("xdg-open");
        FreeOfferData::resetStartedFlags();
    }
    /// The window loses focus for `seconds` of real time, then comes back.
    void awayFor(double seconds) {
        f.game().engine().notifyApplicationPause(true);
        f.game().step();
        f.game().step(1, seconds);
        f.game().engine().notifyApplicationPause(false);
        f.game().step();
    }
    MenuFixture f;
    StoreController* store = nullptr;
};

TEST(StoreController, AnOfferPaysOnceWhenThePlayerComesBackAfterMoreThanFiveSeconds) {
    StoreScreen s;
    s.f.press("storeButton");
    ASSERT_TRUE(s.store->isOpen());
    ASSERT_EQ(s.store->offers.size(), 4u) << "the video offer is not one the store shows";
    EXPECT_FALSE(s.f.showing("noOffersLeft"));
    EXPECT_EQ(s.store->offers[0].coinText->text, "+1,000");
    const int coins = s.f.profile().coins();

    Log::startCapture();
    s.f.press("offerButton0");  // rate
    EXPECT_TRUE(Log::contains("opening https://")) << "the desktop rates on the store's web page";
    s.awayFor(3);
    EXPECT_EQ(s.f.profile().coins(), coins) << "back after 3 s pays nothing";
    EXPECT_TRUE(s.store->offers[0].offerData.offerStarted());
    s.awayFor(10);
    EXPECT_EQ(s.f.profile().coins(), coins + 1000);
    EXPECT_TRUE(s.f.profile().offerRateCompleted());
    s.f.game().step(2);
    EXPECT_TRUE(PopupController::instance()->isOpen());
    EXPECT_EQ(PopupController::instance()->titleLabel, "thankyou");
    PopupController::hide();
    ASSERT_EQ(s.store->offers.size(), 3u) << "a paid offer leaves the store";

    // Going away again, or starting the game anew, never pays it twice.
    s.awayFor(10);
    EXPECT_EQ(s.f.profile().coins(), coins + 1000);
    ASSERT_TRUE(s.f.game().loadScene("mainmenu", 10));
    s.f.game().step(10);
    FreeOfferData rate = offer(FreeOfferType::RATE, 1000);
    rate.setOfferStarted(true);
    s.awayFor(10);
    EXPECT_EQ(s.f.profile().coins(), coins + 1000);
    Log::stopCapture();
}

TEST(StoreController, TheLikeOfferOpensThePageInTheBrowserWhenNoAppTakesTheLink) {
    StoreScreen s;
    s.f.press("storeButton");
    Log::startCapture();
    s.f.press("offerButton1");  // like
    EXPECT_FALSE(Log::contains("facebook.com")) << "the web page waits a second for an app to take the link";
    s.f.game().stepSeconds(1.1);
    EXPECT_TRUE(Log::contains("opening https://www.facebook.com/"));
    Log::stopCapture();
}

TEST(StoreController, TheSignInOfferPaysThroughTheGameServiceAndTheMenuShowsTheNextOffer) {
    StoreScreen s;
    s.f.press("storeButton");
    ApplicationController::isLoggedIn = true;
    const int coins = s.f.profile().coins();
    s.f.press("offerButton2");  // sign in, already signed in
    EXPECT_EQ(s.f.profile().coins(), coins + 3000);
    EXPECT_TRUE(s.f.profile().offerSigninCompleted());
    ApplicationController::profileChanged.raise();  // another sign-in later pays nothing more
    EXPECT_EQ(s.f.profile().coins(), coins + 3000);
    PopupController::hide();
    s.f.press("storeCloseButton");
    s.f.game().step(2);
    // The rate offer is open, so the main menu's shortcut offers it with its coins.
    EXPECT_TRUE(s.f.showing("rateButton"));
    EXPECT_EQ(MenuController::instance()->rateCoinsLabel->text, "+1,000");
}

TEST(StoreController, AScreenShortOfCoinsOffersTheStore) {
    StoreScreen s;
    StoreController::offerWhenCoinsShort("notenoughcoinsforroom");
    s.f.game().step(2);
    PopupController* popup = PopupController::instance();
    ASSERT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->messageLabel, "notenoughcoinsforroom");
    ASSERT_EQ(popup->activeButtons.size(), 2u);
    popup->clickButton(*popup->activeButtons[1]);  // yes
    EXPECT_TRUE(s.store->isOpen());
}

}  // namespace
}  // namespace ks::testing
