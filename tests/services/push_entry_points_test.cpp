// The notification service's entry points: push payloads with their grants and popups, the push token, the
// install referrer, and the command line's stand-ins for them.
#include <gtest/gtest.h>

#include <climits>

#include "data/utilities.h"
#include "menus/free_car_popup_controller.h"
#include "menus/init.h"
#include "menus/popup_controller.h"
#include "platform/l10n/localization.h"
#include "services_fixture.h"

namespace ks::services_testing {
namespace {

// Feeds push payloads, a push token and an install referrer to the ApplicationController and
// checks what reaches the profile, the preference store, the popups and the sync posts. SetUp
// creates the services first, then a popup and the hooks that connect grants to popups. A payload
// changes the profile during the call itself, while the popup tests step a frame before they look
// at a window. The last test drops the fixture's controller and lets a boot scene create its own,
// so that launch notifications take their whole path.
class PushEntryPointsTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        app_ = &createServices();
        // Must hold before car_ is read below: back() on an empty car list is undefined.
        ASSERT_TRUE(app_->catalogueError.empty()) << app_->catalogueError;
        popup_ = &GameObject::create("Popup").addComponent<PopupController>();
        Init::installPushPopups();
        // Taking a model from the loaded catalogue keeps the tests free of any fixed car name.
        car_ = app_->cars.back().model;
    }
    // Keeps the order of activeButtons, so comparing the result with a list checks the number and
    // order of the buttons as well as their texts.
    std::vector<std::string> buttonLabels() const {
        std::vector<std::string> out;
        for (PopupButton* b : popup_->activeButtons) out.push_back(b->buttonLabel);
        return out;
    }
    ApplicationController* app_ = nullptr;
    PopupController* popup_ = nullptr;
    std::string car_;
};

