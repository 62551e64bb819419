/*
 * Runs one race from scene start to results. start builds the car, level and traffic,
 * resetProperties clears the run's values, and carReady leads to a countdown whose end moves
 * gameStatus from STARTING to INGAME. From there update drives the clock, reserves and streak,
 * while a pause returns through another countdown and a crash or an empty clock ends in GAMEOVER.
 * Buttons, tutorials and the countdown reach the class as event subscriptions; it answers through
 * RaceRequests, which ask the screens to act, and RaceEvents, which announce what happened. The
 * status and much of the run's state are static, so playAgain can reset them without an object.
 */
#include "race/game_controller.h"

#include <algorithm>
#include <cmath>

#include "data/app_state.h"
#include "multiplayer/multi_player_traffic_controller.h"
#include "multiplayer/multiplayer_race_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/render/components.h"
#include "race/camera_controller.h"
#include "race/extra_time_controller.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/race_requests.h"
#include "race/tutorial_controller.h"
#include "road/level_controller.h"
#include "services/application_controller.h"
#include "vehicles/car_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks {

namespace {
// These names key the delayed calls: invoke files a call under one of them, and
// cancelPendingOutcomes finds it by the same name.
constexpr const char* gameOverCall = "displayGameOver";
constexpr const char* realignCall = "realignCar";
constexpr float highSpeedTutorialSpeed = 100;
constexpr float slowMotionTutorialSpeed = 120;
constexpr float highSpeedStreakSpeed = 100;
constexpr float extraTimeSpeedDivisor = 25;  // an extra-time road at speed 100 adds 4 s per second
// In the unit of nitroTimeLeft, which update drains by the frame time, so a near pass buys half a
// second of burning.
constexpr float nearPassNitroRefill = 0.5f;
constexpr float freeRideMaxTraffic = 14;
}  // namespace

GameController* GameController::instance() { return cachedInstance<GameController>(instance_); }

// Taken in double precision and rounded once, so a race gets the same clock readings whatever game time
// it began at (a second race in one run, a match that waited for the server first).
float GameController::multiplayerGameTime() {
    // The zero point is set in carReady, before the countdown, so the countdown's seconds are part
    // of the reading.
    return static_cast<float>(Time::preciseTime() - multiplayerGameStartTime);
}

// ---- lifecycle
// ---------------------------------------------------------------------------------------------

void GameController::awake() {
    instance_ = Ref<GameController>(this);
    cameraController = CameraController::instance();
    extraTimeController = ExtraTimeController::instance();
    AppState::menuState = MenuState::INGAME;
}

void GameController::onEnable() {
    // Every race contact is found by the game's own checks, so the physics step can all but stop.
    Time::setFixedDeltaTime(10);
    // The callbacks hold a plain pointer to this object, so their handles are kept here and
    // dropped in onDisable.
    auto& s = subscriptions_;
    s.push_back(InputController::slowmotionPressed.subscribe([this] { slowmotionPressed(); }));
    s.push_back(InputController::nitroPressed.subscribe([this] { nitroPressed(); }));
    s.push_back(InputController::nitroReleased.subscribe([this] { nitroReleased(); }));
    s.push_back(InputController::pausePressed.subscribe([this] { pauseButtonClicked(); }));
    s.push_back(InputController::resumePressed.subscribe([this] { resumeButtonClicked(); }));
    s.push_back(InputController::settingsPressed.subscribe([this] { settingsButtonClicked(); }));
    s.push_back(InputController::restartPressed.subscribe([this] { restartButtonClicked(); }));
    s.push_back(InputController::homePressed.subscribe([this] { homeButtonClicked(); }));
    s.push_back(InputController::highScoresPressed.subscribe([this] { highScoresClicked(); }));
    // Set by the event and not by startCountdown, so a scene where nobody runs a countdown never
    // leaves the flag standing.
    s.push_back(RaceEvents::countdownStarted.subscribe([this] { countdownRunning_ = true; }));
    s.push_back(RaceEvents::countdownFinished.subscribe([this] { screenTimerEnded(); }));
    s.push_back(TutorialController::tutorialEnded.subscribe([this] { tutorialEnded(); }));
    s.push_back(TutorialController::highSpeedTutorialEnded.subscribe([this] { highSpeedTutorialEnded(); }));
    s.push_back(TutorialController::slowMotionTutorialEnded.subscribe([this] { slowMotionTutorialEnded(); }));
    s.push_back(TutorialController::nitroTutorialEnded.subscribe([this] { nitroTutorialEnded(); }));
    s.push_back(
        ApplicationController::authenticationSucceeded.subscribe([this] { authenticationSucceeded(); }));
}

