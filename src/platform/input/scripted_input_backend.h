#pragma once
// Input for tests and bots: calls made between frames are delivered at the next poll, in order, exactly as
// a device would report them.
#include <functional>
#include <vector>

#include "platform/input/input.h"

namespace ks {

class ScriptedInputBackend final : public InputBackend {
  public:
    const char* name() const override { return "scripted"; }
    void poll(InputSink& sink) override;

    void keyDown(Key k);
    void keyUp(Key k);
    /// Down and up before the next frame: a tap that frame reads as pressed.
    void tapKey(Key k);
    void padDown(PadButton b);
    void padUp(PadButton b);
    /// Down and up before the next frame.
    void tapPad(PadButton b);
    void setStick(Vec2 leftStick);
    void setTriggers(float left, float right);
    void setTilt(Vec3 acceleration);
    void setWindowSize(int width, int height);

    void touchBegin(int fingerId, Vec2 position);
    void touchMove(int fingerId, Vec2 position);
    void touchEnd(int fingerId, Vec2 position);
    void touchCancel(int fingerId);
    /// The mouse is touch 0.
    void mouseDown(Vec2 p) { touchBegin(0, p); }
    void mouseMove(Vec2 p);
    void mouseUp(Vec2 p) { touchEnd(0, p); }
    void scrollWheel(Vec2 notches);
    /// Typed text (as a keyboard's text events deliver it).
    void typeText(std::string utf8);
    void loseFocus();

  private:
    std::vector<std::function<void(InputSink&)>> queued_;
};

}  // namespace ks