TEST_F(PushEntryPointsTest, PayloadsGrantOnlySaneAmountsOfWhatTheCatalogueHas) {
    struct Case {
        const char* what;
        std::string payload;
        int tickets;  // added
        int coins;    // added
        bool carFree;
        int hours;  // in the popup, when the car was granted
    };
    const std::string car = car_;
    // Amounts out of range are refused whole, not trimmed: 1001 tickets add none. The three car
    // durations pin how half hours round, to the even neighbour: 5400 s is 1.5 h and shows 2, 9000
    // s is 2.5 h and also shows 2, 12600 s is 3.5 h and shows 4.
    const Case cases[] = {
        {"three tickets", R"({"freeTicket":3})", 3, 0, false, 0},
        {"tickets as text", R"({"freeTicket":"7"})", 7, 0, false, 0},
        {"coins", R"({"freeCoin":2500})", 0, 2500, false, 0},
        {"tickets and coins", R"({"freeTicket":1,"freeCoin":10})", 1, 10, false, 0},
        {"negative tickets", R"({"freeTicket":-5})", 0, 0, false, 0},
        {"zero coins", R"({"freeCoin":0})", 0, 0, false, 0},
        {"huge coins", R"({"freeCoin":99999999999})", 0, 0, false, 0},
        {"tickets beyond the cap", R"({"freeTicket":1001})", 0, 0, false, 0},
        {"fractional tickets", R"({"freeTicket":2.5})", 0, 0, false, 0},
        {"a bad value ends the payload there", R"({"freeTicket":"many","freeCoin":10})", 0, 0, false, 0},
        {"car for 5400 s", R"({"freeCar":")" + car + R"(","freeDuration":5400})", 0, 0, true, 2},
        {"car for 9000 s", R"({"freeCar":")" + car + R"(","freeDuration":"9000"})", 0, 0, true, 2},
        {"car for 12600 s", R"({"freeCar":")" + car + R"(","freeDuration":12600})", 0, 0, true, 4},
        {"car without a duration", R"({"freeCar":")" + car + R"("})", 0, 0, false, 0},
        {"unknown car", R"({"freeCar":"hover_tank","freeDuration":5400})", 0, 0, false, 0},
        {"negative duration", R"({"freeCar":")" + car + R"(","freeDuration":-3600})", 0, 0, false, 0},
        {"duration of a century", R"({"freeCar":")" + car + R"(","freeDuration":3153600000})", 0, 0, false,
         0},
        {"not an object", R"([1,2])", 0, 0, false, 0},
        {"not JSON", "freeTicket=3", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from 10 tickets and no free period, so a grant left by the case before
        // cannot pass for this one's, and a negative amount that got through would show as fewer
        // than 10.
        profile().setTickets(10);
        const int coinsBefore = profile().coins();
        profile().setCarFreeUntil(car, 0);
        // Stays -1 if no car popup is asked for, which keeps "not called" apart from a call with 0
        // hours.
        int shownHours = -1;
        // Records the hours in place of opening a window. It is set anew on every pass because it
        // captures c and shownHours, which live for one pass only.
        ApplicationController::pushPopups.freeCar = [&](const std::string& model, int hours) {
            EXPECT_EQ(model, car) << c.what;
            shownHours = hours;
        };
        app_->pushNotificationReceived(c.payload);
        EXPECT_EQ(profile().tickets(), 10 + c.tickets) << c.what;
        EXPECT_EQ(profile().coins(), coinsBefore + c.coins) << c.what;
        EXPECT_EQ(profile().hoursLeftForFreeCar(car) > 0, c.carFree) << c.what;
        EXPECT_EQ(shownHours, c.carFree ? c.hours : -1) << c.what;
    }
}

TEST_F(PushEntryPointsTest, TheFreePeriodEndsTheDurationAfterNowInUtcSeconds) {
    // The clock may tick during the call, so the stored end is checked against a range: no earlier
    // than this moment plus 7200 s and no later than the time of the last check plus 7200 s.
    const int64_t before = Utilities::currentUtcTimestamp();
    app_->pushNotificationReceived(R"({"freeCar":")" + car_ + R"(","freeDuration":7200})");
    EXPECT_TRUE(profile().isCarPurchased(car_)) << "a lent car drives like an owned one";
    EXPECT_EQ(profile().hoursLeftForFreeCar(car_), 2);
    EXPECT_GE(store().getInt64("carFree_" + car_), before + 7200);
    EXPECT_LE(store().getInt64("carFree_" + car_), Utilities::currentUtcTimestamp() + 7200);
}

TEST_F(PushEntryPointsTest, AGrantStopsAtTheTopOfTheBalanceInsteadOfWrapping) {
    // Leaves room for 2 of the 50 tickets; a plain int addition would overflow by 48.
    profile().setTickets(INT_MAX - 2);
    app_->pushNotificationReceived(R"({"freeTicket":50})");
    EXPECT_EQ(profile().tickets(), INT_MAX);
}

TEST_F(PushEntryPointsTest, TheTicketPopupAsksWithNoAndYesAndBothOnlyClose) {
    app_->pushNotificationReceived(R"({"freeTicket":3})");
    game_->step();
    ASSERT_TRUE(popup_->isOpen());
    const Localization& l10n = Localization::instance();
    EXPECT_EQ(popup_->titleLabel, l10n.translate("congratulations"));
    // The amount takes the place of the "%1" marker in the translated text, so the digit must be
    // there and the marker gone.
    EXPECT_NE(popup_->messageLabel.find('3'), std::string::npos) << popup_->messageLabel;
    EXPECT_EQ(popup_->messageLabel.find("%1"), std::string::npos) << popup_->messageLabel;
    EXPECT_EQ(buttonLabels(), (std::vector<std::string>{l10n.translate("no"), l10n.translate("yes")}));
    EXPECT_EQ(popup_->activeButtons[1]->color, PopupButtonColor::YELLOW);
    // Yes is the second button. Clicking it neither adds to the 3 tickets nor takes them back,
    // since the grant was made when the payload came in.
    popup_->clickButton(*popup_->activeButtons[1]);
    EXPECT_FALSE(popup_->isOpen());
    EXPECT_EQ(profile().tickets(), 3) << "the tickets stay granted (the profile starts with none)";
}

TEST_F(PushEntryPointsTest, CoinsShowThePopupWithOneYellowOk) {
    const Localization& l10n = Localization::instance();
    app_->pushNotificationReceived(R"({"freeCoin":100})");
    game_->step();
    ASSERT_TRUE(popup_->isOpen());
    // The text must equal the translation exactly, so unlike the ticket popup this one shows no
    // amount.
    EXPECT_EQ(popup_->messageLabel, l10n.translate("coinsadded"));
    EXPECT_EQ(buttonLabels(), (std::vector<std::string>{l10n.translate("ok")}));
    EXPECT_EQ(popup_->activeButtons[0]->color, PopupButtonColor::YELLOW);
    popup_->clickButton(*popup_->activeButtons[0]);
}

TEST_F(PushEntryPointsTest, ACarGrantedWithNoMenuUpWaitsForTheMenuAndThenShowsItsWindow) {
    // The waiting list is static and can hold grants from an earlier test in the same process; the
    // size check below needs it empty.
    FreeCarPopupController::pending.clear();
    app_->pushNotificationReceived(R"({"freeCar":")" + car_ + R"(","freeDuration":14400})");
    game_->step();
    ASSERT_EQ(FreeCarPopupController::pending.size(), 1u) << "no menu is up: the grant waits";
    EXPECT_EQ(FreeCarPopupController::pending[0].carModel, car_);
    // 14400 s / 3600 = 4 hours.
    EXPECT_EQ(FreeCarPopupController::pending[0].hours, 4);
    // The menu opens: its window shows the waiting grant.
    auto& window = GameObject::create("FreeCarPopup").addComponent<FreeCarPopupController>();
    game_->step(3);
    EXPECT_TRUE(FreeCarPopupController::pending.empty());
    ASSERT_TRUE(window.isOpen());
    EXPECT_EQ(window.shownModel, car_);
    std::string message = Localization::instance().translate("freecardescription");
    // Swaps the two characters of "%1" for the hours. The translation must contain the marker, or
    // replace throws std::out_of_range.
    message.replace(message.find("%1"), 2, "4");
    EXPECT_EQ(window.messageLabel->text, message);
    window.buttonCloseClicked();
    EXPECT_FALSE(window.isOpen());
}

TEST_F(PushEntryPointsTest, TheTokenAndTheReferrerAreStoredAndEachAsksForASync) {
    // One scripted answer is enough for all three posts, because the last entry repeats.
    CaptureServer server({{200, R"({"userID":0})"}});
    GameServerAddress::setBaseUrl(server.baseUrl());
    SyncedData settings = SyncedData::builtIn();
    // The live pointer refers to this local, so it may be used only until the test body ends;
    // TearDown sets it back to null.
    SyncedData::setLive(&settings);
    app_->pushRegistrationComplete("fcm:token-1");
    app_->referrerReceived("utm_source=friend");
    EXPECT_EQ(profile().pushToken(), "fcm:token-1");
    EXPECT_EQ(store().getString("referrer"), "utm_source=friend");
    // The server records a body before it answers, so two bodies alone do not mean the second
    // exchange is over. Waiting for isSyncing() to clear as well lets the profile change below
    // start from an idle state.
    ASSERT_TRUE(pumpUntil([&] { return server.bodies().size() == 2 && !settings.isSyncing(); }));
    FormFields form = decodeForm(server.bodies()[0]);
    EXPECT_NE(
        std::find(form.begin(), form.end(), std::pair<std::string, std::string>{"token", "fcm:token-1"}),
        form.end())
        << "the sync form carries the new token";
    app_->onProfileChanged();
    ASSERT_TRUE(pumpUntil([&] { return server.bodies().size() == 3; }));
}

TEST_F(PushEntryPointsTest, TheLaunchsNotificationsArriveOnceTheBootHasHandedOver) {
    LaunchNotifications n;
    n.pushPayload = R"({"freeCoin":40})";
    n.pushToken = "tok-cli";
    // Set before the boot scene creates its controller, so the notifications are already waiting
    // when it starts.
    setLaunchNotifications(n);
    ApplicationController::resetClassState();
    // app_ points to a destroyed component from here on and must not be used in the rest of this
    // test.
    GameObject::destroy(app_->gameObject());
    game_->step();
    SceneManager::registerScene(
        "boot", [] { GameObject::create("ApplicationController").addComponent<ApplicationController>(); });
    SceneManager::registerScene("mainmenu",
                                [] { GameObject::create("Popup").addComponent<PopupController>(); });
    const int coins = profile().coins();
    ASSERT_TRUE(game_->loadScene("boot"));
    game_->step(3);
    EXPECT_EQ(profile().coins(), coins) << "nothing is delivered while the boot scene runs";
    ASSERT_TRUE(game_->loadScene("mainmenu"));
    game_->step(2);
    EXPECT_EQ(profile().coins(), coins + 40);
    EXPECT_EQ(profile().pushToken(), "tok-cli");
    // Further frames give a repeated delivery the chance to show: a second one would make it coins
    // + 80.
    game_->step(5);
    EXPECT_EQ(profile().coins(), coins + 40) << "delivered once";
}

}  // namespace
}  // namespace ks::services_testing
