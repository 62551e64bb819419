/*
 * Turns each real-time step into three clocks: real time in full, unscaled time capped, game time
 * capped and then scaled.
 */
#include "platform/engine/time.h"

#include <algorithm>

namespace ks {

// A negative or NaN scale becomes 0, which stops game time.
void Time::setTimeScale(float s) { timeScale_ = s > 0 ? s : 0; }

void Time::advance(double realSeconds) {
    if (!(realSeconds > 0)) realSeconds = 0;  // a clock that stepped back never runs the game backwards
    realtimeD_ += realSeconds;
    // With a cap of 0.1, a 3 s stall adds 3 to real time but 0.1 here.
    double capped = std::min(realSeconds, static_cast<double>(maximumDeltaTime));
    unscaledDeltaTime_ = static_cast<float>(capped);
    unscaledTimeD_ += capped;
    double scaled = capped * static_cast<double>(timeScale_);
    deltaTime_ = static_cast<float>(scaled);
    timeD_ += scaled;
    // Totals build up in double, so small steps are not rounded away as they grow.
    time_ = static_cast<float>(timeD_);
    unscaledTime_ = static_cast<float>(unscaledTimeD_);
    realtime_ = static_cast<float>(realtimeD_);
    ++frameCount_;
}

void Time::reset() {
    time_ = deltaTime_ = unscaledDeltaTime_ = unscaledTime_ = realtime_ = 0;
    timeD_ = unscaledTimeD_ = realtimeD_ = 0;
    timeScale_ = 1;
    fixedDeltaTime_ = 0.02f;
    frameCount_ = 0;
}

}  // namespace ks
