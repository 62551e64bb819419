#include "race/in_game_controller.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "vehicles/race_effects.h"

namespace ks {

InGameController* InGameController::instance() { return cachedInstance<InGameController>(instance_); }

void InGameController::onEnable() {
    subscriptions_.push_back(RaceEffects::displayBrokenGlass.subscribe([this](bool left) { displayBrokenGlass(left); }));
}

void InGameController::onDisable() { subscriptions_.clear(); }

void InGameController::startTimer() {
    // A countdown asked for while one runs starts over; two would raise "GO" twice.
    if (countdown_.isRunning()) stopRoutine(countdown_);
    countdown_ = startRoutine(countdown());
}

Routine InGameController::countdown() {
    // Each number is timed from the start of the countdown, so "GO" comes 1.4 s after it whatever the
    // frame rate (a frame late on one number does not push back the next).
    const float start = Time::realtimeSinceStartup();
    auto until = [start](float at) { return WaitForRealSeconds{start + at - Time::realtimeSinceStartup()}; };
    screenTimerBegan.raise();
    timerText = "3";
    co_await until(firstNumberSeconds);
    timerText = "2";
    co_await until(firstNumberSeconds + numberSeconds);
    timerText = "1";
    co_await until(firstNumberSeconds + 2 * numberSeconds);
    timerText = "GO";
    screenTimerEnded.raise();
    co_await until(firstNumberSeconds + 3 * numberSeconds);
    timerText.clear();
}

void InGameController::playNearMissAnimation(int /*direction*/, int /*score*/) { ++nearMissAnimations; }
void InGameController::displayBrokenGlass(bool /*isLeft*/) { ++brokenGlassShown; }

}  // namespace ks