// Undoes onEnable: the physics step is a global setting and would otherwise stay at 10 seconds for
// whatever scene comes next.
void GameController::onDisable() {
    Time::setFixedDeltaTime(0.02f);
    subscriptions_.clear();
}

// ---- scene start
// -------------------------------------------------------------------------------------------

void GameController::start() {
    if (Resources::has("Particles/crashParticle")) {
        crashParticleGO = Resources::instantiate("Particles/crashParticle");
        if (crashParticleGO) crashParticle = crashParticleGO->getComponentInChildren<ParticleSystem>(true);
    }
    gameStatus = GameStatus::STARTING;
    isRecording = true;
    multiplayerDataCar.clear();
    multiplayerDataEvents.clear();
    // Nitro and extra time are not reset between races by resetProperties; a new scene starts without them.
    isInExtraTime = false;
    stopNitroEffects();

    levelController = LevelController::instance();
    const GameType gameType = RaceData::gameType();
    // A multiplayer race skips this spawner, as its traffic comes from MultiplayerRaceController
    // further down, once the car exists and stands in place.
    if (gameType != GameType::MULTIPLAYER && Resources::has(TrafficController::resourcePath)) {
        if (GameObject* traffic = Resources::instantiate(TrafficController::resourcePath)) {
            trafficController = traffic->getComponentInChildren<TrafficController>(true);
            // The spawner waits for the car and the countdown; carReady switches it on.
            if (trafficController) trafficController->setEnabled(false);
        }
    }

    // If neither the selected car nor the first catalogue car can be made, car stays null and the
    // race still starts. That is why the methods here test carController before using it.
    CarController* car = CarController::InstantiatePlayer(RaceData::selectedCar());
    if (!car) {
        Log::error("The race has no car \"" + RaceData::selectedCar() +
                   "\"; driving the first catalogue car");
        auto models = RaceData::carModels();
        if (!models.empty()) car = CarController::InstantiatePlayer(models.front());
    }
    // Must be set before resetProperties, which reads the nitro capacity from this car.
    carController = Ref<CarController>(car);
    if (levelController) levelController->Prepare();
    if (car) car->resetPosition();
    // A multiplayer race meets the traffic laid out from the game's seed and races the opponent's ghost.
    if (gameType == GameType::MULTIPLAYER) trafficController = MultiplayerRaceController::prepare(*this);
    if (gameType != GameType::TIME_ATTACK && extraTimeController)
        extraTimeController->gameObject().setActive(false);

    // Has to come before carReady. Without a HUD carReady can run straight through to INGAME, and
    // a reset after it would put the race back to STARTING.
    resetProperties();
    carReady();
}

// Shared by the first start and by playAgain. It leaves the time-attack clock alone;
// screenTimerEnded and playAgain fill that.
void GameController::resetProperties() {
    gameStatus = GameStatus::STARTING;
    InputController::isGasPressed = false;
    InputController::isBrakePressed = false;
    CarController* car = carController.get();
    if (car) car->carStatus = CarStatus::NORMAL;
    selfScore = 0;
    currentOppositeLaneDuration = 0;
    finalWrongLaneDuration = finalHighspeedDuration = 0;
    finalNearPassCount = 0;
    slowmotionTimeLeft = slowmotionTotalTime = startSlowmotionReserve;
    // Raised only if slow motion was on, and before the flag is cleared, so listeners get an end
    // for a start they have seen.
    if (isSlowMotionActive) RaceEvents::slowMotionEnded.raise();
    isSlowMotionActive = false;
    // Each upgrade level adds one second to the car's own nitro: a base of 3 at level 2 gives 5.
    // Without a car the reserve is 0, and nitroPressed then refuses to start.
    nitroTotalTime = nitroTimeLeft =
        car ? car->carData().nitro + static_cast<float>(car->carData().nitroUpgradeLevel) : 0;
    selfScoreMultiplier = maxScoreMultiplier = 1;
    lastSelfNearPassTime = 0;
    ticketContinueCount = 0;
    multiplayerSelfFinishTime = multiplayerOpponentFinishTime = 0;
    setTimeWarning(false);
    // A new run starts on the plain road, without nitro burning and without a high-speed streak.
    isInExtraTime = false;
    stopNitroEffects();
    currentHighSpeedDuration = 0;
}

