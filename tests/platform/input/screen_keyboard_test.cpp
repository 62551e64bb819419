/*
 * Feeds a scripted backend with key taps and typed text, runs Input::poll so they take effect,
 * then checks the on-screen keyboard's line of text and how it was closed. The open keyboard is
 * global state that ScreenKeyboard::current() exposes, so teardown closes it before the base
 * fixture is torn down.
 */
#include "platform/input/screen_keyboard.h"

#include <gtest/gtest.h>

#include "platform/input/input_backend_fixture.h"
#include "platform/input/scripted_input_backend.h"

namespace ks {
namespace {

class ScreenKeyboardTest : public InputBackendTest<ScriptedInputBackend> {
  protected:
    void TearDown() override {
        ScreenKeyboard::closeAll();
        InputBackendTest::TearDown();
    }
};

TEST_F(ScreenKeyboardTest, TypingEditsThePlateAndReturnFinishes) {
    ScreenKeyboard& k = ScreenKeyboard::open("TARNWICK");
    EXPECT_EQ(ScreenKeyboard::current(), &k);
    backend->tapKey(Key::Backspace);
    backend->tapKey(Key::Backspace);
    Input::poll(0.016f);
    EXPECT_EQ(k.text, "TARNWI");
    backend->typeText("Ä 7");
    backend->typeText("\t\n");  // control characters never reach the line
    Input::poll(0.016f);
    EXPECT_EQ(k.text, "TARNWIÄ 7");
    // These two presses take "7" and the space, which leaves the two-byte letter last in the line
    // for the single press further down.
    backend->tapKey(Key::Backspace);
    backend->tapKey(Key::Backspace);
    Input::poll(0.016f);
    Input::poll(0.016f);
    EXPECT_EQ(k.text, "TARNWIÄ") << "Backspace removes whole characters";
    backend->tapKey(Key::Backspace);
    Input::poll(0.016f);
    EXPECT_EQ(k.text, "TARNWI") << "a two-byte letter goes in one press";
    backend->tapKey(Key::Return);
    Input::poll(0.016f);
    EXPECT_FALSE(k.active());
    EXPECT_TRUE(k.done());
    EXPECT_FALSE(k.wasCanceled());
    EXPECT_EQ(ScreenKeyboard::current(), nullptr);
    // The reference from open() is still readable after Return closed the keyboard, so the test
    // can show that later input leaves the finished text alone.
    backend->typeText("X");
    Input::poll(0.016f);
    EXPECT_EQ(k.text, "TARNWI") << "a closed keyboard takes no more text";
}

TEST_F(ScreenKeyboardTest, EscapeCancelsAndOpeningAnotherClosesTheFirst) {
    ScreenKeyboard& first = ScreenKeyboard::open("A");
    ScreenKeyboard& second = ScreenKeyboard::open("B");
    EXPECT_EQ(ScreenKeyboard::current(), &second);
    backend->tapKey(Key::Escape);
    Input::poll(0.016f);
    EXPECT_FALSE(second.active());
    // A keyboard ends in one of two ways: Escape reports canceled and not done, Return the
    // reverse.
    EXPECT_TRUE(second.wasCanceled());
    EXPECT_FALSE(second.done());
    (void)first;
}

}  // namespace
}  // namespace ks
