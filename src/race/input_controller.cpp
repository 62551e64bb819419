/*
 * Turns touches, keys, tilt and pad axes into one shared state, a steering angle from -1 to 1 and
 * the gas and brake flags, and raises events for pause, slow motion and the menus. awake builds
 * the widgets, start selects the layout that matches the profile, and currentMapping then points
 * to it for everything that shows, tints or fills a control. Each frame handles the camera and
 * back keys, reads the held keys, moves the steering and redraws the gauges, in that order.
 * Countdown, tutorial and race events decide which controls are visible in between.
 */
#include "race/input_controller.h"

#include <algorithm>

#include "data/data_controller.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/ui/image.h"
#include "race/autopilot.h"
#include "race/game_controller.h"
#include "race/game_over_controller.h"
#include "race/in_game_controller.h"
#include "race/input_control_layouts.h"
#include "race/pause_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/tutorial_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr const char* hideExitConfirmationCall = "hideExitConfirmation";
constexpr float wheelDragScreens = 20;  // a twentieth of the screen width is full lock

// Accepts null, because the widget fields are empty before the build and after onDestroy.
void setShown(Widget* w, bool shown) {
    if (w) w->setActive(shown);
}
// Asks the whole hierarchy, so a control inside a hidden layout counts as hidden even if it is
// active itself.
bool shown(const Widget* w) { return w && w->activeInHierarchy(); }
bool multiplayer() { return RaceData::gameType() == GameType::MULTIPLAYER; }
void playClick() { RaceEvents::buttonClicked.raise(); }
}  // namespace

// ---- state and events
// --------------------------------------------------------------------------------------

InputController* InputController::instance() { return cachedInstance<InputController>(instance_); }

// The on-screen control and the Space key both ask here. The multiplayer test comes first, so not
// even a tutorial step opens slow motion there.
bool InputController::slowMotionAllowed() {
    if (multiplayer()) return false;
    TutorialController* tutorial = TutorialController::instance();
    // Under the slow-motion, high-speed and nitro cards the slow-motion control is on screen, and pressing it
    // answers the card (the tutorial closes it), so it stays usable while the race is frozen behind them.
    if (tutorial &&
        (tutorial->currentStep == TutorialStep::SLOWMOTION ||
         tutorial->currentStep == TutorialStep::HIGHSPEED || tutorial->currentStep == TutorialStep::NITRO))
        return true;
    return GameController::gameStatus == GameStatus::INGAME && Time::timeScale() > 0;
}

// ---- lifecycle
// ---------------------------------------------------------------------------------------------

void InputController::awake() {
    instance_ = Ref<InputController>(this);
    // The widgets must exist before start, which selects a layout among them.
    build();
    // A bot drives through the same state the controls fill; the keys would only fight it.
    if (Autopilot::enabledForRaces) {
        // This also makes updateSteering skip the tilt and joystick schemes, which would overwrite
        // the steering angle every frame. The wheel and button schemes still run.
        readKeyboard = false;
        gameObject().addComponent<Autopilot>();
    }
}

void InputController::build() {
    Widget& root = screen_.build("RaceControls");
    // The root itself takes no presses, so the space between the controls does not block what lies
    // beneath.
    root.raycastTarget = false;
    InputControlLayouts::build(*this, root);
}

void InputController::onDestroy() {
    screen_.release();
    // The mappings and the fields below hold plain pointers to widgets of the released screen, and
    // currentMapping points into this list, so they are all dropped together.
    controlModeMappings.clear();
    currentMapping = nullptr;
    steeringWheelCameraGO = steeringWheelTransform = pauseButtonGO = exitButtonGO = exitButtonConfirmationGO =
        nullptr;
}