// Goes further than endNitro: it also forgets that the control is held and turns the exhaust off
// even when nitro was not burning. Without the first part, a control held across a restart would
// light nitro at the next near pass.
void GameController::stopNitroEffects() {
    if (isNitroActive) RaceEvents::nitroEnded.raise();
    if (CarController* car = carController.get()) car->turnExhaustOff();
    isNitroActive = false;
    isNitroDown = false;
}

// Switches on what start has built and picks the way into the race: settings first for a free
// ride, the controls tutorial for a player who needs it, otherwise the countdown.
void GameController::carReady() {
    CarController* car = carController.get();
    if (car) car->setEnabled(true);
    if (levelController) levelController->setEnabled(true);
    if (cameraController) cameraController->setEnabled(true);
    if (extraTimeController) extraTimeController->setEnabled(true);
    RaceRequests::hideLoading.ask();

    const GameType gameType = RaceData::gameType();
    if (gameType == GameType::FREE_RIDE) {
        // A free ride stands frozen here, with its traffic still off, until
        // freeModeSettingsCompleted sets time running, enables the traffic and starts the
        // countdown.
        Time::setTimeScale(0);
        RaceRequests::showFreeRideSettings.ask();
        return;
    }
    multiplayerGameStartTime = Time::preciseTime();

    // The controls tutorial needs all three: not multiplayer, gyro steering, and a player who is
    // still due to see it.
    if (gameType == GameType::MULTIPLAYER || RaceData::controlMode() != ControlMode::GYRO ||
        !RaceData::shouldDisplayTutorialForControls()) {
        if (gameType == GameType::MULTIPLAYER) {
            // The replayed traffic runs on the race clock, which starts now, before the countdown.
            if (trafficController) trafficController->setEnabled(true);
            // The in-race tutorials work by setting the time scale to 0, which a race tied to a
            // shared clock cannot do, so all three are cleared for multiplayer.
            willDisplayTutorialForHighSpeed = willDisplayTutorialForSlowMotion = willDisplayTutorialForNitro =
                false;
        } else {
            if (trafficController) trafficController->setEnabled(true);
            if (RaceData::shouldDisplayTutorialForHighSpeed()) willDisplayTutorialForHighSpeed = true;
            if (RaceData::shouldDisplayTutorialForSlowMotion()) willDisplayTutorialForSlowMotion = true;
            if (RaceData::shouldDisplayTutorialForNitro()) willDisplayTutorialForNitro = true;
        }
        startCountdown();
    } else {
        Time::setTimeScale(0);
        // A false answer means no tutorial was shown, so nothing would report its end. Calling
        // tutorialEnded directly keeps the race from staying frozen.
        if (!RaceRequests::showTutorial.ask(TutorialStep::CONTROLS)) tutorialEnded();
    }
}

// ---- countdown and tutorials
// -------------------------------------------------------------------------------

void GameController::startCountdown() {
    // A race scene without a HUD still starts.
    if (!RaceRequests::startCountdown.ask()) screenTimerEnded();
}

// Makes up for what carReady held back on the tutorial path: time runs again and the traffic is
// switched on before the countdown.
void GameController::tutorialEnded() {
    Time::setTimeScale(1);
    if (trafficController) trafficController->setEnabled(true);
    startCountdown();
}

// After an in-race tutorial the race stays frozen until its countdown says "GO".
void GameController::highSpeedTutorialEnded() { startCountdown(); }
void GameController::slowMotionTutorialEnded() { startCountdown(); }
void GameController::nitroTutorialEnded() { startCountdown(); }

