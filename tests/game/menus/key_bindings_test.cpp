// Race keys and gamepad buttons the player binds in the settings: the bound key or button presses the
// race's own key, the binding is stored and comes back after a restart, a key moves from one action to
// another, the back key cancels the wait, and the defaults come back on request and with the full reset.
#include "data/key_bindings.h"

#include <gtest/gtest.h>

#include "menus/menu_focus.h"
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

TEST(PadBindings, ABoundButtonPressesTheRaceKeyAndSurvivesARestart) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    SettingsController::display();
    f.game().step(2);
    f.press("keyBindingsButton");
    EXPECT_EQ(f.text("padbind_nitro/label")->text, "LB");
    EXPECT_EQ(f.text("padbind_gas/label")->text, "RT");
    f.press("padbind_nitro");
    EXPECT_EQ(f.text("padbind_nitro/label")->text, Localization::instance().translate("pressabutton"));
    f.tap(Key::M);
    EXPECT_TRUE(SettingsController::instance()->isCapturingKey())
        << "a keyboard key does not bind a pad action";
    f.tapPad(PadButton::X);
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::NITRO), PadButton::X);
    EXPECT_EQ(f.text("padbind_nitro/label")->text, "X");
    EXPECT_EQ(KeyBindings::bound(RaceAction::NITRO), Key::N) << "the keyboard binding is left alone";

    auto padPress = [&](PadButton b, Key reads) {
        f.keys().padDown(b);
        Input::poll(1 / 60.0f);
        const bool pressed = Input::getKey(reads);
        f.keys().padUp(b);
        Input::poll(1 / 60.0f);
        Input::poll(1 / 60.0f);
        return pressed;
    };
    EXPECT_TRUE(padPress(PadButton::X, Key::N)) << "X reads as the race's nitro key";
    EXPECT_FALSE(padPress(PadButton::X, Key::Return)) << "X no longer presses what it pressed before";

    // The same button for another action leaves the first one with its own button again.
    f.press("padbind_camera");
    f.tapPad(PadButton::X);
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::CAMERA), PadButton::X);
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::NITRO), PadButton::LeftShoulder);

    // A trigger bound to an action presses its key once pulled and stops driving the pedals.
    f.press("padbind_slowmotion");
    f.pullTriggers(0, 1);
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::SLOW_MOTION), PadButton::RightTrigger);
    f.pullTriggers(0, 0.2f);
    f.pullTriggers(0, 0.9f);
    EXPECT_TRUE(Input::getKey(Key::Space)) << "the pulled trigger holds the slow-motion key";
    EXPECT_EQ(Input::getAxis(Axis::Vertical), 0.0f) << "the bound trigger no longer gives gas";
    f.pullTriggers(0, 0);
    EXPECT_FALSE(Input::getKey(Key::Space));

    // Waiting for a button, B cancels the wait and cannot be bound.
    f.press("padbind_gas");
    f.tapPad(PadButton::B);
    EXPECT_FALSE(SettingsController::instance()->isCapturingKey());
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::GAS), PadButton::RightTrigger);
    EXPECT_FALSE(KeyBindings::bindPad(RaceAction::GAS, PadButton::Start)) << "Start stays the back key";

    // A restart reads the binding from the store.
    Input::setPadRemap({});
    DataController::resetInstance();
    KeyBindings::apply();
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::CAMERA), PadButton::X);
    EXPECT_TRUE(padPress(PadButton::X, Key::C)) << "the binding acts after a restart";

    f.press("keysResetButton");
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::CAMERA), PadButton::Y);
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::SLOW_MOTION), PadButton::A);
    EXPECT_TRUE(padPress(PadButton::X, Key::Return)) << "X presses Return again";
}

TEST(PadBindings, TheMenusStillMoveAndPressWithTheDPadAndABoundToTheRace) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    KeyBindings::bindPad(RaceAction::CAMERA, PadButton::A);
    KeyBindings::bindPad(RaceAction::NITRO, PadButton::DPadRight);
    f.tapPad(PadButton::DPadRight);
    ASSERT_NE(MenuFocus::instance()->focused(), nullptr) << "the d-pad moved no focus";
    bool pressed = false;
    Button* b = MenuFocus::instance()->focused();
    auto watch = b->onClicked.subscribe([&] { pressed = true; });
    f.tapPad(PadButton::A);
    EXPECT_TRUE(pressed) << "A bound to the camera no longer pressed the focused button";
}

TEST(KeyBindings, KeysAndPadButtonsWithWordsOnThemAreNamedInThePlayersLanguage) {
    MenuFixture f;
    f.boot();
    Localization::instance().setLanguage("de");
    EXPECT_EQ(KeyBindings::keyName(Key::LeftArrow), "Links");
    EXPECT_EQ(KeyBindings::keyName(Key::Space), "Leertaste");
    EXPECT_EQ(KeyBindings::keyName(Key::M), "M") << "a letter stays itself";
    EXPECT_EQ(KeyBindings::padButtonName(PadButton::DPadLeft), "Kreuz links");
    EXPECT_EQ(KeyBindings::padButtonName(PadButton::RightTrigger), "RT");
    Localization::instance().setLanguage("en");
    EXPECT_EQ(KeyBindings::keyName(Key::LeftArrow), "Left");
}

TEST(KeyBindings, TheFullResetReturnsTheDefaults) {
    MenuFixture f;
    f.boot();
    KeyBindings::bind(RaceAction::SLOW_MOTION, Key::B);
    KeyBindings::bindPad(RaceAction::SLOW_MOTION, PadButton::X);
    f.profile().clearAll();
    KeyBindings::apply();
    EXPECT_EQ(KeyBindings::bound(RaceAction::SLOW_MOTION), Key::Space);
    EXPECT_EQ(KeyBindings::boundPad(RaceAction::SLOW_MOTION), PadButton::A);
    f.keys().keyDown(Key::B);
    Input::poll(1 / 60.0f);
    EXPECT_FALSE(Input::getKeyDown(Key::Space));
}

}  // namespace
}  // namespace ks::testing
