// Sections: classification · new contact (crash, small hits) · ongoing contact and its end · blinking
#include "vehicles/car_contacts.h"

#include <algorithm>

#include "data/enums.h"
#include "platform/engine/time.h"
#include "platform/render/components.h"
#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/input_controller.h"
#include "race/race_events.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr float stuckStrafeSpeed = 5;  // steering into a car beside you almost freezes the sideways motion
constexpr float freeingStrafeSpeed = 120;   // steering away frees the car quickly
constexpr float sideScrapeSlowdown = 1.3f;  // speed lost per second while scraping along a car
constexpr float backHitSpeedLoss = 2;       // a car hit from behind takes the player's speed minus this
constexpr float frontSpinBand = 5, backSpinBand = 1;

// Takes the smaller z, so the player is only ever pushed back, never pulled forward. With the
// traffic car at z 100 and half lengths of 2.2 and 2, the limit is 95.8: a player at 96.5 moves
// back to it, one at 95 stays.
void placeBehind(CarController& car, const AIController& ai) {
    Vec3 p = car.transform().position();
    p.z = std::min(p.z, ai.transform().position().z - ai.halfLength - car.halfLength);
    car.transform().setPosition(p);
}

void shake(CarController& car) {
    if (CameraController* cam = CameraController::instance()) cam->shakeCamera(car.currentSpeed);
}

// Each branch that calls this has already raised contactRecorded, so listeners run before the
// traffic car is marked as crashed.
void knockOut(AIController& ai) {
    ai.setCrashed(true);
    ai.switchStops(true);
}

void recordCrash(CollisionType type, AIController& ai, bool carCrashed) {
    CarContacts::contactRecorded.raise(type, ai, carCrashed);
}

// The same sum as CarController::refreshStrafeSpeed(), 7.5 per upgrade level; change both
// together, or a car would steer differently after its first contact.
float handlingStrafeSpeed(CarController& car) {
    const RaceCarStats& d = car.carData();
    return d.handling + d.handlingUpgradeLevel * 250 * 0.03f;
}

bool raceAcceptsContacts() {
    GameStatus s = GameController::gameStatus;
    return s == GameStatus::INGAME || s == GameStatus::STARTING;
}
}  // namespace

// ---- classification
// ----------------------------------------------------------------------------------------

CollisionType CarContacts::classify(const Rect& ai, const Rect& player) {
    // Each overlap is the smaller of the two ways to push the rectangles apart along that axis.
    // The rectangles' y is the road's z.
    float zOverlap = std::min(ai.yMax() - player.yMin(), player.yMax() - ai.yMin());
    float xOverlap = std::min(ai.xMax() - player.xMin(), player.xMax() - ai.xMin());
    // The shallower overlap tells the side: 0.3 along the road against 1.5 across it means front
    // or back. A tie counts as a side contact.
    if (zOverlap < xOverlap)
        return ai.center().y > player.center().y ? CollisionType::FRONT : CollisionType::BACK;
    return ai.center().x > player.center().x ? CollisionType::RIGHT : CollisionType::LEFT;
}

// ---- new contact
// -------------------------------------------------------------------------------------------

void CarContacts::AIColliderEnter(CarController& car, CollisionType type, AIController& ai) {
    const float delta = car.currentSpeed - ai.speed;
    // SMALL_HIT, BLINKING and CRASHED all block new contacts, so a front or back hit has to end
    // through AIColliderExit before another car can register.
    if (car.carStatus != CarStatus::NORMAL || !raceAcceptsContacts()) return;
    GameController* gc = GameController::instance();

    // An oncoming car is a crash at any speed, even if it is already wrecked. In the same
    // direction, 100 against 60 crashes (40), while 90 against 60 is a small hit (30).
    if (!ai.isSameDirection || (delta >= crashSpeedDifference && !ai.isCrashed())) {
        recordCrash(type, ai, true);
        if (gc) gc->playerMadeCrash(type, &ai);
        // Comes before currentSpeed is overwritten below, because the shake is scaled by that
        // speed.
        shake(car);
        RaceEvents::windscreenCracked.raise(ai.transform().position().x < car.transform().position().x);
        Vec3 at = car.transform().position();
        if (type == CollisionType::LEFT)
            at.x -= car.halfWidth;
        else if (type == CollisionType::RIGHT)
            at.x += car.halfWidth;
        else
            at.z += car.halfLength;
        if (gc) gc->playCrashParticleAtPos(at, true);
        RaceEvents::crash.raise(type);
        // A head-on crash carries the player car backwards with the oncoming car.
        car.currentSpeed = ai.isSameDirection ? ai.speed : -ai.speed;
        RaceEvents::engineDied.raise();
        knockOut(ai);
        return;
    }

    if (!(delta < crashSpeedDifference)) return;  // an already crashed car, touched much faster: nothing new
    // Positive when the player is to the right of the traffic car; placeBehind() changes only z,
    // so the value stays valid after it.
    const float dx = car.transform().position().x - ai.transform().position().x;
    switch (type) {
        case CollisionType::LEFT:
        case CollisionType::RIGHT:
            if (ai.isCrashed()) return;
            recordCrash(type, ai, false);
            shake(car);
            knockOut(ai);
            RaceEvents::smallHit.raise(ai.hornType);
            ai.yRotation = type == CollisionType::LEFT ? -1.0f : 1.0f;
            return;
        case CollisionType::FRONT:
            car.carStatus = CarStatus::SMALL_HIT;
            // Done ahead of the isCrashed() test, so a wreck still blocks the road although it is
            // not recorded or slowed for a second time.
            placeBehind(car, ai);
            if (ai.isCrashed()) return;
            recordCrash(type, ai, false);
            // The player drops below the traffic car by half the speed difference: 80 against 60
            // gives 50. The inner min keeps a player who was already slower from gaining speed.
            car.currentSpeed =
                std::max(0.0f, std::min(car.currentSpeed, ai.speed - 0.5f * (car.currentSpeed - ai.speed)));
            shake(car);
            RaceEvents::smallHit.raise(ai.hornType);
            knockOut(ai);
            ai.yRotation = dx > frontSpinBand ? 1.0f : (dx < -frontSpinBand ? -1.0f : 0.0f);
            return;
        case CollisionType::BACK:
            car.carStatus = CarStatus::SMALL_HIT;
            if (ai.isCrashed()) return;
            recordCrash(type, ai, false);
            shake(car);
            RaceEvents::smallHit.raise(ai.hornType);
            // With the player at 70 the car behind continues at 68, slower than the player, so the
            // two separate.
            ai.speed = std::max(0.0f, car.currentSpeed - backHitSpeedLoss);
            knockOut(ai);
            // Within 1 unit of the centre line the hit counts as straight and gives no turn;
            // beyond it, the side the player is on sets the sign.
            ai.yRotation = dx > backSpinBand ? 1.0f : (dx < -backSpinBand ? -1.0f : 0.0f);
            return;
        default:
            return;
    }
}

