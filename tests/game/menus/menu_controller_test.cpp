// The main menu's screens: which buttons lead where, the back key's order, the start-up prompts and the
// --menu names.
#include "menus/menu_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "data/utilities.h"
#include "menus/daily_bonus_controller.h"
#include "menus/exit_controller.h"
#include "menus/game_service_screen.h"
#include "menus/popup_controller.h"
#include "menus/settings_controller.h"
#include "menus/store_controller.h"
#include "menus/ui_manager.h"
#include "minigame/mini_game_controller.h"
#include "platform/l10n/localization.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

// Drives a booted main menu by button names, the back key and direct calls, and reads the result
// from the static menu state and the window controllers' shared instances. Each test has its own
// MenuFixture, and values that the boot acts on, such as the launch count or the screen to open,
// must be set before boot() is called. Prompts, windows and sliding widgets react over several
// frames, so the tests step the game between an action and its check. The last test covers the
// panel that shows a link.
TEST(MenuController, ButtonsLeadFromScreenToScreenAndBackComesBackTheSameWay) {
    struct Step {
        const char* press;  // a button, or "<back>" for the back key
        MenuState state;    // the screen the press leads to
        const char* shown;  // a widget that must show there
    };
    // One continuous walk: each row starts where the row before it ended, so rows cannot be moved
    // or dropped freely. The row with levelNextButton, for example, works because village was
    // chosen two rows earlier.
    const std::vector<Step> steps = {
        {"playSingleButton", MenuState::CARSELECT, "garageScreen"},
        {"garageNextButton", MenuState::LEVELSELECT, "levelScreen"},
        {"levelTile_village", MenuState::MODESELECT, "modeScreen"},
        {"<back>", MenuState::LEVELSELECT, "levelScreen"},
        {"levelNextButton", MenuState::MODESELECT, "modeScreen"},
        {"modeBackButton", MenuState::LEVELSELECT, "levelScreen"},
        {"<back>", MenuState::CARSELECT, "garageScreen"},
        {"garageBackButton", MenuState::PLAYNOWSCREEN, "playSingleButton"},
        {"settingsButton", MenuState::PLAYNOWSCREEN, "settingsWindow"},
        {"<back>", MenuState::PLAYNOWSCREEN, "playSingleButton"},
        {"<back>", MenuState::PLAYNOWSCREEN, "exitDialog"},
        {"<back>", MenuState::PLAYNOWSCREEN, "playSingleButton"},
    };
    MenuFixture f;
    f.boot();
    f.game().step(10);  // past the start-up prompts of a first launch
    PopupController::hide();
    // A new player's first day of the daily bonus waits, so its window opened over the menu.
    if (DailyBonusController* bonus = DailyBonusController::instance(); bonus && bonus->isOpen())
        bonus->hide();
    // Fatal, because each later row would be wrong if the walk did not start on this screen.
    ASSERT_EQ(MenuController::menuState, MenuState::PLAYNOWSCREEN);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.press);
        const std::string press = s.press;
        if (press == "<back>") {
            f.tap(Key::Escape);
        } else {
            f.press(press);
        }
        f.game().step(30);  // the logo slides in and out on the way
        EXPECT_EQ(MenuController::menuState, s.state);
        // The last four rows all stay in PLAYNOWSCREEN, so there the widget is what tells them
        // apart: settings open, settings closed, exit dialog open, exit dialog closed.
        EXPECT_TRUE(f.showing(s.shown)) << s.shown << " should show";
    }
    EXPECT_FALSE(f.showing("garageScreen"));
    EXPECT_FALSE(f.showing("levelScreen"));
}

