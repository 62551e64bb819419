/*
 * Turns SDL events into small queued records as they arrive and replays them into an InputSink
 * when the game polls. handleEvent is the producing side: it filters, maps and scales each event,
 * then appends to queued_. poll is the consuming side: it takes the whole queue and apply makes
 * one sink call per record, in arrival order, so a press and release between two polls both reach
 * the sink. Window size, mouse button, finger ids, stick and triggers are remembered between
 * events, because a single SDL event often carries only part of what the sink needs.
 */
#include "platform/input/sdl_input_backend.h"

#include <SDL.h>

#include <string>

#include "platform/engine/log.h"

namespace ks {

// One flat record serves every kind of input, and kind decides which fields apply reads. The zero
// defaults carry meaning: a bare Stick or Triggers record means "centred" or "released". Several
// places fill the first six fields by position, so their order must not change.
struct SdlInputBackend::Queued {
    enum class Kind { Key, Pad, Touch, Mouse, Wheel, Text, Stick, Triggers, Window, ReleaseAll } kind;
    Key key = Key::None;
    bool down = false;
    int finger = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0, 0};
    Vec2 stick{0, 0};
    float left = 0, right = 0;
    int w = 0, h = 0;
    std::string text = {};
    PadButton button = PadButton::None;
};

namespace {

// Letters, digits and function keys are mapped by offset, which needs Key to list them
// contiguously in SDL's order: SDLK_c is 2 past SDLK_a, so it becomes Key::A + 2. Keys without a
// mapping give Key::None, which handleEvent drops.
Key keyFromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_LEFT:
            return Key::LeftArrow;
        case SDLK_RIGHT:
            return Key::RightArrow;
        case SDLK_UP:
            return Key::UpArrow;
        case SDLK_DOWN:
            return Key::DownArrow;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftControl;
        case SDLK_RCTRL:
            return Key::RightControl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_RALT:
            return Key::RightAlt;
        default:
            return Key::None;
    }
}

// Buttons without a mapping give PadButton::None, and handleEvent queues nothing for them.
PadButton padButtonOf(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::B;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::Y;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::DPadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::DPadRight;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::DPadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::DPadDown;
        default:
            return PadButton::None;
    }
}

// Sint16 reaches one step further down than up, so each side is divided by its own extreme: -32768
// gives exactly -1 and 32767 exactly 1.
float axisValue(Sint16 v) { return v < 0 ? v / 32768.0f : v / 32767.0f; }

}  // namespace

SdlInputBackend::SdlInputBackend() {
    // The subsystem is started only if nobody else has done so, and controllerSubsystem_ remembers
    // who owns it. A failure is logged and the other devices keep working.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        controllerSubsystem_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!controllerSubsystem_)
            Log::info(std::string("input: no game controller support: ") + SDL_GetError());
    }
}