// ---- ongoing contact and its end
// ---------------------------------------------------------------------------

void CarContacts::handleLeftSideHit(CarController& car) {
    // playerUpdate() multiplies the sideways velocity by this value, and it stays in force until
    // AIColliderExit restores the handling value. Not steering at all counts as stuck.
    car.currentStrafeSpeed = InputController::steeringAngle > 0 ? freeingStrafeSpeed : stuckStrafeSpeed;
    car.currentSpeed -= sideScrapeSlowdown * Time::deltaTime();
}

void CarContacts::handleRightSideHit(CarController& car) {
    car.currentStrafeSpeed = InputController::steeringAngle < 0 ? freeingStrafeSpeed : stuckStrafeSpeed;
    car.currentSpeed -= sideScrapeSlowdown * Time::deltaTime();
}

void CarContacts::AIColliderStay(CarController& car, CollisionType type, AIController& ai) {
    switch (type) {
        case CollisionType::LEFT:
            handleLeftSideHit(car);
            return;
        case CollisionType::RIGHT:
            handleRightSideHit(car);
            return;
        case CollisionType::FRONT:
            if (GameController::gameStatus != GameStatus::INGAME) return;
            // A crashed or blinking car keeps its own motion and is not held behind the traffic
            // car.
            if (car.carStatus != CarStatus::SMALL_HIT && car.carStatus != CarStatus::NORMAL) return;
            // Holding the player 1 below the car ahead lets the gap open: at 62 behind a car doing
            // 60, the player drops to 59.
            car.currentSpeed = std::max(0.0f, std::min(car.currentSpeed, ai.speed - 1));
            placeBehind(car, ai);
            return;
        default:
            return;
    }
}

void CarContacts::AIColliderExit(CarController& car) {
    car.currentStrafeSpeed = handlingStrafeSpeed(car);
    // Only a small hit ends with the contact; CRASHED and BLINKING must outlast it.
    if (car.carStatus == CarStatus::SMALL_HIT) car.carStatus = CarStatus::NORMAL;
}

// ---- blinking
// ----------------------------------------------------------------------------------------------

bool CarContacts::neverBlinks(std::string_view name) {
    // Whole names are compared, so a renamed light would start blinking with the body.
    return name == "light_ground" || name == "far_lights" || name == "stop_left" || name == "stop_right" ||
           name == "stop_middle";
}

void CarContacts::updateBlinking(CarController& car, float dt) {
    if (car.carStatus != CarStatus::BLINKING) return;
    // The timer is tested before dt is added. At 0.03 s per frame it reaches 0.12 on the fourth
    // call, and the fifth call toggles the renderers.
    if (car.currentBlinkDuration > singleblinkDuration) {
        for (MeshRenderer* r : car.renderers)
            if (!neverBlinks(r->gameObject().name)) r->visible = !r->visible;
        car.currentBlinkDuration = 0;
    }
    car.currentBlinkDuration += dt;
    car.totalBlinkDuration += dt;
    if (car.totalBlinkDuration >= invulnerableDuration) makeVulnerable(car);
}

// Leaves the blink timers alone; makeVulnerable() and CarController::realignCar() are what zero
// them.
void CarContacts::makeInvulnerable(CarController& car) {
    car.carStatus = CarStatus::BLINKING;
    car.setBrakeLights(false);
}

void CarContacts::makeVulnerable(CarController& car) {
    // Blinking can end on a hidden phase, so the renderers it toggled are forced visible.
    for (MeshRenderer* r : car.renderers)
        if (!neverBlinks(r->gameObject().name)) r->visible = true;
    car.setBrakeLights(true);
    car.currentBlinkDuration = car.totalBlinkDuration = 0;
    car.carStatus = CarStatus::NORMAL;
}

}  // namespace ks