TEST(MenuController, BackClosesTheTopmostWindowFirst) {
    MenuFixture f;
    f.boot();
    f.game().step(10);
    PopupController::hide();
    // Open several windows at once; each back press closes one, in the menu's order.
    StoreController::instance()->display();
    DailyBonusController::instance()->display();
    SettingsController::display();
    ExitController::display();
    PopupController::display("warning", "everythingwillbedeleted");
    PopupController::addButton("ok", nullptr, PopupButtonColor::GRAY);
    f.game().step(2);
    // Listed in the order in which the back key must close the windows. Each entry answers whether
    // its window is closed by now.
    const std::vector<std::pair<const char*, std::function<bool()>>> closes = {
        {"popup", [] { return !PopupController::instance()->isOpen(); }},
        {"exit dialog", [] { return !ExitController::instance()->isOpen(); }},
        {"settings", [] { return !SettingsController::instance()->isOpen; }},
        {"daily bonus", [] { return !DailyBonusController::instance()->isOpen(); }},
        {"store", [] { return !StoreController::instance()->isOpen(); }},
    };
    for (size_t i = 0; i < closes.size(); ++i) {
        SCOPED_TRACE(closes[i].first);
        f.tap(Key::Escape);
        EXPECT_TRUE(closes[i].second()) << "this back press should close the " << closes[i].first;
        // Checks the windows further down the list after each press. After the second press,
        // settings, daily bonus and store must still be open, so a press that closes two at once
        // is caught.
        for (size_t j = i + 1; j < closes.size(); ++j)
            EXPECT_FALSE(closes[j].second()) << closes[j].first << " closed too early";
    }
    EXPECT_EQ(MenuController::menuState, MenuState::PLAYNOWSCREEN);
    // The last back press closed the store and must not also have opened the exit dialog, which is
    // what back does on this screen when no window is open.
    EXPECT_FALSE(ExitController::instance()->isOpen());
}

TEST(MenuController, TheTicketBadgeSitsOnThePrizeGameWhileTicketsAreLeft) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    Widget* prize = f.screens().canvas().find("bonusGameButton");
    Widget* badge = f.screens().canvas().find("freeTicketBadge");
    ASSERT_TRUE(prize && badge);
    EXPECT_TRUE(prize->isAncestorOf(badge)) << "the tickets are spent in the prize game, not elsewhere";
    // Goes from some tickets to none and back to one, so the badge has to hide and also come back.
    // The frame after each change lets it follow the profile.
    for (int tickets : {3, 0, 1}) {
        f.profile().setTickets(tickets);
        f.game().step();
        EXPECT_EQ(badge->activeInHierarchy(), tickets > 0) << tickets << " tickets";
    }
}

TEST(MenuController, EveryMenuNameOpensItsScreen) {
    struct Case {
        const char* name;
        std::function<bool()> open;
    };
    const std::vector<Case> cases = {
        {"main", [] { return MenuController::menuState == MenuState::PLAYNOWSCREEN; }},
        {"garage", [] { return MenuController::menuState == MenuState::CARSELECT; }},
        {"levels", [] { return MenuController::menuState == MenuState::LEVELSELECT; }},
        {"modes", [] { return MenuController::menuState == MenuState::MODESELECT; }},
        {"rooms", [] { return MenuController::menuState == MenuState::ROOMSELECT; }},
        {"settings", [] { return SettingsController::instance()->isOpen; }},
        {"store", [] { return StoreController::instance()->isOpen(); }},
        {"dailybonus", [] { return DailyBonusController::instance()->isOpen(); }},
        {"prize", [] { return MiniGameController::instance()->isOpen(); }},
        {"highscores",
         [] {
             // openOne() is tested first because it gives null while no such screen is open.
             return GameServiceScreen::openOne() &&
                    GameServiceScreen::openOne()->kind == GameServiceScreen::Kind::HighScores;
         }},
        {"achievements",
         [] {
             return GameServiceScreen::openOne() &&
                    GameServiceScreen::openOne()->kind == GameServiceScreen::Kind::Achievements;
         }},
    };
    // Ties this table to the program's own list by its length, so a name added there without a
    // case here fails the test.
    ASSERT_EQ(cases.size(), MenuController::screenNames().size()) << "every name --help lists is tried";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f;
        // Must be set before boot(), which opens the named screen and then empties the string. It
        // is static, so a name left in it would act on the next menu as well.
        MenuController::openOnScreen = c.name;
        f.boot();
        EXPECT_TRUE(c.open()) << "--menu " << c.name << " did not open its screen";
        EXPECT_TRUE(MenuController::openOnScreen.empty()) << "the screen opens once, not at every menu start";
    }
    // One letter more than a valid name, so a test that compared just the beginning would wrongly
    // accept it.
    EXPECT_FALSE(MenuController::isScreenName("garages"));
}