SdlInputBackend::~SdlInputBackend() {
    // Controllers are closed while their subsystem is still running. It is then shut down only if
    // this object started it, so another user's initialisation stays intact.
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
    if (controllerSubsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Returns the id of a known finger whether or not create is set. An unknown finger gets a new id
// with create, and -1 without it.
int SdlInputBackend::fingerSlot(int64_t touchId, int64_t fingerId, bool create) {
    auto key = std::make_pair(touchId, fingerId);
    auto it = fingers_.find(key);
    if (it != fingers_.end()) return it->second;
    if (!create) return -1;
    // Smallest free id from 1, so ids stay small and are reused like a phone's.
    int id = 1;
    // The break comes before ++id, so id stops on the free value. With 1 and 3 in use, 1 is taken,
    // 2 matches nothing and 2 is returned. Id 0 is never handed out because the mouse uses it.
    for (bool taken = true; taken; ++id) {
        taken = false;
        for (auto& [k, v] : fingers_)
            if (v == id) taken = true;
        if (!taken) break;
    }
    fingers_[key] = id;
    return id;
}

void SdlInputBackend::handleEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    // Keeps the size in window points for scaling the mouse, but queues the size in pixels for the
    // sink. The two differ on high-density displays. An unknown window queues nothing.
    auto windowSize = [this](Uint32 windowId) {
        if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
            SDL_GetWindowSize(w, &windowW_, &windowH_);
            Queued q{Queued::Kind::Window};
            SDL_GetWindowSizeInPixels(w, &q.w, &q.h);
            queued_.push_back(q);
        }
    };
    // Mouse coordinates are in window points; touches and the canvas work in drawable pixels, y up.
    auto toPixels = [this](float x, float y, int pixelW, int pixelH) {
        // An unknown window size gives a scale of 1 instead of a division by zero. For an 800x600
        // point window with 1600x1200 pixels, the mouse at (100, 50) becomes (200, 1200 - 100) =
        // (200, 1100).
        float sx = windowW_ > 0 ? float(pixelW) / windowW_ : 1,
              sy = windowH_ > 0 ? float(pixelH) / windowH_ : 1;
        return Vec2{x * sx, pixelH - y * sy};
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeats are not new presses, so a held key sends a single down. Backspace
            // repeats travel as text instead, while its first press goes out as an ordinary key
            // below.
            if (e.key.repeat) {
                // A held Backspace keeps erasing the line being typed.
                if (e.key.keysym.sym == SDLK_BACKSPACE) {
                    Queued q{Queued::Kind::Text};
                    q.text = "\b";
                    queued_.push_back(q);
                }
                break;
            }
            Queued q{Queued::Kind::Key};
            q.key = keyFromSdl(e.key.keysym.sym);
            q.down = e.type == SDL_KEYDOWN;
            if (q.key != Key::None) queued_.push_back(q);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            // Motion and button events are different members of SDL's event union, so the type
            // must be tested before which, the window id and the coordinates are read.
            Uint32 which = e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which;
            if (which == SDL_TOUCH_MOUSEID)
                break;  // SDL's copy of a real touch: the finger itself is reported
            Uint32 windowId = e.type == SDL_MOUSEMOTION ? e.motion.windowID : e.button.windowID;
            // If the window cannot be found, the last known point size stands in for the pixel
            // size, which makes the scale 1.
            int pw = windowW_, ph = windowH_;
            if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
                // Both sizes are read again for each mouse event, so the scale follows a resize or
                // a move to a display of another density.
                SDL_GetWindowSize(w, &windowW_, &windowH_);
                SDL_GetWindowSizeInPixels(w, &pw, &ph);
            }
            float x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
            float y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
            Vec2 p = toPixels(x, y, pw, ph);
            // The pointer position is queued for every mouse button too, and ahead of the touch
            // record, so the sink knows the new position before the touch arrives.
            queued_.push_back(Queued{Queued::Kind::Mouse, Key::None, false, 0, TouchPhase::Began, p});
            if (e.type == SDL_MOUSEMOTION) {
                // Motion counts as a dragging touch only while the left button is held; otherwise
                // it only moves the pointer.
                if (mouseDown_)
                    queued_.push_back(Queued{Queued::Kind::Touch, Key::None, false, 0, TouchPhase::Moved, p});
            } else if (e.button.button == SDL_BUTTON_LEFT) {
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                // Keeps Began and Ended paired. After a focus loss has cleared mouseDown_, a late
                // button-up finds false == false and sends no second end.
                if (down == mouseDown_) break;
                mouseDown_ = down;
                queued_.push_back(Queued{Queued::Kind::Touch, Key::None, false, 0,
                                         down ? TouchPhase::Began : TouchPhase::Ended, p});
            }
            break;
        }
        case SDL_TEXTINPUT: {
            Queued q{Queued::Kind::Text};
            q.text = e.text.text;
            queued_.push_back(q);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // With flipped scrolling SDL reports both axes negated, so multiplying by -1 restores
            // them: a flipped -1.5 becomes 1.5. The precise values keep fractions of a notch.
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Queued q{Queued::Kind::Wheel};
            q.position = Vec2{e.wheel.preciseX, e.wheel.preciseY} * flip;
            queued_.push_back(q);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Only a finger going down may claim an id. Motion or lift of an unknown finger, such
            // as one still on the screen when focus loss cleared fingers_, yields -1 and is
            // ignored.
            int id = fingerSlot(e.tfinger.touchId, e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) break;
            // These sizes apply only when the event's window cannot be found.
            int pw = 1280, ph = 720;
            if (SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID))
                SDL_GetWindowSizeInPixels(w, &pw, &ph);
            // SDL gives finger positions as fractions of the window with y down. On 1280x720
            // pixels, (0.25, 0.25) becomes (320, 0.75 * 720) = (320, 540).
            Vec2 p{e.tfinger.x * pw, (1 - e.tfinger.y) * ph};
            TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
            // The id was read before this erase, so the Ended record still carries it while the
            // slot is already free. A new finger may reuse it before the next poll; queue order
            // delivers the end first.
            if (e.type == SDL_FINGERUP) fingers_.erase({e.tfinger.touchId, e.tfinger.fingerId});
            queued_.push_back(Queued{Queued::Kind::Touch, Key::None, false, id, phase, p});
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // Here which is a device index, while the removal event carries an instance id.
            // Storing the handle under its instance id lets removal find it.
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
                Log::info(std::string("input: game controller connected: ") +
                          (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "unnamed"));
            }
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = controllers_.find(e.cdevice.which);
            if (it != controllers_.end()) {
                SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
                controllers_.erase(it);
            }
            // An unplugged controller sends no final axis event, so centred values are queued for
            // it; without them the last deflection would stay in force.
            stick_ = {0, 0};
            leftTrigger_ = rightTrigger_ = 0;
            queued_.push_back(Queued{Queued::Kind::Stick});
            queued_.push_back(Queued{Queued::Kind::Triggers});
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            float v = axisValue(e.caxis.value);
            // An event reports one axis, so the others come from the remembered state, and stick
            // and triggers are queued in full each time. Moving only x therefore keeps the current
            // y.
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    stick_.x = v;
                    break;
                case SDL_CONTROLLER_AXIS_LEFTY:
                    stick_.y = -v;
                    break;  // SDL's y points down
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    leftTrigger_ = v;
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    rightTrigger_ = v;
                    break;
                default:
                    break;
            }
            Queued s{Queued::Kind::Stick};
            s.stick = stick_;
            queued_.push_back(s);
            Queued t{Queued::Kind::Triggers};
            t.left = leftTrigger_;
            t.right = rightTrigger_;
            queued_.push_back(t);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Queued q{Queued::Kind::Pad};
            q.button = padButtonOf(e.cbutton.button);
            q.down = e.type == SDL_CONTROLLERBUTTONDOWN;
            if (q.button != PadButton::None) queued_.push_back(q);
            break;
        }
        case SDL_WINDOWEVENT: {
            // The shown event is handled as well, so the sink learns the size when the window
            // appears without waiting for a resize.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                windowSize(e.window.windowID);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Releases that happen while another window has focus may never arrive here.
                // Forgetting the mouse button and fingers and queuing ReleaseAll keeps nothing
                // stuck down; records queued earlier are still delivered first.
                mouseDown_ = false;
                fingers_.clear();
                queued_.push_back(Queued{Queued::Kind::ReleaseAll});
            }
            break;
        }
        default:
            break;
    }
}

