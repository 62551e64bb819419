#pragma once
// How the race's values read on every screen that shows them: the HUD while racing, the pause screen and
// the results show one value the same way, so a player never sees two scores for one moment.
#include <cmath>
#include <string>

#include "platform/engine/format.h"

namespace ks {

class RaceValueText {
  public:
    /// The score as a whole number, rounded down (1234.9 reads "1,234"), with grouped thousands.
    static std::string score(float points) { return formatN0(std::floor(static_cast<double>(points))); }
    /// The distance in km to ten metres ("1.25"), without its unit.
    static std::string distance(float km) { return format0_00(km); }
};

}  // namespace ks