TEST(MenuController, StartupPromptsComeInOrderAndTheOnesBehindTheNotificationStepWait) {
    MenuFixture f;
    // Launch 3 of a player with a ticket whose daily bonus is due: the review request, then the daily
    // bonus, then the notification step; the highlight behind it waits for the next showing of the screen.
    f.profile().setLaunchCount(2);  // the boot counts this launch as the third
    f.profile().setTickets(1);
    // Today's date makes the bonus due at this launch.
    f.profile().setNextBonusDate(Utilities::localToday());
    f.profile().setFeatureUsageDailyBonus(0);
    f.boot();
    MenuController* menu = f.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(PopupController::instance()->isOpen()) << "launch 3 asks for a review";
    EXPECT_EQ(PopupController::instance()->titleLabel, "askforreviewtitle");
    EXPECT_TRUE(MenuController::didAskForReview);
    // Fatal, because the next line indexes the first button.
    ASSERT_EQ(PopupController::instance()->activeButtons.size(), 2u);
    PopupController::instance()->clickButton(*PopupController::instance()->activeButtons[0]);  // no
    // Two frames fall inside the wait of three. The two frames stepped after the next check
    // complete the wait and give the window its one frame to open, four in all.
    f.game().step(2);
    EXPECT_FALSE(DailyBonusController::instance()->isOpen()) << "the next prompt waits three frames";
    f.game().step(2);  // and the window opens one frame after it is asked to
    ASSERT_TRUE(DailyBonusController::instance()->isOpen());
    f.press("dailyBonusCloseButton");
    f.game().step(5);
    EXPECT_TRUE(menu->waitingForToken) << "the daily bonus's close runs the notification step";
    // Ten frames are well past the three-frame wait between prompts, so a highlight that was
    // merely delayed would have appeared by now.
    f.game().step(10);
    EXPECT_FALSE(menu->isHighlightOpen()) << "the notification step does not run the next prompt";
    // Back on the play-now screen, the highlight comes.
    menu->goTo(MenuState::CARSELECT);
    // Calls the garage's back handler directly; coming back to the play-now screen is what starts
    // the prompts again.
    menu->buttonGarageBackClicked();
    f.game().step(6);
    EXPECT_TRUE(menu->isHighlightOpen());
    // It was set to 0 before the boot, so a value above 0 shows that this run recorded the use.
    EXPECT_GT(f.profile().featureUsageDailyBonus(), 0);
}

TEST(MenuController, TheReviewRequestShowsOnlyOnItsLaunches) {
    for (int launch : {3, 4}) {
        SCOPED_TRACE(launch);
        MenuFixture f;
        // One less than the launch wanted, since the boot adds the current one: 2 becomes 3, and 3
        // becomes 4.
        f.profile().setLaunchCount(launch - 1);
        f.profile().setTokenSent(1);
        f.boot();
        // The title is compared as well, because on launch 4 some other popup may be open and must
        // not count as the review request.
        EXPECT_EQ(PopupController::instance()->isOpen() &&
                      PopupController::instance()->titleLabel == "askforreviewtitle",
                  launch == 3);
    }
}

}  // namespace
}  // namespace ks::testing

namespace ks::testing {
namespace {

TEST(LinkPanel, AnAddressTheDesktopCannotOpenIsShownAndBackClosesIt) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    // The second argument is a translation key. The panel shows the address unchanged and the key
    // translated, as the two text checks below expect.
    UiManager::openLink("market://details?id=com.kestrune.game", "linkstorepage");
    UiManager* link = UiManager::Instance();
    ASSERT_TRUE(link->isOpen()) << "an address the opener refuses is shown instead";
    EXPECT_EQ(link->hrefText->text, "market://details?id=com.kestrune.game");
    EXPECT_EQ(link->hrefDetailText->text, Localization::instance().translate("linkstorepage"));
    f.tap(Key::Escape);
    EXPECT_FALSE(link->isOpen());
    EXPECT_FALSE(link->closeButton->activeSelf());
    // On the play-now screen a back press with nothing open brings up the exit dialog, so the
    // panel has to use up the press it is closed by.
    EXPECT_FALSE(ExitController::instance()->isOpen()) << "the back press closed the panel only";
}

}  // namespace
}  // namespace ks::testing
