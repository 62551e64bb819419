/*
 * Turns what a backend reports into the per-frame state that game code reads. Input::poll() ages
 * the previous frame's state, lets the backend call into InputCore, gives the text keyboard its
 * turn and then moves the key axes. InputCore has no fields of its own and writes straight to
 * Input's static ones. Keyboard keys and mapped pad buttons meet in setKey(), so readers of
 * getKey() cannot tell them apart. Press and release edges last from one poll to the next, while
 * touch and wheel events are raised as the reports come in.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/time.h"
#include "platform/input/screen_keyboard.h"

namespace ks {

namespace {
size_t idx(Key k) { return static_cast<size_t>(k); }
}  // namespace

// The cut is strict and the rest is not rescaled: 0.1 reads as 0, but 0.15 reads as 0.15, so the
// output jumps at the edge of the zone.
float applyDeadZone(float v) {
    return std::fabs(v) < Input::stickDeadZone ? 0.0f : std::clamp(v, -1.0f, 1.0f);
}

/// Applies a backend's reports to the class-wide state.
class InputCore final : public InputSink {
  public:
    void key(Key k, bool down) override {
        if (k == Key::None || k == Key::Count) return;
        // Recorded before the remap, so a screen that binds keys sees the key that was really
        // pressed.
        if (down) Input::physicalDown_[idx(k)] = true;
        // A key the player bound to an action presses the key that action reads.
        k = Input::remap_[idx(k)];
        // Runs on each down report, so key repeats go on erasing, whereas setKey() below ignores a
        // press of a key already held.
        if (down && k == Key::Backspace) ScreenKeyboard::typed("\b");
        setKey(idx(k), down);
    }

    void padButton(PadButton b, bool down) override {
        if (b == PadButton::None || b >= PadButton::Count) return;
        const size_t i = static_cast<size_t>(b);
        // padDown_ outlives a release in the same poll: after a quick tap getPadButtonDown() is
        // true while getPadButton() is already false. The mapped key differs, since setKey() holds
        // it for the whole frame.
        if (down && !Input::padHeld_[i]) Input::padDown_[i] = true;
        if (down == Input::padHeld_[i]) return;  // a repeat of the state it is in
        Input::padHeld_[i] = down;
        // The pad's keys are the ones meant: the keyboard's bindings do not apply to them.
        const Key k = down ? Input::padKey_[i] : Input::padPressedAs_[i];
        // Remembers the key for the later release. If A pressed Space and is then bound to C while
        // held, letting go still lifts Space.
        Input::padPressedAs_[i] = down ? k : Key::None;
        if (k != Key::None) setKey(idx(k), down);
    }

    // Takes an index that is already remapped. The down edge is set only on the change from up to
    // held, so repeats do not make new presses.
    void setKey(size_t i, bool down) {
        if (down) {
            if (!Input::held_[i]) Input::down_[i] = true;
            Input::held_[i] = true;
            // Down, up, down within one poll leaves the key held: the second press calls off the
            // release that was put off.
            Input::pendingUp_[i] = false;
        } else if (Input::held_[i]) {
            if (Input::down_[i]) {
                // Pressed and released inside one frame: readers still see the press; the release lands next
                // frame.
                Input::pendingUp_[i] = true;
            } else {
                Input::held_[i] = false;
                Input::up_[i] = true;
            }
        }
    }

    // Keeps one entry per finger for polling readers and raises touchChanged at once for
    // listeners. The two may differ for a frame, because a touch stays Began in the list until the
    // next age(), even if it has already moved or ended.
    void touch(int id, TouchPhase phase, Vec2 position) override {
        auto& ts = Input::touches_;
        auto it = std::find_if(ts.begin(), ts.end(), [id](const Touch& t) { return t.fingerId == id; });
        if (phase == TouchPhase::Began) {
            if (it != ts.end()) {
                // A begin for a finger we still hold means its end was lost: end the old one first.
                raise(*it, TouchPhase::Canceled, it->position);
                ts.erase(it);
            }
            Touch t;
            t.fingerId = id;
            t.position = position;
            ts.push_back(t);
            raise(ts.back(), TouchPhase::Began, position);
            return;
        }
        if (it == ts.end()) return;  // a move or end of a touch we never saw begin
        if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary) {
            if (position == it->position) return;
            // Movement adds up over the frame: reports at x = 3 and x = 5 for a finger that was at
            // 0 give a delta of 5, not 2.
            it->deltaPosition += position - it->position;
            it->position = position;
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
            raise(*it, TouchPhase::Moved, position);
            return;
        }
        // Ended or Canceled.
        if (position != it->position && phase == TouchPhase::Ended) {
            // Only Ended brings a last movement. Canceled ignores the position passed in, so
            // callers may hand over an empty one.
            it->deltaPosition += position - it->position;
            it->position = position;
        }
        raise(*it, phase, it->position);
        if (it->phase == TouchPhase::Began) {
            // The list must show Began for this frame, so the end waits here and age() applies it
            // at the next poll.
            Input::pendingEnds_.emplace_back(id, phase);
        } else {
            it->phase = phase;
        }
    }

    void stick(Vec2 s) override { Input::stick_ = s; }
    void triggers(float l, float r) override {
        Input::leftTrigger_ = std::clamp(l, 0.0f, 1.0f);
        Input::rightTrigger_ = std::clamp(r, 0.0f, 1.0f);
        triggerButton(PadButton::LeftTrigger, Input::leftTrigger_);
        triggerButton(PadButton::RightTrigger, Input::rightTrigger_);
    }
    // Two thresholds keep a trigger resting near half way from flickering: a pull of 0.5 presses,
    // 0.4 keeps it held and 0.34 releases. Since held is read once beforehand, a call makes at
    // most one change.
    void triggerButton(PadButton b, float pull) {
        const bool held = Input::padHeld_[static_cast<size_t>(b)];
        if (!held && pull >= Input::triggerPress) padButton(b, true);
        if (held && pull < Input::triggerRelease) padButton(b, false);
    }
    void tilt(Vec3 a) override {
        Input::hasTilt_ = true;
        Input::tilt_ = a;
    }
    void window(int w, int h) override {
        // The size is kept at 1 or more, whatever the backend reports for a window without area.
        Input::screenWidth_ = std::max(1, w);
        Input::screenHeight_ = std::max(1, h);
    }
    void mouse(Vec2 p) override {
        Input::mousePresent_ = true;
        Input::mousePosition_ = p;
    }
    void wheel(Vec2 notches) override {
        // Several turns in one frame add up for polling readers, while listeners get them one by
        // one.
        Input::scroll_ += notches;
        Input::wheelScrolled.raise(Input::mousePosition_, notches);
    }
    void text(const std::string& utf8) override { ScreenKeyboard::typed(utf8); }
    // Goes through the normal release paths, so readers get their up edges and listeners their
    // Canceled events. Something pressed in this same poll still shows its press first and is
    // released at the next one.
    void releaseAll() override {
        for (size_t i = 0; i < Input::keyCount; ++i)
            if (Input::held_[i]) setKey(i, false);
        // Ids are gathered first because touch() finds the entry again by finger and raises events
        // on the way.
        std::vector<int> ids;
        for (auto& t : Input::touches_)
            if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) ids.push_back(t.fingerId);
        for (int id : ids) touch(id, TouchPhase::Canceled, {});
        for (size_t i = 0; i < Input::padCount; ++i)
            if (Input::padHeld_[i]) padButton(static_cast<PadButton>(i), false);
        Input::stick_ = {0, 0};
        Input::leftTrigger_ = Input::rightTrigger_ = 0;
    }

    /// Start of a frame: last frame's edges expire, finished touches leave, moving ones settle.
    void age() {
        Input::down_.fill(false);
        Input::physicalDown_.fill(false);
        Input::padDown_.fill(false);
        Input::up_.fill(false);
        Input::scroll_ = {0, 0};
        // Must follow the clearing of up_, or the postponed release edge would be wiped before a
        // reader saw it.
        for (size_t i = 0; i < Input::keyCount; ++i) {
            if (Input::pendingUp_[i]) {
                Input::pendingUp_[i] = false;
                Input::held_[i] = false;
                Input::up_[i] = true;
            }
        }
        auto& ts = Input::touches_;
        // A finished touch is dropped here, one poll after its final phase was set, so readers had
        // a frame to see it.
        std::erase_if(ts, [](const Touch& t) {
            return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        });
        for (auto& t : ts) {
            t.phase = TouchPhase::Stationary;
            t.deltaPosition = {0, 0};
        }
        // Comes after the erase and the reset to Stationary, so a touch that began and ended in
        // one frame now shows its end for a full frame.
        for (auto& [id, phase] : Input::pendingEnds_) {
            for (auto& t : ts)
                if (t.fingerId == id) t.phase = phase;
        }
        Input::pendingEnds_.clear();
    }

  private:
    // Listeners get a copy carrying the reported phase, which may differ from the stored one, such
    // as Moved while the list still says Began.
    static void raise(const Touch& t, TouchPhase phase, Vec2 position) {
        Touch e = t;
        e.phase = phase;
        e.position = position;
        Input::touchChanged.raise(e);
    }
};

namespace {
InputCore& core() {
    static InputCore c;
    return c;
}

// Two keys for the same direction count once, and opposite directions cancel to 0, which lets the
// axis drift back to the centre.
float keyTarget(Key neg1, Key neg2, Key pos1, Key pos2) {
    float t = 0;
    if (Input::getKey(pos1) || Input::getKey(pos2)) t += 1;
    if (Input::getKey(neg1) || Input::getKey(neg2)) t -= 1;
    return t;
}

// With dt 0.1 a step is 0.3: from -0.6 with target 1 the value is first set to 0 and then returned
// as 0.3.
float stepKeyAxis(float value, float target, float dt) {
    if (target != 0) {
        // Reversing snaps through the centre at once: the player wants the other way now.
        if (value * target < 0) value = 0;
        return moveTowards(value, target, Input::axisSensitivity * dt);
    }
    return moveTowards(value, 0, Input::axisGravity * dt);
}
}  // namespace

// Takes ownership and destroys the previous backend. With null, poll() still ages state and moves
// the axes.
void Input::setBackend(std::unique_ptr<InputBackend> backend) { backend_ = std::move(backend); }
InputBackend* Input::backend() { return backend_.get(); }

// The order matters. Ageing comes first so that edges reported now survive until the next poll;
// the text keyboard follows the backend so it sees this frame's Return or Escape; the axes come
// last and use the keys just updated.
void Input::poll(float dt) {
    core().age();
    if (backend_) backend_->poll(core());
    ScreenKeyboard::afterPoll();
    // Written as a negation so that NaN becomes 0 as well as negative times.
    if (!(dt > 0)) dt = 0;
    keyAxis_[0] = stepKeyAxis(keyAxis_[0], keyTarget(Key::A, Key::LeftArrow, Key::D, Key::RightArrow), dt);
    keyAxis_[1] = stepKeyAxis(keyAxis_[1], keyTarget(Key::S, Key::DownArrow, Key::W, Key::UpArrow), dt);
}

void Input::pollEachFrame() { poll(Time::unscaledDeltaTime()); }

// Starts again from identity, so earlier bindings do not linger. Lookup is a single step, which
// lets two keys swap: A to B together with B to A. If a physical key is listed twice, the last
// pair wins.
void Input::setKeyRemap(const std::vector<std::pair<Key, Key>>& pressesAs) {
    for (size_t i = 0; i < keyCount; ++i) remap_[i] = static_cast<Key>(i);
    for (const auto& [physical, logical] : pressesAs)
        if (physical < Key::Count && logical < Key::Count && physical != Key::None)
            remap_[idx(physical)] = logical;
}

bool Input::getPhysicalKeyDown(Key k) { return k < Key::Count && physicalDown_[idx(k)]; }

Key Input::defaultPadKey(PadButton b) {
    switch (b) {
        case PadButton::A:
            return Key::Space;
        case PadButton::B:
        case PadButton::Back:
        case PadButton::Start:
            return backKey;
        case PadButton::X:
            return Key::Return;
        case PadButton::Y:
            return Key::C;
        case PadButton::LeftShoulder:
            return Key::LeftShift;
        case PadButton::RightShoulder:
            return Key::RightShift;
        case PadButton::DPadLeft:
            return Key::LeftArrow;
        case PadButton::DPadRight:
            return Key::RightArrow;
        case PadButton::DPadUp:
            return Key::UpArrow;
        case PadButton::DPadDown:
            return Key::DownArrow;
        default:
            return Key::None;
    }
}

// Rebuilds from the defaults before applying the list. Key::None is accepted as a target, unlike a
// button of None. Buttons already held keep the key they pressed.
void Input::setPadRemap(const std::vector<std::pair<PadButton, Key>>& pressesAs) {
    for (size_t i = 0; i < padCount; ++i) padKey_[i] = defaultPadKey(static_cast<PadButton>(i));
    for (const auto& [button, key] : pressesAs)
        if (button != PadButton::None && button < PadButton::Count && key < Key::Count)
            padKey_[static_cast<size_t>(button)] = key;
}

Key Input::padKey(PadButton b) { return b < PadButton::Count ? padKey_[static_cast<size_t>(b)] : Key::None; }
bool Input::getPadButton(PadButton b) { return b < PadButton::Count && padHeld_[static_cast<size_t>(b)]; }
bool Input::getPadButtonDown(PadButton b) { return b < PadButton::Count && padDown_[static_cast<size_t>(b)]; }

// The backend and the event listeners stay in place; the window size returns to its starting
// values until a backend reports one.
void Input::reset() {
    ScreenKeyboard::closeAll();
    setKeyRemap({});
    setPadRemap({});
    padHeld_.fill(false);
    padDown_.fill(false);
    padPressedAs_.fill(Key::None);
    physicalDown_.fill(false);
    held_.fill(false);
    down_.fill(false);
    up_.fill(false);
    pendingUp_.fill(false);
    touches_.clear();
    pendingEnds_.clear();
    keyAxis_[0] = keyAxis_[1] = 0;
    stick_ = {0, 0};
    leftTrigger_ = rightTrigger_ = 0;
    hasTilt_ = false;
    tilt_ = {0, 0, 0};
    mousePresent_ = false;
    mousePosition_ = {0, 0};
    scroll_ = {0, 0};
    screenWidth_ = 1280;
    screenHeight_ = 720;
}

bool Input::getKey(Key k) { return k < Key::Count && held_[idx(k)]; }
bool Input::getKeyDown(Key k) { return k < Key::Count && down_[idx(k)]; }
bool Input::getKeyUp(Key k) { return k < Key::Count && up_[idx(k)]; }
// Pad buttons count too when they are mapped to a key, as their presses pass through setKey().
bool Input::anyKeyDown() { return std::find(down_.begin(), down_.end(), true) != down_.end(); }

// Keys and stick are not summed: the one further from centre wins, and a tie goes to the keys.
// With the stick at rest, a right trigger of 0.8 and a left of 0.3 give 0.5 on the vertical axis.
float Input::getAxis(Axis a) {
    float keys = keyAxis_[a == Axis::Horizontal ? 0 : 1];
    // The vertical stick and the triggers both drive "Vertical": right trigger is gas, left is brake, unless
    // a binding gave the trigger a key to press instead.
    const float right =
        padKey_[static_cast<size_t>(PadButton::RightTrigger)] == Key::None ? rightTrigger_ : 0;
    const float left = padKey_[static_cast<size_t>(PadButton::LeftTrigger)] == Key::None ? leftTrigger_ : 0;
    float stick =
        a == Axis::Horizontal
            ? applyDeadZone(stick_.x)
            : std::clamp(applyDeadZone(stick_.y) + applyDeadZone(right) - applyDeadZone(left), -1.0f, 1.0f);
    return std::fabs(stick) > std::fabs(keys) ? stick : keys;
}

float Input::getAxis(std::string_view name) {
    if (name == "Horizontal") return getAxis(Axis::Horizontal);
    if (name == "Vertical") return getAxis(Axis::Vertical);
    return 0;
}

// One real reading turns the emulation off until reset(). Emulated tilt keeps a length of 1: x =
// 0.6 gives y = -0.8, and full lock gives y = 0. The max() stops rounding from putting a negative
// number under the root.
Vec3 Input::acceleration() {
    if (hasTilt_) return tilt_;
    float x = getAxis(Axis::Horizontal);
    return {x, -std::sqrt(std::max(0.0f, 1 - x * x)), 0};
}

}  // namespace ks
