#pragma once
// The app's interface, controls and sound around its GameWindow, so main() wires three hooks and nothing
// else:
//
//   InterfaceHost io(*window, {.headless = opt.headless, .mute = opt.mute});
//   hooks.pollInput = [&] { io.pollInput(); };
//   hooks.render = [&] { io.render(); };
//
// A real window gets SDL input (keyboard, mouse, touch, gamepads) and OpenAL sound; off-screen and headless
// runs get scripted input that tests and bots drive; headless runs are silent (the null audio backend
// records what would have played). Touches reach the canvas, the canvas is drawn over every frame, and texts
// bound to terms show the current language of the localisation service and follow its changes.
#include <memory>
#include <string>

#include "platform/ui/canvas.h"

namespace ks {

class GameWindow;
class ScriptedInputBackend;
class SdlInputBackend;

struct InterfaceOptions {
    bool headless = false;
    bool mute = false;  // the --mute flag
    /// A headless run draws nothing anyone sees, so by default it neither collects the scene for the null
    /// renderer nor builds the canvas's draw list (layout still runs whenever a pointer or a test needs it).
    /// Tests that read the null renderer's counts or the draw list turn this on.
    bool drawHeadless = false;
    /// Non-empty: the real mixer runs (headless too) and writes its sound to this WAV file.
    std::string audioCapture = {};
};

class InterfaceHost {
  public:
    InterfaceHost(GameWindow& window, InterfaceOptions options);
    ~InterfaceHost();
    InterfaceHost(const InterfaceHost&) = delete;
    InterfaceHost& operator=(const InterfaceHost&) = delete;

    /// Engine step 1: the window's events, then this frame's input (pointers reach the canvas here).
    void pollInput();
    /// Engine step 6: the canvas advances, is laid out at the frame's size and drawn over the scene.
    void render();

    Canvas& canvas() { return canvas_; }
    /// The scripted controls of an off-screen or headless run; null with a real window.
    ScriptedInputBackend* scriptedInput() { return scripted_; }

  private:
    GameWindow& window_;
    Canvas canvas_;
    ScriptedInputBackend* scripted_ = nullptr;
    SdlInputBackend* sdl_ = nullptr;
    Subscription languageSubscription_;
    bool draws_ = true;
};

}  // namespace ks
