#include "race/input_controller.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "race/game_controller.h"
#include "race/game_over_controller.h"
#include "race/pause_controller.h"
#include "race/tutorial_controller.h"

namespace ks {

InputController* InputController::instance() { return cachedInstance<InputController>(instance_); }

void InputController::resetClassWideState() {
    steeringAngle = 0;
    isGasPressed = isBrakePressed = false;
    isSteerPressed = isSteerLeftPressed = isSteerRightPressed = false;
}

void InputController::update() {
    // The back key closes what is on top first: a tutorial, then the results, then the pause screen.
    if (Input::getKeyDown(Key::Escape)) {
        TutorialController* tutorial = TutorialController::instance();
        GameOverController* results = GameOverController::instance();
        if (tutorial && tutorial->isOpen()) tutorial->closeOpenTutorial();
        else if (results && results->isOpen) homeClicked();
        else if (PauseController::isOpen) resumeClicked();
        else pauseClicked();
    }
    if (!readKeyboard) return;

    // Keys and the pad stick: the wheel turns toward the held side and springs back when released.
    const float dt = Time::unscaledDeltaTime();
    isSteerLeftPressed = Input::getKey(Key::LeftArrow) || Input::getKey(Key::A);
    isSteerRightPressed = Input::getKey(Key::RightArrow) || Input::getKey(Key::D);
    float stick = Input::getAxis(Axis::Horizontal);
    if (isSteerLeftPressed) steeringAngle = moveTowards(steeringAngle, -1, steerRate * dt);
    else if (isSteerRightPressed) steeringAngle = moveTowards(steeringAngle, 1, steerRate * dt);
    else if (stick != 0) steeringAngle = clamp(stick, -1.0f, 1.0f);
    else steeringAngle = moveTowards(steeringAngle, 0, centreRate * dt);

    isBrakePressed = Input::getKey(Key::DownArrow) || Input::getKey(Key::S) || Input::getAxis(Axis::Vertical) < 0;
    // Arcade driving on a keyboard: the car always accelerates unless the player brakes.
    isGasPressed = true;

    if (Input::getKeyDown(Key::Space)) slowmotionPressed.raise();
    bool nitroHeld = Input::getKey(Key::LeftShift) || Input::getKey(Key::N);
    if (nitroHeld && !nitroKeyHeld_) nitroPressed.raise();
    if (!nitroHeld && nitroKeyHeld_) nitroReleased.raise();
    nitroKeyHeld_ = nitroHeld;
}

void InputController::pauseClicked() {
    GameController* gc = GameController::instance();
    // The pause button is hidden while the car is wrecked, during countdowns and tutorials.
    if (!gc || !gc->canPause()) return;
    pausePressed.raise();
}

}  // namespace ks