// Every countdown ends here, whether it opens a race, resumes a paused one or follows an in-race
// tutorial.
void GameController::screenTimerEnded() {
    countdownRunning_ = false;
    // Read before the status is overwritten, since it is the only sign that this countdown belongs
    // to a resume.
    const GameStatus previous = gameStatus;
    gameStatus = GameStatus::INGAME;
    // Slow motion can still be on across a pause, so time returns to the slowed scale in that case
    // and not to 1.
    Time::setTimeScale(isSlowMotionActive ? slowMotionTimeScale : 1.0f);
    // A resumed race leaves before the clock is set below; otherwise each pause would hand back
    // the full time.
    if (previous == GameStatus::PAUSED) {
        RaceEvents::gameResumed.raise();
        return;
    }
    if (RaceData::gameType() == GameType::TIME_ATTACK) {
        timeAttackStartTime = Time::time();
        timeAttackLeftTime = timeAttackDuration;
    }
    RaceEvents::gameStarted.raise();
}

// ---- per-frame update
// --------------------------------------------------------------------------------------

void GameController::update() {
    const float now = Time::time();
    const float dt = Time::deltaTime();
    const GameType gameType = RaceData::gameType();
    CarController* car = carController.get();
    const float speed = car ? car->currentSpeed : 0;

    // Time-attack clock.
    if (gameType == GameType::TIME_ATTACK && gameStatus != GameStatus::GAMEOVER &&
        gameStatus != GameStatus::STARTING) {
        // Tested before this frame's time is taken off, so the race ends on the update after the
        // one that brought the clock to zero. The final values are taken first because
        // displayGameOver reports them without working them out.
        if (timeAttackLeftTime <= 0) {
            RaceEvents::engineDied.raise();
            timeAttackTotalDuration = now - timeAttackStartTime;
            prepareFinalValues();
            if (car) car->carStatus = CarStatus::CRASHED;
            displayGameOver();
        } else {
            // An extra-time road adds time in proportion to speed instead of using it up.
            if (isInExtraTime)
                timeAttackLeftTime += dt * speed / extraTimeSpeedDivisor;
            else
                timeAttackLeftTime -= dt;
            // The warning flag limits the event to real crossings. It can go off again because an
            // extra-time road may lift the clock back over the limit, and a reading exactly on the
            // limit changes nothing.
            if (timeAttackLeftTime < timeAttackWarningSeconds && !isTimeWarningOn) setTimeWarning(true);
            if (timeAttackLeftTime > timeAttackWarningSeconds && isTimeWarningOn) setTimeWarning(false);
        }
    }

    // Multiplier windows.
    if (selfScoreMultiplier > 1 && now > lastSelfNearPassTime + nearPassMaximumDuration)
        selfScoreMultiplier = 1;
    // A multiplier does not step down: once its window has passed without a new near pass, it
    // falls from any height straight to 1.
    if (opponentScoreMultiplier > 1 && now > lastOpponentNearPassTime + nearPassMaximumDuration)
        opponentScoreMultiplier = 1;

    // Slow-motion reserve: drains while on, refills slowly while off.
    if (isSlowMotionActive) {
        slowmotionTimeLeft -= dt;
        // slowmotionPressed is a toggle, and since slow motion is on in this branch the call turns
        // it off, restoring the time scale and strafe speed as well.
        if (slowmotionTimeLeft <= 0) slowmotionPressed();
    } else if (slowmotionTimeLeft < slowmotionTotalTime) {
        slowmotionTimeLeft += std::min(slowmotionTotalTime, dt * slowmotionRefillPerSecond);
    }

    // Nitro reserve.
    if (isNitroActive) {
        nitroTimeLeft -= dt;
        // endNitro leaves isNitroDown as it is, so a player still holding the control gets nitro
        // back with the next near pass.
        if (nitroTimeLeft <= 0) endNitro();
    }

    // In-race tutorials, each the first time the car is fast enough for it.
    if (willDisplayTutorialForHighSpeed && speed > highSpeedTutorialSpeed) {
        // Cleared before asking, so the tutorial is tried once per race even if the request is
        // refused. Time stays at 0 until the countdown that follows has ended.
        willDisplayTutorialForHighSpeed = false;
        Time::setTimeScale(0);
        if (!RaceRequests::showTutorial.ask(TutorialStep::HIGHSPEED)) highSpeedTutorialEnded();
    }
    if (willDisplayTutorialForSlowMotion && speed > slowMotionTutorialSpeed) {
        willDisplayTutorialForSlowMotion = false;
        Time::setTimeScale(0);
        if (!RaceRequests::showTutorial.ask(TutorialStep::SLOWMOTION)) slowMotionTutorialEnded();
    }

    // High-speed streak.
    if (gameType != GameType::FREE_RIDE && gameStatus == GameStatus::INGAME) {
        // A single frame below 100 loses the whole streak; it is not paused or reduced.
        if (speed >= highSpeedStreakSpeed)
            currentHighSpeedDuration += dt;
        else
            currentHighSpeedDuration = 0;
    }
}

