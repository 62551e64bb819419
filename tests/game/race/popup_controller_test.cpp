// The general popup: opens a frame later, pooled buttons in the order added, and a click that hides the
// popup still runs its action.
#include "menus/popup_controller.h"

#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

// Drives the popup through a headless game whose only scene holds one PopupController. Each test
// builds its own PopupGame, queues a title, message and buttons through the static calls, steps a
// frame so the popup opens, then reads or clicks the buttons in activeButtons. The constructor
// must load the scene before it asks for the instance, and popup is a plain pointer that does not
// own the controller.
struct PopupGame {
    HeadlessGame game;
    PopupController* popup;
    PopupGame() {
        SceneManager::registerScene("popupScene",
                                    [] { GameObject::create("Popup").addComponent<PopupController>(); });
        EXPECT_TRUE(game.loadScene("popupScene"));
        popup = PopupController::instance();
    }
};

TEST(PopupController, OpensOneFrameLaterWithTheButtonsInOrder) {
    PopupGame g;
    PopupController::display("pleaseconfirm", "areyousuretorestart");
    PopupController::addButton("cancel", nullptr, PopupButtonColor::GRAY);
    PopupController::addButton(
        "yes", [] {}, PopupButtonColor::YELLOW);
    EXPECT_FALSE(g.popup->isOpen()) << "the popup opens a frame after it is asked to";
    g.game.step();
    EXPECT_TRUE(g.popup->isOpen());
    EXPECT_EQ(g.popup->titleLabel, "pleaseconfirm");
    EXPECT_EQ(g.popup->messageLabel, "areyousuretorestart");
    // ASSERT rather than EXPECT, because the lines below index both entries and must not run on a
    // shorter list.
    ASSERT_EQ(g.popup->activeButtons.size(), 2u);
    EXPECT_EQ(g.popup->activeButtons[0]->buttonLabel, "cancel");
    EXPECT_EQ(g.popup->activeButtons[0]->color, PopupButtonColor::GRAY);
    EXPECT_EQ(g.popup->activeButtons[1]->buttonLabel, "yes");
    EXPECT_EQ(g.popup->activeButtons[1]->color, PopupButtonColor::YELLOW);
    EXPECT_LT(g.popup->activeButtons[0]->siblingOrder, g.popup->activeButtons[1]->siblingOrder);
}

TEST(PopupController, ClickHidesThePopupAndStillRunsItsAction) {
    PopupGame g;
    int ran = 0;
    PopupController::display("t", "m");
    PopupController::addButton(
        "yes", [&ran] { ++ran; }, PopupButtonColor::YELLOW);
    g.game.step();
    // The pointer is taken before the click, since the click empties activeButtons; the button
    // itself goes back to the pool and can be clicked again below.
    PopupButton* yes = g.popup->activeButtons.at(0);
    g.popup->clickButton(*yes);
    EXPECT_EQ(ran, 1) << "hiding the popup during the click lost the button's action";
    EXPECT_FALSE(g.popup->isOpen());
    EXPECT_TRUE(g.popup->activeButtons.empty());
    // With nothing active, the whole pool has to be free again; a smaller count would mean a
    // button was lost on hiding.
    EXPECT_EQ(g.popup->usableButtons.size(), static_cast<size_t>(PopupController::poolSize));
    g.popup->clickButton(*yes);
    EXPECT_EQ(ran, 1) << "a button back in the pool does nothing";
}

TEST(PopupController, ASecondDisplayShowsOnlyItsOwnButtons) {
    PopupGame g;
    int first = 0, second = 0;
    PopupController::display("first", "a");
    PopupController::addButton(
        "one", [&first] { ++first; }, PopupButtonColor::GRAY);
    // Replaces the first request before any frame has run, so "one" must be dropped along with its
    // title.
    PopupController::display("second", "b");
    PopupController::addButton(
        "two", [&second] { ++second; }, PopupButtonColor::YELLOW);
    g.game.step(2);
    EXPECT_EQ(g.popup->titleLabel, "second");
    ASSERT_EQ(g.popup->activeButtons.size(), 1u);
    EXPECT_EQ(g.popup->activeButtons[0]->buttonLabel, "two");
    g.popup->clickButton(*g.popup->activeButtons[0]);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(PopupController, AButtonWithoutActionOnlyCloses) {
    PopupGame g;
    std::vector<AudioType> sounds;
    // Declared after sounds, so it is destroyed first and the callback never outlives the vector
    // it writes to.
    Subscription s =
        PopupController::soundRequested.subscribe([&sounds](AudioType t) { sounds.push_back(t); });
    PopupController::display("t", "m");
    PopupController::addButton("ok", nullptr, PopupButtonColor::GRAY);
    g.game.step();
    g.popup->clickButton(*g.popup->activeButtons.at(0));
    EXPECT_FALSE(g.popup->isOpen());
    // Comparing the whole list also catches an extra sound or a swapped order.
    EXPECT_EQ(sounds, (std::vector<AudioType>{AudioType::UI_POPUP, AudioType::UI_CLICK}));
}

}  // namespace
}  // namespace ks::testing
