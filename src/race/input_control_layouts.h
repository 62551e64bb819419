#pragma once
// The on-screen controls of the race: one layout per control scheme and acceleration mode (gas and brake
// pedals, steering buttons, the steering wheel), the slow-motion and nitro gauges each layout carries, and
// the pause and exit buttons. The widgets only forward presses to the input controller; its rules decide.
#include "data/enums.h"
#include "platform/ui/widget.h"

namespace ks {

class InputController;
struct ControlModeMapping;

class InputControlLayouts {
  public:
    /// Builds every layout, the wheel and the race buttons under `root` and fills the controller's fields.
    static void build(InputController& input, Widget& root);

  private:
    static ControlModeMapping buildMapping(InputController& input, Widget& root, ControlMode mode,
                                           AccelerationMode acceleration);
};

}  // namespace ks
