#include "vehicles/car_controller.h"

#include <cmath>

#include "data/app_state.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/render/components.h"
#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "road/level_controller.h"
#include "vehicles/car_contacts.h"
#include "vehicles/car_effects.h"
#include "vehicles/car_skids.h"
#include "vehicles/traffic_controller.h"

namespace ks {

namespace {

// The seven-gear model: throttle divisor, up-shift threshold with the revs it drops to, down-shift
// threshold, and whether the exhaust flashes on the shift.
struct GearRow {
    float divisor;
    float upAbove;  // 0: no up-shift
    float upRPM;
    bool upFlash;
    float downBelow;  // 0: no down-shift
    bool downFlash;
};
constexpr std::array<GearRow, 8> gearTable{{
    {1, 0, 0, false, 0, false},  // unused: gears count from 1
    {1, 50, 900, false, 0, false},
    {1.9f, 75, 1200, true, 50, false},
    {3.6f, 102, 1500, true, 75, true},
    {6.4f, 130, 1800, true, 102, false},
    {8, 150, 2100, false, 130, false},
    {11, 175, 2400, false, 150, true},
    {15, 0, 0, false, 175, true},
}};
// Revs at the start of each gear's speed band, gears 2 to 7.
constexpr std::array<float, 8> rpmBase{0, 0, 400, 1100, 1600, 2000, 2400, 3150};

constexpr float crashedDeceleration = 100;  // speed units per second while a wreck rolls out
constexpr float dragPerSecond = 1.5f;
constexpr float nitroAccelerationFactor = 4;
constexpr float nitroSpeedAllowance = 50;
constexpr float stallSpeed = 10;
constexpr float scoreSpeed = 60;                  // the speed score starts above this speed
constexpr float speedScorePerCubedSpeed = 1e-6f;  // a frame at speed v earns v^3 of these
constexpr float highSpeed = 100;
constexpr float roadSideSpeedLoss = 15;
constexpr float roadSideRearm = 0.25f;
constexpr float wrongLaneX = -0.5f;
constexpr float handlingUpgradeStep = 250 * 0.03f;

}  // namespace

// ---- creation
// ----------------------------------------------------------------------------------------------

static CarController* createCar(const std::string& model) {
    GameObject* go = Resources::instantiate("Cars/" + model);
    if (!go) return nullptr;
    CarController* car = go->getComponentInChildren<CarController>(true);
    if (!car) {
        Log::error("Cars/" + model + " has no car controller");
        GameObject::destroy(*go);
        return nullptr;
    }
    car->model = model;
    // Low quality draws no plate: its text is a render texture of its own.
    if (RaceData::qualityLevel() == 0 && car->plateRenderer) {
        GameObject::destroy(car->plateRenderer->gameObject());
        car->plateRenderer = nullptr;
    }
    return car;
}

CarController* CarController::InstantiatePlayer(const std::string& model) {
    CarController* car = createCar(model);
    if (!car) return nullptr;
    const RaceCarStats& d = car->cachedCarData();
    // The player's car races with exactly the look chosen in the garage.
    car->setColor(d.paint);
    car->setDecal(d.decalFolder);
    car->setTires(d.tireFolder);
    car->showPlate(d.plateText);
    car->halfWidth = d.size.x * 0.5f;
    car->halfLength = d.size.y * 0.5f;
    car->carType = CarType::PLAYER;
    car->prepareForGame();
    return car;
}

CarController* CarController::InstantiateOpponent(const std::string& model, int colorID, int decalID,
                                                  int tireID, const std::string& plate) {
    CarController* car = createCar(model);
    if (!car) return nullptr;
    car->carType = CarType::OPPONENT;
    // The other player's choices; an index their catalogue list does not have reads as the standard item.
    car->dress(colorID, decalID, tireID);
    car->showPlate(plate);
    car->prepareForGame();
    return car;
}

const RaceCarStats& CarController::cachedCarData() {
    if (!cached_) {
        const RaceCarStats* found = RaceData::car(model);
        auto stats = std::make_shared<RaceCarStats>(found ? *found : RaceCarStats{});
        if (!found) stats->model = model;
        cached_ = std::move(stats);
    }
    return *cached_;
}

// ---- preparation
// -------------------------------------------------------------------------------------------

void CarController::refreshStrafeSpeed() {
    const RaceCarStats& d = cachedCarData();
    currentStrafeSpeed = d.handling + d.handlingUpgradeLevel * handlingUpgradeStep;
}

void CarController::prepareForGame() {
    inGame = true;
    carTransform = &transform();
    const RaceCarStats& d = cachedCarData();
    hasExtraLife = d.hasExtraLife;
    xRotationFactor = d.xRotationFactor;
    refreshStrafeSpeed();
    availableRoadWidth = roadWidth - halfWidth;
    if (shadowGameTransform) shadowXOffset = shadowGameTransform->position().x - transform().position().x;
    if (shadowGarageTransform) shadowGarageTransform->gameObject().setActive(false);
    // The engine sound belongs to the player's car: a ghost car must not take it over.
    if (carType == CarType::PLAYER) {
        RaceEvents::engineStarted.raise(d.engineSoundID);
    }
    if (carType == CarType::PLAYER && !skids_) {
        skids_ = &gameObject().addComponent<CarSkids>();
        skids_->prepareSkids(*this);
    }
    renderers = gameObject().getComponentsInChildren<MeshRenderer>(true);
    // The beams come after the car's own parts: lights are no part of the blinking after a crash.
    if (carType == CarType::PLAYER && !gameObject().getComponent<CarEffects>())
        gameObject().addComponent<CarEffects>().prepare(*this);
    if (lightProbeAnchor) {
        lightProbeAnchor->setParent(nullptr, true);
        LevelController* level = LevelController::instance();
        if (level && level->lightZoneTransform)
            lightProbeAnchor->setPosition(level->lightZoneTransform->position());
    }
    setBrakeLights(false);
    turnExhaustOff();
}

// ---- per frame
// ---------------------------------------------------------------------------------------------

void CarController::update() {
    if (!inGame || AppState::menuState != MenuState::INGAME) return;
    if (GameController::gameStatus == GameStatus::PAUSED) return;
    if (carType == CarType::PLAYER)
        playerUpdate(Time::deltaTime());
    else
        ghostUpdate(Time::deltaTime());
}

void CarController::playerUpdate(float dt) {
    const GameStatus status = GameController::gameStatus;
    const bool racing = status == GameStatus::INGAME;
    const GameType gameType = RaceData::gameType();
    const RaceCarStats& d = cachedCarData();
    Transform& t = transform();

    // A wrecked (or finished) car rolls out straight ahead; a car knocked backwards keeps sliding.
    if (carStatus == CarStatus::CRASHED || (gameType == GameType::MULTIPLAYER && multiplayerSelfFinished)) {
        totalGasDuration = 0;
        t.setRotation(quatIdentity());
        Vec3 p = t.position();
        p.z += currentSpeed * dt * speedFactor;
        t.setPosition(p);
        if (currentSpeed > 0) currentSpeed = std::max(0.0f, currentSpeed - crashedDeceleration * dt);
        recordData();
        return;
    }

    if (InputController::isBrakePressed && racing) {  // brake
        totalGasDuration = 0;
        currentSpeed -= d.upgradedBraking * dt;
        // Only a small hit may push the car below its floor speed.
        if (carStatus != CarStatus::SMALL_HIT) currentSpeed = std::max(currentSpeed, baseSpeed);
        xRotationSpeed = currentSpeed >= baseSpeed + 1 ? 1.0f : 0.0f;
        setBrakeLights(true);
    } else if ((InputController::isGasPressed || GameController::isNitroDown) && racing) {  // throttle
        totalGasDuration += dt;
        maxGasDuration = std::max(maxGasDuration, totalGasDuration);
        if (isChangingGear) {
            // The shift takes the drive away for a moment and the nose settles.
            xRotationSpeed = 0;
        } else {
            setBrakeLights(false);
            const float startSpeed = currentSpeed;
            const float k = GameController::isNitroActive ? nitroAccelerationFactor : 1.0f;
            currentSpeed +=
                k * dt * d.upgradedAcceleration / gearTable[static_cast<size_t>(currentGear)].divisor;
            if (GameController::isNitroActive) {
                currentSpeed = std::min(currentSpeed, d.upgradedMaxSpeed + nitroSpeedAllowance);
            } else if (startSpeed > d.upgradedMaxSpeed) {
                // Above the top speed after nitro: no gain, the drag brings it down gently.
                currentSpeed = startSpeed;
            } else if (currentSpeed > d.upgradedMaxSpeed) {
                currentSpeed = d.upgradedMaxSpeed;
            }
            xRotationSpeed = -1;
        }
    } else {  // coasting
        totalGasDuration = 0;
        setBrakeLights(false);
        xRotationSpeed = 0;
    }

    if (currentSpeed > baseSpeed && !isChangingGear) currentSpeed -= dragPerSecond * dt;  // drag
    applyGearTable();                                                                     // gears
    if (!isChangingGear) currentRPM = rpmForSpeed();                                      // revs
    if (racing) steeringAngle = InputController::steeringAngle;                           // steering
    // A finished, paused or wrecked car leaves no marks: the skid ends with the racing.
    if (skids_ && racing)
        skids_->handleSkid(currentSpeed, InputController::isBrakePressed, steeringAngle);
    else if (skids_ && skids_->isSkidding)
        skids_->endSkids();

    // Body tilt: pitch from the pedals, yaw and roll from the steering, growing with speed.
    const float pitch = xRotationSpeed * xRotationFactor;
    const float yaw = steeringAngle * (yRotationConstant + yRotationFactor * currentSpeed);
    const float roll =
        (zRotationConstant + zRotationFactor * currentSpeed) * steeringAngle * zRotationCameraMultiplier;
    targetRotation = eulerToQuat(pitch, yaw, roll);
    t.setRotation(slerp(t.rotation(), targetRotation, dt * yanaYatmaSmooth));

    // The car moves sideways only as far as its body rolls, so lane changes lag the wheel a little.
    const Quat q = t.rotation();
    velocity = Vec3(q.z * currentStrafeSpeed / zRotationCameraMultiplier, 0, currentSpeed * speedFactor);

    // Move, keeping the lower edge of a rolled body on the road.
    const bool heldAtStart = gameType == GameType::MULTIPLAYER && status == GameStatus::STARTING &&
                             !(GameController::multiplayerGameTime() > 0);
    if (!heldAtStart) {
        Vec3 p = t.position();
        p.x += velocity.x * dt;
        p.z += velocity.z * dt;
        float r = eulerAngles(q).z;
        if (r > 180) r -= 360;
        p.y = 0.5f * halfWidth * std::tan(glm::radians(std::fabs(r)));
        t.setPosition(p);
    }

    // The shadow turns with the car but stays flat on the road.
    if (shadowGameTransform) {
        Vec3 p = t.position();
        shadowGameTransform->setPosition({p.x + shadowXOffset, 0, p.z});
        shadowGameTransform->setRotation(eulerToQuat(0, eulerAngles(t.rotation()).y, 0));
    }

    checkRoadCollission();  // barriers at the road side
    RaceEvents::enginePitch.raise(currentRPM / maxRPM + 1 +
                                  d.enginePitchModifier);  // the engine sound's pitch

    // Time on the oncoming half of a two-way road.
    if (gameType == GameType::ENDLESS && RaceData::laneType() == LaneType::TWOLANES &&
        t.position().x < wrongLaneX) {
        GameController::currentOppositeLaneDuration += dt;
        GameController::finalWrongLaneDuration += dt;
    } else {
        GameController::currentOppositeLaneDuration = 0;
    }
    if (currentSpeed >= highSpeed) GameController::finalHighspeedDuration += dt;  // time at high speed

    // Wheels roll with the road.
    const float spin = glm::degrees(currentSpeed * speedFactor * dt / tireRadius);
    for (Transform* tire : tireTransforms)
        if (tire) tire->localRotation = tire->localRotation * eulerToQuat(spin, 0, 0);

    if (carStatus == CarStatus::BLINKING) CarContacts::updateBlinking(*this, dt);  // realign blinking

    // A car that has almost stopped is put back on the road rather than left standing.
    if (currentSpeed < stallSpeed && status != GameStatus::STARTING &&
        (carStatus == CarStatus::SMALL_HIT || carStatus == CarStatus::NORMAL))
        realignCar();

    // Speed score once per frame, independent of the frame length; slow motion earns its share.
    if (currentSpeed > scoreSpeed)
        GameController::selfScore +=
            Time::timeScale() * currentSpeed * currentSpeed * currentSpeed * speedScorePerCubedSpeed;

    recordData();  // the multiplayer recording's sample
}

void CarController::ghostUpdate(float dt) {
    if (carStatus == CarStatus::BLINKING) CarContacts::updateBlinking(*this, dt);
    if (carStatus == CarStatus::CRASHED) {
        Vec3 p = transform().position();
        p.z += currentSpeed * dt * speedFactor;
        transform().setPosition(p);
        currentSpeed = std::max(0.0f, currentSpeed - crashedDeceleration * dt);
        return;
    }
    if (ghostDriver) ghostDriver->follow(*this, dt);
}

void CarController::recordData() {
    if (recorder && carType == CarType::PLAYER) recorder(*this);
}

// ---- gears and revs
// ----------------------------------------------------------------------------------------

void CarController::applyGearTable() {
    if (currentGear < 1 || currentGear > 7) return;
    const GearRow& g = gearTable[static_cast<size_t>(currentGear)];
    if (g.upAbove > 0 && currentSpeed > g.upAbove) {
        ++currentGear;
        if (carType == CarType::PLAYER) RaceEvents::gearChanged.raise(currentGear);
        if (g.upFlash) playMuzzle();
        if (gearRoutine_.isRunning()) stopRoutine(gearRoutine_);
        gearRoutine_ = startRoutine(changeGear(g.upRPM));
    } else if (g.downBelow > 0 && currentSpeed < g.downBelow) {
        --currentGear;
        if (carType == CarType::PLAYER) RaceEvents::gearChanged.raise(currentGear);
        if (g.downFlash) playMuzzle();
    }
}

float CarController::rpmForSpeed() const {
    if (currentGear == 1) return (currentSpeed - 25) * 85;
    if (currentGear >= 2 && currentGear <= 7)
        return (currentSpeed - speedAtGears[static_cast<size_t>(currentGear)]) * 70 +
               rpmBase[static_cast<size_t>(currentGear)];
    return 0;
}

Routine CarController::changeGear(float newRPM) {
    isChangingGear = true;
    const float acceleration = cachedCarData().upgradedAcceleration;
    for (;;) {
        co_await EndOfFrame{};
        if (currentRPM > newRPM) currentRPM -= acceleration * Time::deltaTime() * 170;
        if (currentRPM <= newRPM) break;
    }
    isChangingGear = false;
}

// ---- road bounds
// -------------------------------------------------------------------------------------------

void CarController::checkRoadCollission() {
    const float w = availableRoadWidth;
    Transform& t = transform();
    Vec3 p = t.position();
    if (!canHitRoadSide && p.x > -(w - roadSideRearm) && p.x < w - roadSideRearm) canHitRoadSide = true;
    if (p.x > w || p.x < -w) {
        p.x = p.x > w ? w : -w;
        t.setPosition(p);
        t.setRotation(quatIdentity());
        if (canHitRoadSide) {
            canHitRoadSide = false;
            hitRoadSide();
        }
    }
}

void CarController::hitRoadSide() {
    ++roadSideHits;
    if (CameraController* cam = CameraController::instance()) cam->shakeCamera(currentSpeed);
    totalGasDuration = 0;
    currentSpeed = std::max(baseSpeed, currentSpeed - roadSideSpeedLoss);
    RaceEvents::roadSideHit.raise();
}

// ---- reset and realign
// -------------------------------------------------------------------------------------

void CarController::resetCar() {
    hasExtraLife = cachedCarData().hasExtraLife;
    resetPosition();
    currentSpeed = baseSpeed;
    refreshStrafeSpeed();
    currentGear = 1;
    setBrakeLights(false);
    maxGasDuration = totalGasDuration = 0;
    steeringAngle = 0;
    transform().localRotation = quatIdentity();
    // A restart in the middle of a blink must not leave parts of the car hidden or the car untouchable.
    showAllRenderers();
    currentBlinkDuration = totalBlinkDuration = 0;
    if (carStatus == CarStatus::BLINKING) carStatus = CarStatus::NORMAL;
    if (carType == CarType::PLAYER) RaceEvents::engineStarted.raise(cachedCarData().engineSoundID);
}

void CarController::realignCar() {
    carStatus = CarStatus::BLINKING;
    currentBlinkDuration = totalBlinkDuration = 0;
    setBrakeLights(false);
    realignPosition();
    currentSpeed = baseSpeed;
    refreshStrafeSpeed();
    currentGear = 1;
    if (carType == CarType::PLAYER) {
        RaceEvents::realigned.raise();
        RaceEvents::engineStarted.raise(cachedCarData().engineSoundID);
    }
}

void CarController::realignPosition() {
    Vec3 p = transform().position();
    if (CameraController* cam = CameraController::instance()) {
        Transform& c = cam->containerTransform ? *cam->containerTransform : cam->transform();
        p.z = c.position().z - cam->currentCameraSettings.offsetZ;
    }
    transform().setPosition({startX(), 0, p.z});
}

void CarController::resetPosition() { transform().setPosition({startX(), 0, 0}); }

// The middle of the road, except on the two-way road of a single-player race: there the middle lies half on
// the oncoming inner lane, and a car left unsteered after a start or a crash met oncoming traffic within
// seconds; it starts in the inner lane that drives with it. A multiplayer race places its cars itself.
float CarController::startX() const {
    if (carType != CarType::PLAYER || RaceData::laneType() != LaneType::TWOLANES ||
        RaceData::gameType() == GameType::MULTIPLAYER)
        return 0;
    TrafficController* traffic = TrafficController::instance();
    return traffic ? traffic->lanePositions[2] : sameDirectionInnerLaneX;
}

Vec3 CarController::getPosition() const { return transform().position(); }

// A wreck carried backwards near the start would otherwise report a negative distance.
float CarController::getDistance() const { return std::max(0.0f, transform().position().z) / 1000.0f; }

Rect CarController::rect() const {
    Vec3 p = transform().position();
    return {p.x - halfWidth, p.z - halfLength, 2 * halfWidth, 2 * halfLength};
}

void CarController::ExtraTimeColliderEnter() { GameController::extraTimeRoadStarted(); }
void CarController::ExtraTimeColliderExit() { GameController::extraTimeRoadEnded(); }

// ---- looks
// -------------------------------------------------------------------------------------------------

void CarController::setBrakeLights(bool on) {
    brakeLightsOn = on;
    for (MeshRenderer* r : brakeLightRenderers)
        if (r) r->visible = on;
}

void CarController::turnExhaustOn() {
    exhaustOn = true;
    for (MeshRenderer* r : exhaustRenderers)
        if (r) r->visible = true;
}

void CarController::turnExhaustOff() {
    exhaustOn = false;
    for (MeshRenderer* r : exhaustRenderers)
        if (r) r->visible = false;
}

void CarController::playMuzzle() {
    ++muzzleCount;
    RaceEvents::muzzleFired.raise();
}

void CarController::showAllRenderers() {
    for (MeshRenderer* r : renderers) {
        if (!r || CarContacts::neverBlinks(r->gameObject().name)) continue;
        // Brake lights and flames keep their own visibility.
        bool own = false;
        for (MeshRenderer* b : brakeLightRenderers) own = own || b == r;
        for (MeshRenderer* e : exhaustRenderers) own = own || e == r;
        if (!own) r->visible = true;
    }
}

}  // namespace ks