// ---- slow motion and nitro
// ---------------------------------------------------------------------------------

void GameController::slowmotionPressed() {
    // One method for both directions, used by the button, by update when the reserve is empty and
    // by playerMadeCrash. The last two call it only while slow motion is on, as it would start it
    // otherwise.
    CarController* car = carController.get();
    const float handling = car ? car->cachedCarData().upgradedHandling : 0;
    if (isSlowMotionActive) {
        isSlowMotionActive = false;
        Time::setTimeScale(1);
        if (car) car->currentStrafeSpeed = handling;
        RaceEvents::slowMotionEnded.raise();
    } else {
        isSlowMotionActive = true;
        Time::setTimeScale(slowMotionTimeScale);
        // Lane changes stay quick in slowed time.
        if (car) car->currentStrafeSpeed = handling * 5;
        RaceEvents::slowMotionStarted.raise();
    }
}

void GameController::nitroPressed() {
    // Noted even when nitro cannot start. With an empty reserve the press is remembered, and
    // playerMadeNearPass acts on it after the refill.
    isNitroDown = true;
    if (isNitroActive || nitroTimeLeft <= 0) return;
    isNitroActive = true;
    RaceEvents::nitroStarted.raise();
    if (CarController* car = carController.get()) car->turnExhaustOn();
}

void GameController::nitroReleased() {
    isNitroDown = false;
    endNitro();
}

void GameController::endNitro() {
    // Release, an empty reserve and a crash can all arrive for the same burn; this check lets only
    // the first one raise the event.
    if (!isNitroActive) return;
    isNitroActive = false;
    RaceEvents::nitroEnded.raise();
    if (CarController* car = carController.get()) car->turnExhaustOff();
}

// ---- crashes and continues
// ---------------------------------------------------------------------------------

void GameController::playerMadeCrash(CollisionType /*collisionType*/, AIController* /*aiController*/) {
    // Slow motion and nitro are ended before the crash is handled, so neither runs on during the
    // delay or behind a continue offer.
    if (isSlowMotionActive) slowmotionPressed();
    endNitro();
    lastCrashTime = Time::time();
    CarController* car = carController.get();
    if (!car) return;
    car->carStatus = CarStatus::CRASHED;
    const GameType gameType = RaceData::gameType();
    // Only endless and time-attack races can end by a crash, and only without an extra life. The
    // limit is tested first, so no offer is shown once it is reached; an offer that nobody shows
    // counts as declined.
    if (!car->hasExtraLife && (gameType == GameType::ENDLESS || gameType == GameType::TIME_ATTACK)) {
        if (ticketContinueCount >= ticketContinueLimit || !RaceRequests::showContinueOffer.ask())
            playerDoesntContinueWithTicket();
        // With an offer on screen nothing is scheduled. The race waits for
        // playerContinuesWithTicket or playerDoesntContinueWithTicket, or for the time-attack
        // clock to run out.
        return;
    }
    // The free continue, and every crash of a free ride or a multiplayer race: back on the road shortly.
    car->hasExtraLife = false;
    // The delayed call keeps its own reference and asks it again when it fires, so a car that is
    // gone by then is skipped.
    Ref<CarController> ref = carController;
    invoke(realignCall, crashOutcomeDelay, [ref] {
        if (CarController* c = ref.get()) c->realignCar();
    });
}

void GameController::playerContinuesWithTicket() {
    // Only continues paid with a ticket count towards ticketContinueLimit; the extra life does
    // not. resetProperties sets the count back to 0.
    ++ticketContinueCount;
    RaceData::addTickets(-1);
    if (CarController* car = carController.get()) car->realignCar();
}

