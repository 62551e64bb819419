#pragma once
// The player's controls as the game reads them: keys (held, pressed or released this frame), the named axes
// "Horizontal" and "Vertical", touches, and the tilt vector. State is class-wide, like the device it mirrors;
// a backend (SDL or scripted) feeds it once per frame in the engine's input step.
//
// Coordinates: touch and mouse positions are window pixels with the origin at the bottom-left corner and y
// up, the same way round as viewport and canvas coordinates.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/math.h"

namespace ks {

enum class Key : uint16_t {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Space,
    Return,
    Escape,
    Backspace,
    Tab,
    Delete,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

/// Escape doubles as the platform's back key (a gamepad's B and Back buttons press it too).
inline constexpr Key backKey = Key::Escape;

/// The buttons of a gamepad, the triggers counted as buttons once pulled past half way.
enum class PadButton : uint8_t {
    None,
    A,
    B,
    X,
    Y,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    DPadLeft,
    DPadRight,
    DPadUp,
    DPadDown,
    Back,
    Start,
    Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;  // 0 is the mouse; real fingers count from 1
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0, 0};  // window pixels, origin bottom-left
    Vec2 deltaPosition{0, 0};
};

enum class Axis { Horizontal, Vertical };

/// What a backend reports during a poll. Calls are applied in order; a press and release inside one
/// frame still count as a press this frame (and the release is seen the next frame).
class InputSink {
  public:
    virtual ~InputSink() = default;
    virtual void key(Key k, bool down) = 0;
    /// A gamepad button; what key it presses is the input layer's pad map.
    virtual void padButton(PadButton b, bool down) = 0;
    virtual void touch(int fingerId, TouchPhase phase, Vec2 position) = 0;
    /// Analogue gamepad state, each in -1..1 (triggers 0..1); y up is positive.
    virtual void stick(Vec2 leftStick) = 0;
    virtual void triggers(float left, float right) = 0;
    /// A real tilt sensor's reading in units of gravity; without one the tilt is emulated.
    virtual void tilt(Vec3 acceleration) = 0;
    virtual void window(int widthPixels, int heightPixels) = 0;
    /// The mouse pointer moved (with or without a button held).
    virtual void mouse(Vec2 position) = 0;
    /// The mouse wheel turned, in notches (y up: away from the player).
    virtual void wheel(Vec2 notches) = 0;
    /// Text the player typed (UTF-8), for the on-screen keyboard.
    virtual void text(const std::string& utf8) = 0;
    /// Focus lost: every held key and touch is released so nothing stays stuck down.
    virtual void releaseAll() = 0;
};

class InputBackend {
  public:
    virtual ~InputBackend() = default;
    virtual const char* name() const = 0;
    /// Reports everything that happened since the last poll.
    virtual void poll(InputSink& sink) = 0;
};

class Input {
  public:
    // Keys move an axis toward ±1 at this rate and back toward 0 at the same rate, per real second.
    static constexpr float axisSensitivity = 3.0f;
    static constexpr float axisGravity = 3.0f;
    // A stick closer to centre than this reads as 0 (worn sticks rest a little off centre).
    static constexpr float stickDeadZone = 0.15f;

    static void setBackend(std::unique_ptr<InputBackend> backend);
    static InputBackend* backend();
    /// Engine step 1: ages the last frame's state, drains the backend, then advances the axes by
    /// `realDeltaSeconds` (real time: slow motion and pauses do not slow the controls).
    static void poll(float realDeltaSeconds);
    /// The engine's step-1 hook (`hooks.pollInput = Input::pollEachFrame;`): polls with the frame's real
    /// time.
    static void pollEachFrame();
    /// Clears every key, touch, axis and tilt and closes the text keyboard (test fixtures).
    static void reset();

    static bool getKey(Key k);      // held
    static bool getKeyDown(Key k);  // went down this frame
    static bool getKeyUp(Key k);    // went up this frame
    static bool anyKeyDown();
    /// Keys that press another key: each (physical, logical) pair makes the physical key read as the logical
    /// one (the race's key bindings). An empty list restores every key to itself.
    static void setKeyRemap(const std::vector<std::pair<Key, Key>>& pressesAs);
    /// The key itself went down this frame, before any remap (the settings listen to it to bind a key).
    static bool getPhysicalKeyDown(Key k);