void InputController::onEnable() {
    auto& s = subscriptions_;
    s.push_back(DataController::controlChanged.subscribe([this] { controlOrAccelerationChanged(); }));
    s.push_back(DataController::accelerationChanged.subscribe([this] { controlOrAccelerationChanged(); }));
    s.push_back(DataController::sensitivityChanged.subscribe([this](float v) { sensitivityChanged(v); }));
    s.push_back(TutorialController::tutorialVisibilityChanged.subscribe(
        [this](TutorialStep step) { tutorialVisibilityChanged(step); }));
    s.push_back(RaceEvents::countdownStarted.subscribe([this] { screenTimerBegan(); }));
    s.push_back(RaceEvents::countdownFinished.subscribe([this] { screenTimerEnded(); }));
    // One handler serves all four events because it looks at the game status and not at which
    // event came.
    for (Event<>* e : {&RaceEvents::gamePaused, &RaceEvents::gameResumed, &RaceEvents::gameStarted,
                       &RaceEvents::gameEnded})
        s.push_back(e->subscribe([this] { hideOrShowWheelCamera(); }));
}

// Pairs with onEnable: without it, enabling the object again would subscribe each handler twice.
void InputController::onDisable() { subscriptions_.clear(); }

void InputController::start() {
    enableSelectedControlGameObject();
    sensitivity = DataController::instance().sensitivity();
    // The exit button takes the pause button's place, since a shared race cannot be frozen for one
    // player.
    if (multiplayer()) {
        setShown(pauseButtonGO, false);
        setShown(exitButtonGO, true);
    }
}

// ---- layout
// ------------------------------------------------------------------------------------------------

void InputController::enableSelectedControlGameObject() {
    // Reads the choice from the profile each time, so a call after a change of settings is enough
    // to switch layouts.
    DataController& profile = DataController::instance();
    controlMode = profile.controlMode();
    accelerationMode = profile.accelerationMode();
    // A pedal held on the old layout may never report its release once hidden, so its press must
    // not carry over.
    isGasPressed = isBrakePressed = false;
    // Stays null when no mapping fits the profile; the code that uses it checks for that.
    currentMapping = nullptr;
    for (ControlModeMapping& m : controlModeMappings) {
        // A fill widget that is missing or is not an Image gives null here, and updateGauges then
        // skips that gauge.
        m.slowMotionFGImage = dynamic_cast<Image*>(m.slowMotionFGGO);
        m.nitroFGImage = m.nitroFGGO ? dynamic_cast<Image*>(m.nitroFGGO) : nullptr;
        const bool chosen = m.controlMode == controlMode && m.accelerationMode == accelerationMode;
        if (chosen) currentMapping = &m;
        setShown(m.rootGO, false);
    }
    // The last matching layout wins; the others stay hidden.
    if (currentMapping) setShown(currentMapping->rootGO, true);
    // The wheel stands outside the layouts, so hiding them does not hide it and it needs its own
    // switch.
    setShown(steeringWheelCameraGO, controlMode == ControlMode::STEERING_WHEEL);
    // There is no slow motion in a multiplayer race.
    if (multiplayer()) showSlowMotionControl(false);
}

// Works on the selected layout alone and does nothing before one is selected, so a change of
// layout has to come first. Background, ring and press area switch together, or an invisible area
// would go on taking presses.
void InputController::showSlowMotionControl(bool show) {
    if (!currentMapping) return;
    setShown(currentMapping->slowMotionBGGO, show);
    setShown(currentMapping->slowMotionFGGO, show);
    setShown(currentMapping->slowMotionClickArea, show);
}

void InputController::showNitroControl(bool show) {
    if (!currentMapping) return;
    setShown(currentMapping->nitroBGGO, show);
    setShown(currentMapping->nitroFGGO, show);
    setShown(currentMapping->nitroClickArea, show);
}

// ---- per frame
// ---------------------------------------------------------------------------------------------

void InputController::update() {
    if (Input::getKeyDown(Key::C)) toggleCamera();
    // The back key closes what is on top first: a tutorial, then the results, then the pause screen.
    if (Input::getKeyDown(Key::Escape)) {
        // One press closes one screen. pauseClicked at the end makes its own checks, so the key
        // cannot pause where the button could not.
        TutorialController* tutorial = TutorialController::instance();
        GameOverController* results = GameOverController::instance();
        if (tutorial && tutorial->isOpen())
            tutorial->closeOpenTutorial();
        else if (results && results->isOpen)
            homeClicked();
        else if (PauseController::isOpen)
            resumeClicked();
        else
            pauseClicked();
    }
    const float dt = Time::deltaTime();
    // Without a device (bots, tests that script the controls) the class-wide state is left as it was set.
    const bool keys = readKeyboard && Input::backend();
    // Comes before updateSteering, so a steering key pressed in this frame already moves the angle
    // in this frame.
    if (keys) readKeysAndPad();
    updateSteering(dt);
    // Keys turn the wheel straight to where they point; the wheel's own spring-back is for touches.
    if (keys && controlMode == ControlMode::STEERING_WHEEL && Input::getAxis(Axis::Horizontal) != 0)
        steeringAngle = clamp(Input::getAxis(Axis::Horizontal), -1.0f, 1.0f);
    updateGauges();
}

