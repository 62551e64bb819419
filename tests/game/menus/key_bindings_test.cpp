// Race keys the player binds in the settings: the bound key presses the race's own key, the binding is
// stored and comes back after a restart, a key moves from one action to another, the back key cancels the
// wait for a key, and the defaults come back on request and with the full reset.
#include "data/key_bindings.h"

#include <gtest/gtest.h>

#include "menus/settings_controller.h"
#include "platform/l10n/localization.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

TEST(KeyBindings, ABoundKeyPressesTheRaceKeyAndSurvivesARestart) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    SettingsController::display();
    f.game().step(2);
    f.press("keyBindingsButton");
    ASSERT_TRUE(f.showing("keysPanel"));
    f.press("bind_nitro");
    EXPECT_EQ(f.text("bind_nitro/label")->text, Localization::instance().translate("pressakey"));
    f.tap(Key::M);
    EXPECT_EQ(KeyBindings::bound(RaceAction::NITRO), Key::M);
    EXPECT_EQ(f.text("bind_nitro/label")->text, "M");

    // M now reads as the race's nitro key.
    f.keys().keyDown(Key::M);
    Input::poll(1 / 60.0f);
    EXPECT_TRUE(Input::getKeyDown(Key::N));
    EXPECT_TRUE(Input::getKey(Key::N));
    f.keys().keyUp(Key::M);
    Input::poll(1 / 60.0f);
    EXPECT_FALSE(Input::getKey(Key::N));

    // The same key for another action leaves the first one with its own key again.
    f.press("bind_camera");
    f.tap(Key::M);
    EXPECT_EQ(KeyBindings::bound(RaceAction::CAMERA), Key::M);
    EXPECT_EQ(KeyBindings::bound(RaceAction::NITRO), Key::N);

    // Waiting for a key, the back key cancels the wait and leaves the window open.
    f.press("bind_gas");
    f.tap(Key::Escape);
    EXPECT_EQ(KeyBindings::bound(RaceAction::GAS), Key::UpArrow);
    EXPECT_TRUE(SettingsController::instance()->isOpen);
    EXPECT_FALSE(SettingsController::instance()->isCapturingKey());

    // A restart reads the binding from the store.
    Input::setKeyRemap({});
    DataController::resetInstance();
    KeyBindings::apply();
    EXPECT_EQ(KeyBindings::bound(RaceAction::CAMERA), Key::M);
    f.keys().keyDown(Key::M);
    Input::poll(1 / 60.0f);
    EXPECT_TRUE(Input::getKeyDown(Key::C)) << "the binding acts after a restart";
    f.keys().keyUp(Key::M);
    Input::poll(1 / 60.0f);

    f.press("keysResetButton");
    EXPECT_EQ(KeyBindings::bound(RaceAction::CAMERA), Key::C);
    EXPECT_FALSE(KeyBindings::bind(RaceAction::GAS, Key::Escape)) << "the back key stays the back key";
}

TEST(KeyBindings, TheFullResetReturnsTheDefaults) {
    MenuFixture f;
    f.boot();
    KeyBindings::bind(RaceAction::SLOW_MOTION, Key::B);
    f.profile().clearAll();
    KeyBindings::apply();
    EXPECT_EQ(KeyBindings::bound(RaceAction::SLOW_MOTION), Key::Space);
    f.keys().keyDown(Key::B);
    Input::poll(1 / 60.0f);
    EXPECT_FALSE(Input::getKeyDown(Key::Space));
}

}  // namespace
}  // namespace ks::testing
