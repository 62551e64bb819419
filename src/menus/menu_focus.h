#pragma once
// Keyboard and gamepad use of the menu screens: the arrow keys, the d-pad or the stick move a visible focus
// to the nearest button in that direction, Return (or a pad's A and X) presses it; the back key is the
// menu's own. Only the frontmost window takes the focus while it is open, so a key never presses something
// the player cannot see. The focus frame shows once a key moved it, so mouse players never see it.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/button.h"
#include "race/hud_screen_root.h"

namespace ks {

class MenuFocus : public BehaviourOf<MenuFocus> {
  public:
    static MenuFocus* instance();

    /// Stick travel that counts as a step, and where it must fall back to before the next step.
    static constexpr float stickStep = 0.6f, stickRelease = 0.3f;

    /// Over a race: only the race's windows take the focus (pause, results, the continue offer, the
    /// tutorial cards, settings and popups), never the driving controls these layers hold, so the arrows
    /// steer while no window is up. Space is slow motion there and presses nothing; a focus left on a
    /// window that closed is dropped, so the next window starts without a frame.
    bool raceWindowsOnly = false;
    // The driving controls, and the free-ride window, which moves its sliders with the arrows itself.
    static inline const std::vector<std::string> drivingLayers = {"hud", "RaceControls", "freeModeSettings"};

    /// The focused button, or none.
    Button* focused() const { return focused_.get(); }
    bool frameShown() const { return frameShown_; }
    /// Moves the focus one step (dx, dy each -1, 0 or 1); the first step lands on the screen's first button.
    void move(Vec2 direction);
    /// Presses the focused button.
    void press();
    /// The buttons a key can reach now, frontmost window first.
    std::vector<Button*> candidates() const;

    void awake() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;

  private:
    /// Showing, and not behind a window that takes the presses.
    bool inFront(const Button& b) const;
    void placeFrame();
    static inline Ref<MenuFocus> instance_;
    Ref<Button> focused_;
    HudScreenRoot frameRoot_;
    Widget* frame_ = nullptr;
    bool frameShown_ = false;
    Vec2 stickHeld_{0, 0};
};

}  // namespace ks