// Each kind reads only its own fields. A new Kind needs a case here, or its records are consumed
// without reaching the sink.
void SdlInputBackend::apply(const Queued& q, InputSink& sink) {
    switch (q.kind) {
        case Queued::Kind::Key:
            sink.key(q.key, q.down);
            break;
        case Queued::Kind::Pad:
            sink.padButton(q.button, q.down);
            break;
        case Queued::Kind::Touch:
            sink.touch(q.finger, q.phase, q.position);
            break;
        case Queued::Kind::Mouse:
            sink.mouse(q.position);
            break;
        case Queued::Kind::Wheel:
            sink.wheel(q.position);
            break;
        case Queued::Kind::Text:
            sink.text(q.text);
            break;
        case Queued::Kind::Stick:
            sink.stick(q.stick);
            break;
        case Queued::Kind::Triggers:
            sink.triggers(q.left, q.right);
            break;
        case Queued::Kind::Window:
            sink.window(q.w, q.h);
            break;
        case Queued::Kind::ReleaseAll:
            sink.releaseAll();
            break;
    }
}

void SdlInputBackend::poll(InputSink& sink) {
    // The queue is moved out before the loop, so an event arriving from inside a sink call joins
    // the next poll and cannot invalidate this iteration. The clear gives the moved-from vector a
    // definite empty state.
    auto events = std::move(queued_);
    queued_.clear();
    for (auto& q : events) apply(q, sink);
}

}  // namespace ks
