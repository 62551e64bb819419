#include "race/in_game_controller.h"

#include "platform/engine/scene.h"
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
    screenTimerBegan.raise();
    timerText = "3";
    co_await WaitForRealSeconds{firstNumberSeconds};
    timerText = "2";
    co_await WaitForRealSeconds{numberSeconds};
    timerText = "1";
    co_await WaitForRealSeconds{numberSeconds};
    timerText = "GO";
    screenTimerEnded.raise();
    co_await WaitForRealSeconds{numberSeconds};
    timerText.clear();
}

void InGameController::playNearMissAnimation(int /*direction*/, int /*score*/) { ++nearMissAnimations; }
void InGameController::displayBrokenGlass(bool /*isLeft*/) { ++brokenGlassShown; }

}  // namespace ks
