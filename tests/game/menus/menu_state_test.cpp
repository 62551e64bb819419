#include <gtest/gtest.h>

#include "data/app_state.h"
#include "menus/menu_controller.h"

namespace ks {
namespace {

// The menu and the race share one screen state: what the menu sets is what the race cars read, both ways.
TEST(MenuStateTest, MenuNameAndAppStateAreOneValue) {
    const MenuState before = AppState::menuState;
    MenuController::menuState = MenuState::INGAME;
    EXPECT_EQ(AppState::menuState, MenuState::INGAME);
    AppState::menuState = MenuState::PLAYNOWSCREEN;
    EXPECT_EQ(MenuController::menuState, MenuState::PLAYNOWSCREEN);
    AppState::menuState = before;
}

}  // namespace
}  // namespace ks
