#pragma once
// Where the prize strip is during a spin. The strip's x runs from its start to minus the spin's distance
// along an easing curve; positions wrap modulo the strip's length, and the pointer sits at x = 0 of the
// strip's parent. The distance is chosen so that at the end the drawn piece lies under the pointer, the
// landing offset away from its centre.
#include "minigame/prize_table.h"

namespace ks {

class StripMotion {
  public:
    /// Roughly how far a spin travels before it lands, in layout units (whole strip turns are added to
    /// reach it).
    static constexpr float spinDistance = 10000;

    /// The spin's target distance for the piece at `pieceIndex`.
    static float finalPos(const PrizeTable& table, int pieceIndex, float landingOffset);
    /// The spin's easing: fast at first, slowing to a stop at progress 1 (a quartic ease-out).
    static float wheelAnimation(float t);
    /// The strip's x at progress p (0..1 of the curve's output): (start − p × (start + final)) modulo the
    /// length, the remainder keeping the sign of the dividend.
    static float position(float startPos, float finalPos, float p, float totalLength);
    /// x of piece i's centre relative to the pointer, wrapped into [−length/2, length/2).
    static float pieceOffset(const PrizeTable& table, int pieceIndex, float stripX);
    /// The piece under the pointer at this strip position; −1 when the pointer is over the gap between two.
    static int pieceUnderPointer(const PrizeTable& table, float stripX);
    /// How many piece edges (pegs) the pointer has passed from x = 0 to this strip position, counting the
    /// strip's travel to the left: each one passed is a tick of the pin.
    static long pegsPassed(const PrizeTable& table, float travelled);
};

}  // namespace ks
