// The level tiles: a locked level is bought with coins (and stays on the screen until pressed again), too
// few coins offer the store instead, the unlocks come from the profile each time the screen opens, and Next
// only works once a level was chosen.
#include "menus/level_menu_controller.h"

#include <gtest/gtest.h>

#include "data/level_library.h"
#include "menus/level_picture.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

// Opens the level screen of a booted menu and presses its tiles, then compares the tile widgets
// with what the profile holds. A press on a locked tile either spends coins or raises the store
// popup and stays on the screen; a press on an unlocked one stores the choice and goes on to the
// mode screen. The tiles take their state when the screen opens, so a test that changes the
// profile elsewhere has to open it again.
void openLevels(MenuFixture& f) {
    f.menu()->goTo(MenuState::LEVELSELECT);
    f.game().step();
}

TEST(LevelMenu, TileStatesFollowPriceUnlockAndSelection) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    openLevels(f);
    LevelMenuController* levels = LevelMenuController::instance();
    LevelData* village = levels->levelFromID("village");
    LevelData* desert = levels->levelFromID("desert");
    ASSERT_TRUE(village && desert);
    EXPECT_FALSE(village->lockIcon->activeSelf());
    EXPECT_TRUE(desert->lockIcon->activeSelf());
    EXPECT_TRUE(desert->lockInfo->activeSelf());
    EXPECT_EQ(desert->price_->text, "5,000");
    // The raceable level shows its picture in colour, the locked one in grey.
    auto picture = [](const char* id, bool grey) {
        // Asks for the picture with the same level, tint and grey flag as the tile should have
        // used; the sprite checks below rely on equal arguments giving an equal picture.
        return LevelPicture::of(id, LevelLibrary::find(id), LevelLibrary::find(id)->tile.preview, grey);
    };
    EXPECT_EQ(village->img->sprite, picture("village", false));
    EXPECT_EQ(desert->img->sprite, picture("desert", true));
    EXPECT_FALSE(levels->nextButton->interactable) << "nothing chosen yet";
    EXPECT_FLOAT_EQ(levels->nextButtonText->alpha, 0.3f);
    EXPECT_FALSE(village->selectedBG->activeSelf());

    f.press("levelTile_village");
    EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
    EXPECT_EQ(f.profile().lastSelectedLevel(), "village");
    EXPECT_EQ(ApplicationController::selectedLevel, "village");
    f.menu()->goTo(MenuState::LEVELSELECT);
    f.game().step();
    EXPECT_TRUE(levels->nextButton->interactable) << "the last choice makes Next usable";
    EXPECT_TRUE(village->selectedBG->activeSelf());
}

TEST(LevelMenu, BuyingALevelTakesItsPriceOnceAndTheSecondPressSelectsIt) {
    struct Case {
        const char* name;
        int coins;
        bool bought;
    };
    const Case cases[] = {{"exactly the price", 5000, true}, {"one coin short", 4999, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new menu and profile for each case, so the level bought in the first is locked again
        // in the second.
        MenuFixture f;
        f.boot();
        f.dismissPrompts();
        // Takes away the difference, so exactly c.coins remain: from 20000 coins, 15000 go and
        // 5000 stay. The starting amount must not be below the case's coins.
        f.profile().removeCoins(f.profile().coins() - c.coins, CoinTransactionType::LEVELPURCHASE);
        openLevels(f);
        f.press("levelTile_desert");
        LevelData* desert = LevelMenuController::instance()->levelFromID("desert");
        EXPECT_EQ(MenuController::menuState, MenuState::LEVELSELECT) << "buying does not select";
        EXPECT_EQ(f.profile().isLevelUnlocked("desert"), c.bought);
        EXPECT_EQ(desert->isUnlocked, c.bought);
        EXPECT_EQ(desert->lockIcon->activeSelf(), !c.bought);
        if (c.bought) {
            EXPECT_EQ(f.profile().coins(), 0);
            f.press("levelTile_desert");
            EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
            EXPECT_EQ(f.profile().coins(), 0) << "a bought level is never charged again";
        } else {
            EXPECT_EQ(f.profile().coins(), c.coins);
            PopupController* popup = PopupController::instance();
            ASSERT_TRUE(popup->isOpen());
            EXPECT_EQ(popup->messageLabel, "notenoughcoinsforitem");
            // Fatal, because the next line indexes the second button.
            ASSERT_EQ(popup->activeButtons.size(), 2u);
            popup->clickButton(*popup->activeButtons[1]);  // yes: to the store
            f.game().step(2);
            EXPECT_TRUE(f.showing("storeScreen")) << "yes opens the store";
        }
    }
}

TEST(LevelMenu, AnUnlockMadeElsewhereIsReadWhenTheScreenOpens) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    openLevels(f);
    // Leaving the screen matters: the unlock then happens while it is closed, and opening it again
    // has to pick it up.
    f.menu()->goTo(MenuState::CARSELECT);
    // Bought on another screen (the rooms) while the menu was open.
    f.profile().unlockLevel("city");
    // Read after the unlock, so the comparison below covers just the press on the tile.
    const int coins = f.profile().coins();
    openLevels(f);
    EXPECT_FALSE(LevelMenuController::instance()->levelFromID("city")->lockIcon->activeSelf());
    f.press("levelTile_city");
    EXPECT_EQ(f.profile().coins(), coins) << "a level unlocked elsewhere is not charged again";
    EXPECT_EQ(MenuController::menuState, MenuState::MODESELECT);
}

}  // namespace
}  // namespace ks::testing