void InputController::updateSteering(float dt) {
    // In automatic mode the gas flag is set again on each pass through a scheme, so a release
    // lasts no longer than until the next one. In manual mode the tilt, wheel and button schemes
    // leave the flag to the pedal handlers.
    const bool automatic = accelerationMode == AccelerationMode::AUTO;
    switch (controlMode) {
        case ControlMode::GYRO:
            // Leaves before the automatic gas too, so values set by a bot or a script stand
            // untouched.
            if (!readKeyboard || !Input::backend()) break;
            // With a sensitivity of 2, a tilt of 0.3 steers 0.6, and a tilt of 0.6 gives 1.2,
            // which is cut to full lock.
            steeringAngle = clamp(Input::acceleration().x * sensitivity, -1.0f, 1.0f);
            if (automatic) isGasPressed = true;
            break;
        case ControlMode::STEERING_WHEEL:
            // Springs back only while nobody holds the wheel, at a rate per second, so the return
            // takes equally long at any frame rate.
            if (!isSteerPressed) steeringAngle = moveTowards(steeringAngle, 0, wheelReturnPerSecond * dt);
            if (steeringWheelTransform)
                steeringWheelTransform->rotation = wheelGraphicDegrees * steeringAngle;
            if (automatic) isGasPressed = true;
            break;
        case ControlMode::BUTTONS: {
            // Sensitivity scales how fast a held button turns the car, not how fast the steering
            // centres after release.
            const float step = buttonSteerPerSensitivity * sensitivity * dt;
            // Both buttons held steer left.
            if (isSteerLeftPressed)
                steeringAngle = moveTowards(steeringAngle, -1, step);
            else if (isSteerRightPressed)
                steeringAngle = moveTowards(steeringAngle, 1, step);
            else
                steeringAngle = moveTowards(steeringAngle, 0, buttonReturnPerSecond * dt);
            if (automatic) isGasPressed = true;
            break;
        }
        case ControlMode::JOYSTICK:
            if (!readKeyboard || !Input::backend()) break;
            steeringAngle = clamp(Input::getAxis(Axis::Horizontal), -1.0f, 1.0f);
            // This scheme has no pedals on screen, so the axis sets both flags afresh each frame.
            // Pulling back in automatic mode sets the brake while the gas stays on.
            isGasPressed = automatic || Input::getAxis(Axis::Vertical) > 0;
            isBrakePressed = Input::getAxis(Axis::Vertical) < 0;
            break;
    }
}

void InputController::readKeysAndPad() {
    // Reacts to the key going down, so holding Space raises the event once.
    if (Input::getKeyDown(Key::Space) && slowMotionAllowed()) slowmotionPressed.raise();

    // The keyboard stands in for the touch controls of the other schemes: the arrow keys hold the steering
    // buttons or turn the wheel (the tilt scheme reads its emulated tilt from them already), up and down
    // are the pedals.
    const float h = Input::getAxis(Axis::Horizontal), v = Input::getAxis(Axis::Vertical);
    if (controlMode == ControlMode::BUTTONS) {
        // A stick counts as a held button past half its travel: at -0.6 it steers left, at -0.4 it
        // does not.
        isSteerLeftPressed = Input::getKey(Key::LeftArrow) || Input::getKey(Key::A) || h < -0.5f;
        isSteerRightPressed = Input::getKey(Key::RightArrow) || Input::getKey(Key::D) || h > 0.5f;
    }
    if (controlMode != ControlMode::JOYSTICK) {
        // The pedals are called only when the key state changes. Calling them every frame would
        // let an idle keyboard release a pedal that a finger is holding.
        const bool gas = v > 0, brake = v < 0;
        if (accelerationMode == AccelerationMode::MANUEL && gas != keyGas_)
            gas ? gasPressed() : gasReleased();
        if (brake != keyBrake_) brake ? brakePressed() : brakeReleased();
        keyGas_ = gas;
        keyBrake_ = brake;
    }

    // The nitro key acts like the on-screen control while that control is shown.
    const bool nitroShown = currentMapping && shown(currentMapping->nitroClickArea);
    // Visibility and game status are part of the held state, so hiding the control or leaving the
    // race with the key down ends the nitro like a release.
    const bool nitroHeld = (Input::getKey(Key::LeftShift) || Input::getKey(Key::N)) && nitroShown &&
                           GameController::gameStatus == GameStatus::INGAME;
    // Compares with the previous frame, so each hold sends one press and one release.
    if (nitroHeld && !nitroKeyHeld_) nitroPointerDown();
    if (!nitroHeld && nitroKeyHeld_) nitroPointerUp();
    nitroKeyHeld_ = nitroHeld;
}

