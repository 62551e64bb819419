// Keys and a pad reach every menu control: the arrows move the focus to the neighbour on that side, Return
// presses it, and an open window keeps the focus inside it.
#include "menus/menu_focus.h"

#include <gtest/gtest.h>

#include "menus/settings_controller.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

// Gives the tests a name to compare even when nothing has the focus: the null case becomes
// "(none)", so the walking loops below can start before the first key without a null check.
std::string focusedName() {
    Button* b = MenuFocus::instance()->focused();
    return b ? b->name : std::string("(none)");
}

TEST(MenuFocus, ArrowsWalkThePlayNowScreenAndReturnPressesTheFocusedButton) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    EXPECT_FALSE(MenuFocus::instance()->frameShown()) << "no frame until a key moves the focus";
    f.tap(Key::DownArrow);  // the first step lands on the screen's first button
    EXPECT_EQ(focusedName(), "playSingleButton");
    EXPECT_TRUE(f.showing("focusFrame/frame"));
    f.tap(Key::RightArrow);
    EXPECT_EQ(focusedName(), "playMultiButton");
    f.tap(Key::LeftArrow);
    EXPECT_EQ(focusedName(), "playSingleButton");
    f.tap(Key::Return);
    // The press runs only two frames of its own inside tap, so twenty more pass before the menu
    // state is read.
    f.game().step(20);
    EXPECT_EQ(MenuController::menuState, MenuState::CARSELECT);
    // In the garage the focus walks to Next and a pad's A presses it.
    // Next lies at the bottom right: down and right lead there.
    for (int i = 0; i < 16 && focusedName() != "garageNextButton"; ++i)
        f.tap(i % 2 ? Key::RightArrow : Key::DownArrow);
    // The walk alternates Down on even steps and Right on odd ones, stopping early on the button
    // or giving up after 16 taps. The assert ends the test on a walk that gave up, so Space never
    // presses some other control.
    ASSERT_EQ(focusedName(), "garageNextButton");
    f.tap(Key::Space);
    EXPECT_EQ(MenuController::menuState, MenuState::LEVELSELECT);
}

TEST(MenuFocus, AnOpenWindowKeepsTheFocusInside) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    SettingsController::display();
    f.game().step(2);
    const std::vector<Button*> reachable = MenuFocus::instance()->candidates();
    // With no candidates the loop below would pass without checking a single button.
    ASSERT_FALSE(reachable.empty());
    Widget* window = f.screens().canvas().find("settingsWindow");
    for (Button* b : reachable) EXPECT_TRUE(window->isAncestorOf(b)) << b->name << " lies outside the window";
    // Four Right taps mixed with eight Down taps push the focus against the window's edges from
    // several places, which a single direction would not do.
    for (int i = 0; i < 12; ++i) f.tap(i % 3 ? Key::DownArrow : Key::RightArrow);
    EXPECT_TRUE(window->isAncestorOf(MenuFocus::instance()->focused()));
}

TEST(MenuFocus, TheTopBarBehindAFullScreenPageTakesNoFocus) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    f.menu()->goTo(MenuState::PLAYNOWSCREEN);
    f.press("bonusGameButton");
    f.game().step(2);
    ASSERT_TRUE(f.showing("prizeScreen"));
    Widget* page = f.screens().canvas().find("prizeScreen");
    const std::vector<Button*> reachable = MenuFocus::instance()->candidates();
    ASSERT_FALSE(reachable.empty());
    for (Button* b : reachable)
        EXPECT_TRUE(page->isAncestorOf(b)) << b->name << " behind the prize page took the focus";
}

TEST(MenuFocus, AWindowOpenedFromTheFocusedButtonTakesTheFocus) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    // At most four Left taps, then four Up taps. The first tap may only place the focus, since no
    // control has it yet.
    for (int i = 0; i < 8 && focusedName() != "settingsButton"; ++i)
        f.tap(i < 4 ? Key::LeftArrow : Key::UpArrow);
    ASSERT_EQ(focusedName(), "settingsButton");
    f.tap(Key::Return);
    ASSERT_TRUE(SettingsController::instance()->isOpen);
    EXPECT_FALSE(f.showing("focusFrame/frame")) << "the frame stays on the button behind the window";
    // One tap has to be enough: the focus was last on a button outside the window, and the next
    // step must start inside it instead of moving on from there.
    f.tap(Key::DownArrow);
    Widget* window = f.screens().canvas().find("settingsWindow");
    EXPECT_TRUE(window->isAncestorOf(MenuFocus::instance()->focused()))
        << "the first step lands in the window";
}

TEST(MenuFocus, TheStickStepsOncePerPush) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    f.tap(Key::DownArrow);
    ASSERT_EQ(focusedName(), "playSingleButton");
    f.keys().setStick({1, 0});
    // The stick keeps its position between polls, so these twenty frames are one long push. Input
    // is polled before each game step, in the order tap uses.
    for (int i = 0; i < 20; ++i) {
        Input::poll(static_cast<float>(f.game().frameSeconds()));
        f.game().step();
    }
    EXPECT_EQ(focusedName(), "playMultiButton") << "a stick held over stays one step";
    // Centring ends the first push. The frames after it let the game see the stick at rest before
    // it is pushed the other way.
    f.keys().setStick({0, 0});
    for (int i = 0; i < 5; ++i) {
        Input::poll(static_cast<float>(f.game().frameSeconds()));
        f.game().step();
    }
    f.keys().setStick({-1, 0});
    for (int i = 0; i < 5; ++i) {
        Input::poll(static_cast<float>(f.game().frameSeconds()));
        f.game().step();
    }
    EXPECT_EQ(focusedName(), "playSingleButton");
}

}  // namespace
}  // namespace ks::testing