void GameController::playerDoesntContinueWithTicket() {
    // Distance and score are taken at the crash and not after the delay, so nothing that happens
    // in between changes the result.
    prepareFinalValues();
    invoke(gameOverCall, crashOutcomeDelay, [this] { displayGameOver(); });
}

void GameController::displayGameOver() {
    // A race ends once: a time-out during the delayed game over after a crash must not end it again.
    if (gameStatus == GameStatus::GAMEOVER) return;
    // Drops the delayed game over and any realign, which would otherwise move the car behind the
    // results.
    cancelPendingOutcomes();
    // A continue offer still open when the clock ran out has nothing left to continue.
    if (RaceRequests::continueOfferOpen.ask().value_or(false)) RaceRequests::hideContinueOffer.ask();
    ++gameOversShown_;
    Log::info("Race over: score " + formatN0(finalScore) + ", " + format0_0(finalDistance) + " km, " +
              std::to_string(finalNearPassCount) + " near passes");
    // Set before the event is raised, so listeners already read GAMEOVER, and update stops the
    // time-attack clock.
    gameStatus = GameStatus::GAMEOVER;
    RaceEvents::gameEnded.raise();
    setTimeWarning(false);
    RaceRequests::showResults.ask();
}

void GameController::cancelPendingOutcomes() {
    cancelInvoke(gameOverCall);
    cancelInvoke(realignCall);
}

// One particle object serves both cars, so a new crash takes it away from the last one.
void GameController::playCrashParticleAtPos(Vec3 position, bool isSelf) {
    if (!crashParticleGO) return;
    Transform& t = crashParticleGO->transform();
    t.setPosition(position);
    CarController* follow = isSelf ? carController.get() : opponentController.get();
    // Placed first and then attached with its world position kept, so the effect starts at the
    // contact point and travels with the car.
    if (follow) t.setParent(&follow->transform(), true);
    if (crashParticle) {
        crashParticle->stop(true);
        crashParticle->play();
    }
}

// Raises the event on every call, even without a change. The reset and the game over both send
// false regardless, so listeners must cope with repeats.
void GameController::setTimeWarning(bool on) {
    isTimeWarningOn = on;
    RaceEvents::timeWarning.raise(on);
}

// This flag alone turns the time-attack clock round: while it is set, update adds time by speed
// instead of taking it off.
void GameController::extraTimeRoadStarted() {
    isInExtraTime = true;
    RaceEvents::extraTimeStarted.raise();
}

void GameController::extraTimeRoadEnded() {
    isInExtraTime = false;
    RaceEvents::extraTimeEnded.raise();
}

// ---- buttons
// -----------------------------------------------------------------------------------------------

bool GameController::canPause() const {
    // The countdown flag is needed beside the status, because the countdown after an in-race
    // tutorial runs while the status is still INGAME.
    if (gameStatus != GameStatus::INGAME || countdownRunning_) return false;
    CarController* car = carController.get();
    if (car && car->carStatus == CarStatus::CRASHED) return false;
    // When no screen answers the question, the tutorial counts as closed; the same holds for the
    // continue offer.
    if (RaceRequests::tutorialOpen.ask().value_or(false)) return false;
    if (RaceRequests::continueOfferOpen.ask().value_or(false)) return false;
    return true;
}

void GameController::onApplicationPause(bool paused) {
    // Going to the background pauses only where the pause button itself would.
    if (!paused || RaceData::gameType() == GameType::MULTIPLAYER) return;
    if (canPause()) pauseButtonClicked();
}

void GameController::pauseButtonClicked() {
    // Brings the final score and distance up to date, so they show the run so far while the race
    // is paused.
    prepareFinalValues();
    Time::setTimeScale(0);
    gameStatus = GameStatus::PAUSED;
    RaceRequests::showPause.ask();
    RaceEvents::gamePaused.raise();
}

// The status stays PAUSED through this countdown. screenTimerEnded relies on that to resume the
// race instead of starting it afresh.
void GameController::resumeButtonClicked() {
    startCountdown();
    RaceRequests::hidePause.ask();
}

void GameController::settingsButtonClicked() { RaceRequests::showSettings.ask(); }

