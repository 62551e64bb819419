#pragma once
// The main menu in a headless game: the boot scene opens it as at every launch (no game server, so the
// first sync fails at once), its screens live on a canvas of their own, and tests press its buttons by name.
#include <gtest/gtest.h>

#include <string>

#include "data/data_controller.h"
#include "menus/daily_bonus_controller.h"
#include "menus/init.h"
#include "menus/main_menu_scene.h"
#include "menus/menu_controller.h"
#include "menus/popup_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input_backend.h"
#include "services/application_controller.h"
#include "services/game_server_address.h"
#include "services/synced_data.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {

inline void resetMenuState() {
    ApplicationController::resetClassState();
    MenuController::didAskForReview = false;
    MenuController::openOnScreen.clear();
    GameServerAddress::setBaseUrl("");
}

class MenuFixture {
  public:
    MenuFixture() {
        HeadlessGame::addResetHook("menu.state", resetMenuState);
        resetMenuState();
        Log::setEcho(false);
        auto backend = std::make_unique<ScriptedInputBackend>();
        keys_ = backend.get();
        Input::setBackend(std::move(backend));
        Init::registerBootScene();
        MainMenuScene::registerScene();
    }

    ScreensFixture& screens() { return screens_; }
    HeadlessGame& game() { return screens_.game(); }
    DataController& profile() { return DataController::instance(); }
    MenuController* menu() { return MenuController::instance(); }

    /// Boots the game and waits until the menu has opened and its first frames ran.
    void boot() {
        SceneManager::loadScene(Init::bootScene);
        ASSERT_TRUE(game().stepUntil(
            [] {
                return SceneManager::activeSceneName() == MainMenuScene::sceneName &&
                       !SceneManager::isLoadPending();
            },
            900))
            << "the boot never opened the main menu";
        game().step(5);
    }
    /// Closes what a first launch greets the player with (the daily bonus, a popup), so the play-now screen
    /// is the front screen.
    void dismissPrompts() {
        game().step(10);
        if (DailyBonusController* d = DailyBonusController::instance(); d && d->isOpen()) d->hide();
        PopupController::hide();
        game().step();
    }
    void press(const std::string& name) {
        screens_.press(name);
        game().step(2);
    }
    bool showing(const std::string& name) { return screens_.showing(name); }
    Text* text(const std::string& name) { return screens_.text(name); }
    /// A key tapped the way a keyboard or a pad's button does, and the frame that sees it.
    void tap(Key k) {
        keys_->tapKey(k);
        Input::poll(static_cast<float>(game().frameSeconds()));
        game().step();
        Input::poll(static_cast<float>(game().frameSeconds()));
        game().step();
    }
    /// A gamepad button tapped, and the frame that sees it.
    void tapPad(PadButton b) {
        keys_->tapPad(b);
        Input::poll(static_cast<float>(game().frameSeconds()));
        game().step();
        Input::poll(static_cast<float>(game().frameSeconds()));
        game().step();
    }
    /// Both triggers pulled to these depths, and the frame that sees them.
    void pullTriggers(float left, float right) {
        keys_->setTriggers(left, right);
        Input::poll(static_cast<float>(game().frameSeconds()));
        game().step();
    }
    ScriptedInputBackend& keys() { return *keys_; }

  private:
    ScreensFixture screens_;
    ScriptedInputBackend* keys_ = nullptr;
};

}  // namespace ks::testing
