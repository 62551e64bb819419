#pragma once
// The app's clocks. Per app, not per scene: they keep running across scene loads.
#include <cstdint>

namespace ks {

class Time {
  public:
    static constexpr float maximumDeltaTime = 1.0f / 3.0f;  // a long hitch never counts as more than 1/3 s

    static float time() { return time_; }            // game seconds since start (scaled)
    static float deltaTime() { return deltaTime_; }  // scaled frame time, capped real frame time × timeScale
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }  // capped real frame time
    static float unscaledTime() { return unscaledTime_; }
    static float realtimeSinceStartup() { return realtime_; }  // real seconds, never scaled or capped
    static float timeScale() { return timeScale_; }
    static void setTimeScale(float s);
    static float fixedDeltaTime() { return fixedDeltaTime_; }  // stored only; no physics steps from it
    static void setFixedDeltaTime(float s) { fixedDeltaTime_ = s; }
    static int64_t frameCount() { return frameCount_; }
    /// The same clocks in double precision, for schedulers that compare against them for hours of play.
    static double preciseTime() { return timeD_; }
    static double preciseUnscaledTime() { return unscaledTimeD_; }
    static double preciseRealtime() { return realtimeD_; }

    /// Engine use: start a new frame whose real length is `realSeconds`.
    static void advance(double realSeconds);
    static void reset();

  private:
    static inline float time_ = 0, deltaTime_ = 0, unscaledDeltaTime_ = 0, unscaledTime_ = 0, realtime_ = 0;
    static inline double timeD_ = 0, unscaledTimeD_ = 0, realtimeD_ = 0;
    static inline float timeScale_ = 1, fixedDeltaTime_ = 0.02f;
    static inline int64_t frameCount_ = 0;
};

}  // namespace ks