void GameController::restartButtonClicked() {
    const GameType gameType = RaceData::gameType();
    if (gameType == GameType::MULTIPLAYER) {
        if (MultiplayerRaceController* m = MultiplayerRaceController::instance()) m->restartButtonClicked();
        return;
    }
    // Outside a pause the restart happens at once. A paused race has progress to lose, so it goes
    // on to the settings or the confirmation below.
    if (gameStatus != GameStatus::PAUSED) {
        RaceRequests::hideResults.ask();
        gameStatus = GameStatus::STARTING;
        playAgain();
        return;
    }
    // The status is left at PAUSED, which tells freeModeSettingsCompleted to restart the ride and
    // not merely count down.
    if (gameType == GameType::FREE_RIDE) {
        RaceRequests::hidePause.ask();
        RaceRequests::showFreeRideSettings.ask();
        return;
    }
    Confirmation restart{"pleaseconfirm", "areyousuretorestart", {}};
    restart.choices.push_back({"cancel", nullptr, PopupButtonColor::GRAY});
    // The callback captures nothing, as all it touches is static, so it does not depend on this
    // controller while the popup waits.
    restart.choices.push_back({"yes",
                               [] {
                                   RaceRequests::hidePause.ask();
                                   gameStatus = GameStatus::STARTING;
                                   playAgain();
                               },
                               PopupButtonColor::YELLOW});
    RaceRequests::confirm.ask(restart);
}

// Rewinds the race within the loaded scene: values first, then the car, and then the level,
// camera, strips and traffic. Without a controller only the static values and the car are reset.
void GameController::playAgain() {
    GameController* gc = instance();
    // A game over or realign still pending from the last run must not fire in the new one.
    if (gc) gc->cancelPendingOutcomes();
    resetProperties();
    if (CarController* car = carController.get()) car->resetCar();
    if (gc) {
        if (gc->levelController) gc->levelController->resetLevel();
        if (gc->cameraController) gc->cameraController->resetCamera();
        if (gc->extraTimeController) gc->extraTimeController->resetExtraTimes();
        if (gc->trafficController) gc->trafficController->resetTraffic();
    }
    if (RaceData::gameType() == GameType::TIME_ATTACK) {
        // Filled now so the clock reads full during the countdown; screenTimerEnded sets it again,
        // so the countdown costs no race time.
        timeAttackLeftTime = timeAttackDuration;
        timeAttackStartTime = Time::time();
    }
    RaceEvents::gameRestarted.raise();
    if (gc) gc->startCountdown();
    // A restart out of a pause arrives with the time scale at 0, and this sets the new run going.
    Time::setTimeScale(1);
}

void GameController::freeModeSettingsCompleted(float speed, float density) {
    Time::setTimeScale(1);
    freeModeSpeed = speed;
    freeModeDensity = density;
    if (trafficController) {
        // The density scales the ceiling of 14 cars, so 0.5 allows 7.
        trafficController->maxAICount = roundHalfEvenToInt(density * freeRideMaxTraffic);
        trafficController->setEnabled(true);
    }
    // The first visit comes from carReady with the status at STARTING and only needs a countdown.
    // A later one comes from the pause screen and needs a full restart.
    if (gameStatus != GameStatus::PAUSED) {
        startCountdown();
    } else {
        gameStatus = GameStatus::STARTING;
        playAgain();
    }
}

void GameController::homeButtonClicked() {
    if (RaceData::gameType() == GameType::MULTIPLAYER)
        if (MultiplayerRaceController* m = MultiplayerRaceController::instance()) m->leaving();
    // The time scale is global, so leaving from a pause without this would carry the frozen time
    // into the menu.
    Time::setTimeScale(1);
    RaceRequests::showLoading.ask();
    if (SceneManager::hasScene("mainmenu")) {
        SceneManager::loadScene("mainmenu");
    } else {
        // A build without the menus has nowhere else to go.
        Log::info("No main menu; leaving the game");
        if (Engine::exists()) Engine::get().requestQuit();
    }
}

void GameController::highScoresClicked() {
    if (ApplicationController::isLoggedIn) {
        Log::info("Showing the leaderboards");
        RaceRequests::showLeaderboards.ask();
        return;
    }
    // The leaderboards open once the sign-in started here succeeds.
    taskAfterSignIn = TaskAfterSignIn::DISPLAYLEADERBOARDS;
    Log::info("Leaderboards need a signed-in player");
}

