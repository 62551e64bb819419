/*
 * Plays back input from code instead of a device. The methods queue small calls, and poll() runs
 * them on the sink in the order they were made. Nothing reaches the game's input state until that
 * poll, and everything queued before it lands in the same frame.
 */
#include "platform/input/scripted_input_backend.h"

namespace ks {

void ScriptedInputBackend::poll(InputSink& sink) {
    // The queue is moved out first, so a call that queues more input while running adds it for the
    // next poll and does not disturb this loop.
    auto calls = std::move(queued_);
    queued_.clear();
    for (auto& c : calls) c(sink);
}

void ScriptedInputBackend::keyDown(Key k) {
    queued_.push_back([k](InputSink& s) { s.key(k, true); });
}
void ScriptedInputBackend::keyUp(Key k) {
    queued_.push_back([k](InputSink& s) { s.key(k, false); });
}
// Both halves arrive in one poll; InputCore still shows the key as held for that frame and
// releases it at the next.
void ScriptedInputBackend::tapKey(Key k) {
    keyDown(k);
    keyUp(k);
}
void ScriptedInputBackend::setStick(Vec2 v) {
    queued_.push_back([v](InputSink& s) { s.stick(v); });
}
void ScriptedInputBackend::padDown(PadButton b) {
    queued_.push_back([b](InputSink& s) { s.padButton(b, true); });
}
void ScriptedInputBackend::padUp(PadButton b) {
    queued_.push_back([b](InputSink& s) { s.padButton(b, false); });
}
void ScriptedInputBackend::tapPad(PadButton b) {
    padDown(b);
    padUp(b);
}

void ScriptedInputBackend::setTriggers(float l, float r) {
    queued_.push_back([l, r](InputSink& s) { s.triggers(l, r); });
}
void ScriptedInputBackend::setTilt(Vec3 a) {
    queued_.push_back([a](InputSink& s) { s.tilt(a); });
}
void ScriptedInputBackend::setWindowSize(int w, int h) {
    queued_.push_back([w, h](InputSink& s) { s.window(w, h); });
}

void ScriptedInputBackend::touchBegin(int id, Vec2 p) {
    queued_.push_back([id, p](InputSink& s) {
        // Finger 0 is the mouse, so the pointer is moved before the touch event goes out and
        // listeners read the matching position.
        if (id == 0) s.mouse(p);
        s.touch(id, TouchPhase::Began, p);
    });
}
void ScriptedInputBackend::touchMove(int id, Vec2 p) {
    queued_.push_back([id, p](InputSink& s) {
        if (id == 0) s.mouse(p);
        s.touch(id, TouchPhase::Moved, p);
    });
}
void ScriptedInputBackend::touchEnd(int id, Vec2 p) {
    queued_.push_back([id, p](InputSink& s) {
        if (id == 0) s.mouse(p);
        s.touch(id, TouchPhase::Ended, p);
    });
}
void ScriptedInputBackend::touchCancel(int id) {
    queued_.push_back([id](InputSink& s) { s.touch(id, TouchPhase::Canceled, {}); });
}
void ScriptedInputBackend::mouseMove(Vec2 p) {
    queued_.push_back([p](InputSink& s) {
        s.mouse(p);
        // Acts as a drag if touch 0 has begun; otherwise the sink drops it and only the pointer
        // moves.
        s.touch(0, TouchPhase::Moved, p);
    });
}
void ScriptedInputBackend::typeText(std::string t) {
    queued_.push_back([t = std::move(t)](InputSink& s) { s.text(t); });
}
void ScriptedInputBackend::scrollWheel(Vec2 n) {
    queued_.push_back([n](InputSink& s) { s.wheel(n); });
}
// Queued like the rest, so presses made earlier in the script are applied before they are
// released.
void ScriptedInputBackend::loseFocus() {
    queued_.push_back([](InputSink& s) { s.releaseAll(); });
}

}  // namespace ks