    /// The key a pad button presses unless told otherwise: A is Space, X is Return, Y is C, the shoulders
    /// the shift keys, the d-pad the arrows, B, Back and Start the back key. The triggers press no key:
    /// they drive "Vertical" (right is up, left down).
    static Key defaultPadKey(PadButton b);
    /// Pad buttons that press another key than their default (the race's gamepad bindings); a trigger
    /// given a key presses it and stops driving "Vertical". Key::None makes a button press nothing. An
    /// empty list restores the defaults.
    static void setPadRemap(const std::vector<std::pair<PadButton, Key>>& pressesAs);
    /// The key the button presses now.
    static Key padKey(PadButton b);
    /// The pad button itself: held, or went down this frame (the menus navigate with the physical d-pad and
    /// A whatever the race bound them to; the settings listen to bind a button).
    static bool getPadButton(PadButton b);
    static bool getPadButtonDown(PadButton b);
    /// A trigger counts as a pressed button from this pull (0..1) on, and as released below the lower one.
    static constexpr float triggerPress = 0.5f, triggerRelease = 0.35f;
    /// "Horizontal" or "Vertical"; any other name reads 0.
    static float getAxis(std::string_view name);
    static float getAxis(Axis a);

    static int touchCount() { return static_cast<int>(touches_.size()); }
    static const Touch& getTouch(int index) { return touches_[static_cast<size_t>(index)]; }
    static const std::vector<Touch>& touches() { return touches_; }
    static bool mousePresent() { return mousePresent_; }
    static Vec2 mousePosition() { return mousePosition_; }
    /// Wheel notches turned this frame.
    static Vec2 mouseScrollDelta() { return scroll_; }

    /// Tilt in units of gravity (x to the device's right). Emulated on the desktop from the stick or the
    /// "Horizontal" keys: full lock reads as x = ±1, the device held upright otherwise.
    static Vec3 acceleration();

    static int screenWidth() { return screenWidth_; }
    static int screenHeight() { return screenHeight_; }

    /// Every touch change as it happens (the UI canvas listens to route pointers), in backend order.
    static inline Event<const Touch&> touchChanged;
    /// Every wheel turn as it happens, with the mouse position (scroll lists under the mouse follow it).
    static inline Event<Vec2, Vec2> wheelScrolled;

  private:
    friend class InputCore;
    static constexpr size_t keyCount = static_cast<size_t>(Key::Count);
    static constexpr size_t padCount = static_cast<size_t>(PadButton::Count);
    static inline std::array<bool, padCount> padHeld_{}, padDown_{};
    static inline std::array<Key, padCount> padKey_ = [] {
        std::array<Key, padCount> k{};
        for (size_t i = 0; i < padCount; ++i) k[i] = defaultPadKey(static_cast<PadButton>(i));
        return k;
    }();
    // The key each held button pressed, so a release lifts that key even when the map changed meanwhile.
    static inline std::array<Key, padCount> padPressedAs_{};
    static inline std::array<bool, keyCount> held_{}, down_{}, up_{}, pendingUp_{}, physicalDown_{};
    static inline std::array<Key, keyCount> remap_ = [] {
        std::array<Key, keyCount> r{};
        for (size_t i = 0; i < keyCount; ++i) r[i] = static_cast<Key>(i);
        return r;
    }();
    static inline std::vector<Touch> touches_;
    static inline std::vector<std::pair<int, TouchPhase>> pendingEnds_;  // ends of touches begun this frame
    static inline float keyAxis_[2] = {0, 0};
    static inline Vec2 stick_{0, 0};
    static inline float leftTrigger_ = 0, rightTrigger_ = 0;
    static inline bool hasTilt_ = false;
    static inline Vec3 tilt_{0, 0, 0};
    static inline bool mousePresent_ = false;
    static inline Vec2 mousePosition_{0, 0};
    static inline Vec2 scroll_{0, 0};
    static inline int screenWidth_ = 1280, screenHeight_ = 720;
    static inline std::unique_ptr<InputBackend> backend_;
};

/// A stick axis with the dead zone applied.
float applyDeadZone(float v);

}  // namespace ks
