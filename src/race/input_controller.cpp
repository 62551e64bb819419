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
    // Without a device (bots, tests that script the controls) the class-wide state is left as it was set.
    if (!readKeyboard || !Input::backend()) return;

    // The joystick scheme: the "Horizontal" axis (arrow keys, A/D or the pad's stick) steers, pulling back
    // on the "Vertical" axis brakes.
    steeringAngle = clamp(Input::getAxis(Axis::Horizontal), -1.0f, 1.0f);
    isSteerLeftPressed = steeringAngle < 0;
    isSteerRightPressed = steeringAngle > 0;
    isBrakePressed = Input::getAxis(Axis::Vertical) < 0;
    // Arcade driving on a keyboard: the car always accelerates unless the player brakes.
    isGasPressed = true;

    // The slow-motion and nitro controls are on screen only while racing: behind the pause screen, the
    // results or a countdown they would change the time scale of a frozen race.
    const bool racing = GameController::gameStatus == GameStatus::INGAME;
    if (Input::getKeyDown(Key::Space) && racing) slowmotionPressed.raise();
    bool nitroHeld = (Input::getKey(Key::LeftShift) || Input::getKey(Key::N)) && racing;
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