void GameController::authenticationSucceeded() {
    if (taskAfterSignIn == TaskAfterSignIn::DISPLAYLEADERBOARDS) {
        Log::info("Showing the leaderboards");
        RaceRequests::showLeaderboards.ask();
    }
    // Cleared after every sign-in, so the leaderboards open once for the request and not again at
    // a later sign-in.
    taskAfterSignIn = TaskAfterSignIn::NONE;
}

// ---- scoring and final values
// ------------------------------------------------------------------------------

void GameController::playerMadeNearPass(int direction) {
    lastSelfNearPassTime = Time::time();
    GameController* gc = instance();
    // Points use the multiplier as it stood before this pass. Three passes in one window, starting
    // from 1, pay 1, 2 and 3 times nearPassScore, 6 times in all.
    const float points = static_cast<float>(selfScoreMultiplier) * nearPassScore;
    selfScore += points;
    selfScoreMultiplier += 1;
    maxScoreMultiplier = std::max(maxScoreMultiplier, selfScoreMultiplier);
    // The refill stops at capacity: with a total of 3, a reserve of 2.8 becomes 3 and not 3.3.
    nitroTimeLeft = std::min(nitroTimeLeft + nearPassNitroRefill, nitroTotalTime);
    if (willDisplayTutorialForNitro) {
        willDisplayTutorialForNitro = false;
        Time::setTimeScale(0);
        if (!RaceRequests::showTutorial.ask(TutorialStep::NITRO) && gc) gc->nitroTutorialEnded();
    }
    // A held nitro control takes up the refilled reserve at once.
    if (isNitroDown && !isNitroActive && gc) gc->nitroPressed();
    finalNearPassCount += 1;
    RaceEvents::nearPass.raise(direction, static_cast<int>(points));
}

float GameController::getSelfScoreMultiplierTimeLeftPercent() {
    if (selfScoreMultiplier == 1) return 1;
    // Measures against the same end time that update uses to drop the multiplier, so the display
    // and the score agree on when the window closes.
    return (lastSelfNearPassTime + nearPassMaximumDuration - Time::time()) * nearPassWindowSharePerSecond;
}

float GameController::getOpponentScoreMultiplierTimeLeftPercent() {
    if (opponentScoreMultiplier == 1) return 1;
    return (lastOpponentNearPassTime + nearPassMaximumDuration - Time::time()) * nearPassWindowSharePerSecond;
}

void GameController::prepareFinalValues() {
    // Without a car the distance keeps its last value, while the score is still updated.
    if (CarController* car = carController.get()) finalDistance = car->getDistance();
    finalScore = selfScore;
}

std::string GameController::getTimeLeft() { return std::to_string(roundHalfEvenToInt(timeAttackLeftTime)); }
std::string GameController::getFinalHighSpeed() { return format0_0(finalHighspeedDuration); }
std::string GameController::getFinalWrongLane() { return format0_0(finalWrongLaneDuration); }
// The conversion cuts off the fraction, so an amount of 2.7 coins pays 2.
int GameController::getFinalScoreCoins() { return static_cast<int>(finalScore * coinsPerScorePoint); }
int GameController::getFinalDistanceCoins() { return static_cast<int>(finalDistance * coinsPerKilometre); }
int GameController::getFinalNearPassCoins() { return finalNearPassCount * coinsPerNearPass; }
int GameController::getFinalHighSpeedCoins() {
    return static_cast<int>(finalHighspeedDuration * coinsPerHighSpeedSecond);
}
int GameController::getFinalWrongLaneCoins() {
    return static_cast<int>(finalWrongLaneDuration * coinsPerWrongLaneSecond);
}
// Adds the parts after each has been cut to whole coins, so the total matches the separate
// figures: 2.7 and 3.6 give 5, not 6. The score and distance parts are only as fresh as the last
// prepareFinalValues.
int GameController::getFinalTotalCoins() {
    return getFinalScoreCoins() + getFinalDistanceCoins() + getFinalNearPassCoins() +
           getFinalHighSpeedCoins() + getFinalWrongLaneCoins();
}

}  // namespace ks
