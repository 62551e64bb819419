/*
 * Hands hand-built SDL events to the backend's handleEvent, then runs Input::poll and checks what
 * the engine's input calls report for that frame. The fixture's helpers build keyboard, stick and
 * button events, while the text and mouse tests fill in their own. Events take effect at the next
 * poll, so a test that expects a separate press, repeat or release has to poll between them.
 */
#include "platform/input/sdl_input_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/input/input_backend_fixture.h"
#include "platform/input/screen_keyboard.h"

namespace ks {
namespace {

class SdlInputBackendTest : public InputBackendTest<SdlInputBackend> {
  protected:
    // The event is zeroed first, so fields the helper leaves out, such as modifiers and window,
    // hold zero and not stack garbage. SDL marks auto-repeat as a further SDL_KEYDOWN with repeat
    // set, which is why down and repeat are separate arguments.
    void key(SDL_Keycode k, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        e.key.repeat = repeat ? 1 : 0;
        backend->handleEvent(&e);
    }
    void axis(SDL_GameControllerAxis a, Sint16 v) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(a);
        e.caxis.value = v;
        backend->handleEvent(&e);
    }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(b);
        backend->handleEvent(&e);
    }
};

TEST_F(SdlInputBackendTest, KeyboardEventsBecomeKeysAndRepeatsAreNotNewPresses) {
    struct Case {
        SDL_Keycode sdlKey;
        Key key;
    };
    const Case cases[] = {{SDLK_a, Key::A},
                          {SDLK_z, Key::Z},
                          {SDLK_0, Key::Alpha0},
                          {SDLK_ESCAPE, Key::Escape},
                          {SDLK_LEFT, Key::LeftArrow},
                          {SDLK_F11, Key::F11},
                          {SDLK_SPACE, Key::Space},
                          {SDLK_KP_ENTER, Key::Return}};
    // Three polls per key: the press gives getKeyDown, the repeat keeps getKey true without a
    // second getKeyDown, and the release gives getKeyUp. Releasing also leaves the key up for the
    // next case.
    for (const Case& c : cases) {
        key(c.sdlKey, true);
        Input::poll(0.016f);
        EXPECT_TRUE(Input::getKeyDown(c.key)) << SDL_GetKeyName(c.sdlKey);
        key(c.sdlKey, true, true);
        Input::poll(0.016f);
        EXPECT_FALSE(Input::getKeyDown(c.key)) << "auto-repeat of " << SDL_GetKeyName(c.sdlKey);
        EXPECT_TRUE(Input::getKey(c.key));
        key(c.sdlKey, false);
        Input::poll(0.016f);
        EXPECT_TRUE(Input::getKeyUp(c.key)) << SDL_GetKeyName(c.sdlKey);
    }
}

TEST_F(SdlInputBackendTest, GamepadStickAndTriggersDriveTheAxes) {
    // Half of the 16-bit range: 16384 / 32767 is just over 0.5, and the tolerance absorbs the
    // rounding. SDL counts stick y downwards, so -32768 has to come out as +1 on the Vertical
    // axis.
    axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed fully up
    Input::poll(0.016f);
    EXPECT_NEAR(Input::getAxis("Horizontal"), 0.5f, 1e-3f);
    EXPECT_NEAR(Input::getAxis("Vertical"), 1.0f, 1e-3f);

    // 3000 / 32767 is about 0.09, which has to read as exactly 0. Left y goes back to 0 as well,
    // so the trigger alone accounts for the -1 on Vertical.
    axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);  // resting a little off centre
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    Input::poll(0.016f);
    EXPECT_EQ(Input::getAxis("Horizontal"), 0.0f);
    EXPECT_NEAR(Input::getAxis("Vertical"), -1.0f, 1e-3f) << "left trigger brakes";
}

TEST_F(SdlInputBackendTest, GamepadButtonsPressKeys) {
    struct Case {
        SDL_GameControllerButton b;
        Key key;
    };
    const Case cases[] = {{SDL_CONTROLLER_BUTTON_A, Key::Space},
                          {SDL_CONTROLLER_BUTTON_B, backKey},
                          {SDL_CONTROLLER_BUTTON_Y, Key::C},
                          {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::RightArrow}};
    // Pad buttons arrive through the same key queries as the keyboard, and press and release are
    // polled apart so both edges can be seen.
    for (const Case& c : cases) {
        button(c.b, true);
        Input::poll(0.016f);
        EXPECT_TRUE(Input::getKeyDown(c.key)) << "button " << c.b;
        button(c.b, false);
        Input::poll(0.016f);
        EXPECT_TRUE(Input::getKeyUp(c.key)) << "button " << c.b;
    }
}

// Repeats that are no new presses for getKeyDown do count for editing: "PLATE" plus "42" is
// "PLATE42", and one press with two repeats removes three characters, leaving "PLAT".
TEST_F(SdlInputBackendTest, TypedTextAndAHeldBackspaceEditTheKeyboardLine) {
    ScreenKeyboard& k = ScreenKeyboard::open("PLATE");
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "42");
    backend->handleEvent(&e);
    key(SDLK_BACKSPACE, true);
    key(SDLK_BACKSPACE, true, true);  // held: the key repeats
    key(SDLK_BACKSPACE, true, true);
    Input::poll(0.016f);
    EXPECT_EQ(k.text, "PLAT");
    key(SDLK_BACKSPACE, false);
    key(SDLK_RETURN, true);
    Input::poll(0.016f);
    EXPECT_TRUE(k.done());
    // This fixture does not close the keyboard on teardown, so the test does it and leaves none
    // open for the next one.
    ScreenKeyboard::closeAll();
}

TEST_F(SdlInputBackendTest, MouseIsTouchZeroInWindowPixelsWithYUp) {
    // The hint has to be set before the video subsystem starts, because SDL picks its driver then.
    // The offscreen driver needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("input", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
    if (!window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GTEST_SKIP() << "no SDL window: " << SDL_GetError();
    }
    // Motion and button events are different members of the SDL_Event union, so the fields have to
    // be written through the one that matches the type. The window id lets the event be tied to
    // the window whose height flips y.
    auto mouse = [&](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(window);
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        backend->handleEvent(&e);
    };
    mouse(SDL_MOUSEMOTION, 100, 100);  // hovering is no touch
    Input::poll(0.016f);
    EXPECT_EQ(Input::touchCount(), 0);
    // The window is 600 high, so y 100 from the top becomes 600 - 100 = 500 from the bottom.
    EXPECT_EQ(Input::mousePosition(), Vec2(100, 500));
    mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
    // Press and move fall in the same poll: the touch is still reported as Began, but at the
    // latest place, y 600 - 90 = 510.
    mouse(SDL_MOUSEMOTION, 130, 90);
    Input::poll(0.016f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).fingerId, 0);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::getTouch(0).position, Vec2(130, 510)) << "window y runs down, ours up";
    mouse(SDL_MOUSEBUTTONUP, 130, 90);
    Input::poll(0.016f);
    // The lifted touch stays readable for this poll, so game code gets to see the Ended phase.
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace ks