Color InputController::gaugeColor(float r, Color empty, Color half, Color full) {
    if (r < 0.5f) return lerp(empty, half, clamp01(2 * r));
    return lerp(half, full, clamp01(2 * r - 1));
}

void InputController::updateGauges() {
    if (!currentMapping) return;
    if (Image* slow = currentMapping->slowMotionFGImage) {
        // Replaces a total of zero with 1, so the divisions below stay defined when there is no
        // slow-motion time at all.
        const float total = GameController::slowmotionTotalTime > 0 ? GameController::slowmotionTotalTime : 1;
        // A full reserve fills the ring to gaugeFullFill and half a reserve to half of that, while
        // the colour goes by the plain share.
        slow->fillAmount = GameController::slowmotionTimeLeft * gaugeFullFill / total;
        slow->color = gaugeColor(GameController::slowmotionTimeLeft / total, slowMotionEmptyColor,
                                 slowMotionHalfColor, slowMotionFullColor);
    }
    if (Image* nitro = currentMapping->nitroFGImage) {
        // Drawn for 8 s of nitro whatever the reserve holds; a larger reserve fills it completely.
        nitro->fillAmount = std::min(1.0f, GameController::nitroTimeLeft * gaugeFullFill / nitroGaugeSeconds);
        // Goes by the same fixed span as the fill: with 4 of 8 s left the ring has the half
        // colour, and beyond 8 s it keeps the full one.
        nitro->color = gaugeColor(GameController::nitroTimeLeft / nitroGaugeSeconds, slowMotionEmptyColor,
                                  slowMotionHalfColor, slowMotionFullColor);
    }
}

// ---- buttons
// -----------------------------------------------------------------------------------------------

void InputController::gasPressed() {
    // Called by the touch pedal and by the keys. The flag must be set even without a gas sprite,
    // since layouts without that pedal have none; the tint is feedback alone.
    isGasPressed = true;
    if (currentMapping && currentMapping->gasSprite) currentMapping->gasSprite->color = {1, 1, 1, 0.4f};
}

void InputController::gasReleased() {
    isGasPressed = false;
    if (currentMapping && currentMapping->gasSprite) currentMapping->gasSprite->color = {1, 1, 1, 1};
}

void InputController::brakePressed() {
    // The joystick layouts have no brake sprite, hence the same check as for the gas.
    isBrakePressed = true;
    if (currentMapping && currentMapping->brakeSprite) currentMapping->brakeSprite->color = {1, 1, 1, 0.4f};
}

void InputController::brakeReleased() {
    isBrakePressed = false;
    if (currentMapping && currentMapping->brakeSprite) currentMapping->brakeSprite->color = {1, 1, 1, 1};
}

void InputController::steerDragged(const PointerEvent& pData) {
    // The floor of 1 avoids a division by zero when no screen width is known.
    const float width = static_cast<float>(std::max(1, Input::screenWidth()));
    // Adds the movement to the current angle, so the wheel does not jump when it is grabbed. On a
    // screen 1000 pixels wide, 25 pixels add 0.5. Because the sum is clamped at each event,
    // dragging beyond full lock is not stored up, and turning back works at once.
    steeringAngle = clamp(steeringAngle + pData.delta.x / width * wheelDragScreens, -1.0f, 1.0f);
}

void InputController::slowmotionClicked() {
    // Only announces the press; the listeners start the slow motion.
    if (slowMotionAllowed()) slowmotionPressed.raise();
}

void InputController::pauseClicked() {
    if (multiplayer()) {
        // The pause button is an exit button: a second press within a few seconds leaves the race.
        if (shown(exitButtonConfirmationGO)) {
            homeClicked();
            return;
        }
        setShown(exitButtonConfirmationGO, true);
        // Drops a timer left from an earlier press, which would otherwise close this prompt too
        // soon. Both calls must use the same name.
        cancelInvoke(hideExitConfirmationCall);
        invoke(hideExitConfirmationCall, exitConfirmationSeconds,
               [this] { setShown(exitButtonConfirmationGO, false); });
        return;
    }
    CarController* car = GameController::carController.get();
    // The button's visibility doubles as a permission: countdowns and tutorial cards hide it, and
    // that stops the back key as well. The car may be missing, so it is checked before its status.
    if (!shown(pauseButtonGO) || (car && car->carStatus == CarStatus::CRASHED)) return;
    // Countdowns, tutorials and the continue offer are no moment to pause either.
    GameController* gc = GameController::instance();
    if (gc && !gc->canPause()) return;
    playClick();
    // Hidden before the event goes out, so a second press cannot pause again. screenTimerEnded
    // brings both controls back after the countdown that follows a resume.
    setShown(pauseButtonGO, false);
    showSlowMotionControl(false);
    pausePressed.raise();
}

// Like the four handlers below, raises the click first and then its own event; leaving the race is
// up to the listeners.
void InputController::homeClicked() {
    playClick();
    homePressed.raise();
}

void InputController::resumeClicked() {
    playClick();
    resumePressed.raise();
}

void InputController::settingsClicked() {
    playClick();
    settingsPressed.raise();
}

void InputController::highScoresClicked() {
    playClick();
    highScoresPressed.raise();
}

void InputController::restartClicked() {
    playClick();
    restartPressed.raise();
}

// Cycles from top to hood to back and round again, writing the choice to the profile. The default
// case covers the back view and also leads an unexpected value into the cycle.
void InputController::toggleCamera() {
    DataController& profile = DataController::instance();
    switch (profile.cameraMode()) {
        case CameraMode::TOP:
            profile.setCameraMode(CameraMode::HOOD);
            break;
        case CameraMode::HOOD:
            profile.setCameraMode(CameraMode::BACK);
            break;
        default:
            profile.setCameraMode(CameraMode::TOP);
            break;
    }
}

// ---- other screens' events
// ---------------------------------------------------------------------------------

void InputController::tutorialVisibilityChanged(TutorialStep step) {
    if (step == TutorialStep::SLOWMOTION) {
        // The slow-motion control stays usable: the tutorial asks the player to press it.
        setShown(pauseButtonGO, false);
        return;
    }
    // NONE means the card has closed, which brings the pause button back; while another card is
    // open it stays hidden. In multiplayer the exit button stands in that place, so pause never
    // returns there.
    setShown(pauseButtonGO, step == TutorialStep::NONE && !multiplayer());
    if (!multiplayer()) showSlowMotionControl(true);
}

void InputController::screenTimerBegan() {
    // The selection comes first because the two show calls below work on the selected layout;
    // hiding before it could leave the new layout's controls visible. It also picks up settings
    // changed during a pause and lets go of the pedals.
    enableSelectedControlGameObject();
    if (!multiplayer()) {
        setShown(pauseButtonGO, false);
        showSlowMotionControl(false);
    }
    showNitroControl(false);
}

// Undoes what screenTimerBegan hid. Nitro returns in every race, pause and slow motion only
// outside multiplayer.
void InputController::screenTimerEnded() {
    if (!multiplayer()) {
        setShown(pauseButtonGO, true);
        showSlowMotionControl(true);
    }
    showNitroControl(true);
}

// Reads the game status, so the status has to be set before one of the four race events is raised,
// or the wheel keeps its old visibility.
void InputController::hideOrShowWheelCamera() {
    setShown(steeringWheelCameraGO,
             controlMode == ControlMode::STEERING_WHEEL && GameController::gameStatus == GameStatus::INGAME);
}

}  // namespace ks
