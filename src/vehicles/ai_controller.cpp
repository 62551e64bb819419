// Sections: set-up and looks · per-frame driving · distance keeping · lane changes · contacts and near passes
#include "vehicles/ai_controller.h"

#include <cmath>

#include "data/enums.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/trigger.h"
#include "race/game_controller.h"
#include "race/race_data.h"
#include "race/race_random.h"
#include "road/level_controller.h"
#include "vehicles/car_contacts.h"
#include "vehicles/car_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks {

namespace {
constexpr float worldUnitsPerSpeed = 0.52f;  // a car at speed v covers v * 0.52 units a second
constexpr float recycleBehind = 15;          // units behind the player car
constexpr float recycleAhead = 225;          // units ahead of it
// Compared with distanceToPlayer, which includes the car's halfLength, so a longer car comes
// within reach slightly later.
constexpr float laneChangeReach = 77;        // a planned lane change starts this close to the player car
constexpr float laneWindowBehind = -55, laneWindowAhead = 110;
constexpr float hitSlowdownPerSecond = 20;
constexpr float hitSpinDegreesPerSecond = 5;
constexpr float roadBandX = 6;  // a hit car that leaves this band blinks away
constexpr float blinkAwaySpeed = 5;
constexpr float wheelDegreesPerSpeed = 20;
}  // namespace

AIController::AIController() : hornType(AudioType::SMALL_HORN), lastCollision(CollisionType::NONE) {}

// ---- set-up and looks
// --------------------------------------------------------------------------------------

void AIController::setSensorsEnabled(bool on) {
    for (TriggerBox* box : sensors) box->setEnabled(on);
}

void AIController::Setup() {
    sensors = gameObject().getComponentsInChildren<TriggerBox>(true);
    carController = GameController::carController.get();
    // The player car is cached, so it must exist before this runs. Without it, near passes and
    // contacts are skipped and recycling is measured from z = 0.
    playerTransform = carController ? &carController->transform() : nullptr;
    if (!aiTransform) aiTransform = &transform();
    if (lightProbeAnchor) {
        // The anchor stays put while the car drives: it stands for the light of the zone the car is in.
        lightProbeAnchor->setParent(nullptr, true);
        if (LevelController* level = LevelController::instance(); level && level->lightZoneTransform)
            lightProbeAnchor->setPosition(level->lightZoneTransform->position());
    }
    for (MeshRenderer* r : renderers) r->useLightProbes = false;
    canFlashHazards_ = blinkerLeft && blinkerRight;
    wheelsSpin_ = RaceData::qualityLevel() >= 2;  // spinning wheels are a high-quality detail
}

void AIController::setSameDirection(bool isSame) {
    isSameDirection = isSame;
    // The turn is for looks only: update drives along world z and takes the direction from
    // isSameDirection, not from this rotation.
    aiTransform->setLocalEulerAngles({0, isSame ? 0.0f : 180.0f, 0});
    if (shadowTransform) shadowTransform->localScale = {isSame ? 1.0f : -1.0f, 1, 1};
}

void AIController::setCrashed(bool crashed) {
    isCrashed_ = crashed;
    if (!crashed) return;
    // The hazard phase counts from this moment, so the flashing begins with its lit half.
    signalsBeginTime = Time::time();
    // A car knocked out of its lane must not keep sliding toward the lane it was heading for.
    stopLaneChange();
    if (RaceData::gameType() == GameType::MULTIPLAYER) multiplayerCrashedOffsets.push_back(multiplayerOffset);
}

void AIController::switchStops(bool isOn) {
    // The left light's state stands for the pair: if it is absent or already right, neither light
    // is touched.
    if (!stopsLeft || stopsLeft->visible == isOn) return;
    stopsLeft->visible = isOn;
    if (stopsRight) stopsRight->visible = isOn;
}

void AIController::switchSignals(bool isOn) {
    if (!blinkerLeft) return;
    blinkerLeft->visible = isOn;
    if (blinkerRight) blinkerRight->visible = isOn;
}

void AIController::setRenderersVisible(bool visible) {
    for (MeshRenderer* r : renderers) r->visible = visible;
}

// Gives a reused car a fresh start, including one new lane-change decision and one near-pass test.
// Position the car first, because the distance below is read from its transform.
void AIController::resetForPlacement() {
    stopLaneChange();
    didSwitchLane = false;
    isCrashed_ = false;
    yRotation = 0;
    currentBlinkDuration = totalBlinkDuration = 0;
    canGiveScore = true;
    frontCar = nullptr;
    setRenderersVisible(true);
    // Brake lights are switched by their own rule only when the state differs, so force them off here.
    if (stopsLeft) stopsLeft->visible = false;
    if (stopsRight) stopsRight->visible = false;
    switchSignals(false);
    if (playerTransform)
        distanceToPlayer = transform().position().z - playerTransform->position().z + halfLength;
}

void AIController::enterDarkZone() {
    if (LevelController* level = LevelController::instance(); level && lightProbeAnchor)
        level->moveAnchor(*lightProbeAnchor, true);
}

void AIController::enterLightZone() {
    if (LevelController* level = LevelController::instance(); level && lightProbeAnchor)
        level->moveAnchor(*lightProbeAnchor, false);
}

void AIController::updateLighting() {
    if (!lightProbeAnchor) return;
    LevelController* level = LevelController::instance();
    if (!level) return;
    // Light is sampled at the anchor, not at the car, so brightness follows the zone calls that
    // move the anchor, and the whole car gets one level.
    float l = level->lightLevelAt(lightProbeAnchor->position());
    for (MeshRenderer* r : renderers) r->lightLevel = l;
}

Rect AIController::rect() const {
    Vec3 p = transform().position();
    // The footprint is a corner plus full sizes and ignores rotation, so a spinning car keeps an
    // upright box. Centre (2, 50) with halves 1 and 2 gives corner (1, 48) and size 2 by 4.
    return {p.x - halfWidth, p.z - halfLength, halfWidth * 2, halfLength * 2};
}

// ---- per-frame driving
// -------------------------------------------------------------------------------------

void AIController::update() {
    if (!isActive) return;
    const float dt = Time::deltaTime();
    const bool multiplayer = RaceData::gameType() == GameType::MULTIPLAYER;
    Transform& t = *aiTransform;

    if (wheelsSpin_)
        for (Transform* w : tireTransforms) w->rotate({speed * dt * wheelDegreesPerSpeed, 0, 0});

    // A live multiplayer car is not driven forward here; only a crashed one rolls on by its own
    // speed. At speed 50, a 0.02 s frame moves a car 0.52 units.
    if (!multiplayer || isCrashed_) {
        Vec3 p = t.position();
        p.z += (isSameDirection ? 1.0f : -1.0f) * speed * dt * worldUnitsPerSpeed;
        t.setPosition(p);
    }

    float playerZ = playerTransform ? playerTransform->position().z : 0;
    // Where the car is now, read again only after what moves it: a lane change's first step as it starts,
    // and a hit's spin.
    Vec3 here = t.position();
    if (!multiplayer) {
        // Distance keeping comes after this frame's move, so a changed speed first shows in the
        // next frame's position.
        checkFrontCar();
        distanceToPlayer = here.z - playerZ + halfLength;
        if (isSameDirection) {
            const bool decided = didSwitchLane;
            handleLaneChange();
            if (didSwitchLane != decided) here = t.position();
        }
        float z = here.z;
        // With the player at z = 100, cars below 85 or above 325 are handed back, and the rest of
        // the frame's work is skipped for them.
        if (z < playerZ - recycleBehind || z > playerZ + recycleAhead) {
            trafficController->makeReusable(*this);
            return;
        }
    }

    if (isCrashed_) {
        if (speed > 0) {
            // A hit car loses 20 speed a second, so from 60 it needs 3 s to stop. Only
            // same-direction cars also spin and slide: a yRotation of 4 means 20 degrees and 4
            // units a second.
            speed = std::max(0.0f, speed - hitSlowdownPerSecond * dt);
            if (isSameDirection) {
                t.setRotation(angleAxis(yRotation * hitSpinDegreesPerSecond * dt, {0, 1, 0}) * t.rotation());
                t.translate({yRotation * dt, 0, 0});
                here = t.position();
            }
        }
        float x = here.x;
        // In multiplayer the blinking starts at once. Otherwise the car first rolls with its
        // hazards on until it is slow or off the band; from speed 60 that takes about 2.75 s.
        if (multiplayer || speed < blinkAwaySpeed || x > roadBandX || x < -roadBandX) {
            // The first renderer's state stands for the whole car. With singleblinkDuration at 0.1
            // and 0.03 s frames, the timer reaches 0.12 after four frames and the fifth flips
            // visibility.
            if (currentBlinkDuration > singleblinkDuration) {
                bool shown = renderers.empty() ? true : !renderers.front()->visible;
                setRenderersVisible(shown);
                currentBlinkDuration = 0;
            }
            currentBlinkDuration += dt;
            totalBlinkDuration += dt;
            if (totalBlinkDuration < invulnerableDuration) return;
            if (!multiplayer) trafficController->makeReusable(*this);
            // Closes a contact that is still open, since a crashed car below minContactSpeed no
            // longer reaches checkCollisions. Clearing lastCollision first keeps the exit from
            // being sent twice.
            if (lastCollision != CollisionType::NONE) {
                lastCollision = CollisionType::NONE;
                if (carController) CarContacts::AIColliderExit(*carController);
            }
            return;
        }
        if (canFlashHazards_)
            switchSignals(std::fmod(Time::time() - signalsBeginTime, blinkerDuration * 2) < blinkerDuration);
    }

    updateLighting();

    // Near pass: tested once per placement, the first frame the car's front is past the player's centre.
    positionZ = here.z;
    playerPositionZ = playerZ;
    // Taken again because a spin may have moved the car since the first reading, and in
    // multiplayer there was no first reading this frame.
    distanceToPlayer = positionZ - playerPositionZ + halfLength;
    if (!carController || !canGiveScore) return;
    if (carController->currentSpeed > nearPassSpeed && RaceData::gameType() != GameType::FREE_RIDE &&
        carController->carStatus == CarStatus::NORMAL && positionZ > 0 && distanceToPlayer < -0.5f) {
        // Spent before the sideways check, so a wide pass uses up the chance too. While the player
        // is too slow or not in NORMAL status, the test stays pending instead.
        canGiveScore = false;
        float px = playerTransform->position().x, x = here.x;
        distanceX = std::fabs(x - px);
        // Compares centre distance with both half widths plus the margin. With halves of 1 and a
        // margin of 0.5, centres less than 2.5 apart count. The sign passed on is 1 when this car
        // has the larger x.
        if (distanceX < halfWidth + carController->halfWidth + nearPassMargin) {
            GameController::playerMadeNearPass(x > px ? 1 : -1);
        }
    }
}

void AIController::lateUpdate() {
    // Contacts are tested here because update returns early for a blinking car, which may still be
    // fast enough to touch.
    if (!isActive) return;
    // A live car is always solid, however slow the traffic ahead has made it; only a crashed car that has
    // all but stopped is let through while it blinks away.
    if (speed >= minContactSpeed || !isCrashed_) checkCollisions();
}

// ---- distance keeping
// --------------------------------------------------------------------------------------

float AIController::distanceKeepingShare(float gap) {
    if (gap >= 25) return 0;
    // Equals 1 / (gap + 1): full at gap 0 or when overlapping, 0.5 at 1, 0.2 at 4, and about 0.04
    // just before the cut-off at 25.
    return clamp(10.0f / (std::max(0.0f, 10.0f * gap) + 10.0f), 0.0f, 1.0f);
}

void AIController::checkFrontCar() {
    frontCar = trafficController ? trafficController->getNextCar(*this) : nullptr;
    if (!frontCar) return;
    if (frontCar->speed >= speed) {
        switchStops(false);
        return;
    }
    float ownZ = transform().position().z, frontZ = frontCar->transform().position().z;
    // The gap runs from bumper to bumper along the direction of travel. With half lengths of 2,
    // centres at 10 and 24 leave 10 units; for oncoming cars the car in front has the smaller z.
    float gap = isSameDirection ? (frontZ - frontCar->halfLength) - (ownZ + halfLength)
                                : (ownZ - halfLength) - (frontZ + frontCar->halfLength);
    if (gap >= 25) return;
    // Only ever lowers the speed, since the front car is slower here. At speed 50 behind 43 with
    // gap 4, it adds 0.2 * (40 - 50), giving 48. Aiming 3 below the front car lets the speed drop
    // under it, which then switches the brake lights off.
    speed += distanceKeepingShare(gap) * (frontCar->speed - 3 - speed);
    // Behind a stopped (crashed) car the target is below zero; a live car stops instead of reversing.
    if (!isCrashed_) speed = std::max(0.0f, speed);
    switchStops(true);
}

// ---- lane changes
// ------------------------------------------------------------------------------------------

int AIController::findLaneToSwitch() {
    // Outer lanes have one neighbour, and with TWOLANES lanes 2 and 3 swap only with each other.
    // The random draw happens only where there is a real choice, so the other cases leave the
    // laneChanges sequence untouched.
    if (currentLaneIndex == 0) return 1;
    if (currentLaneIndex == 3) return 2;
    if (currentLaneIndex == 2 && RaceData::laneType() == LaneType::TWOLANES) return 3;
    return RaceRandom::laneChanges.range(0, 2) == 0 ? currentLaneIndex - 1 : currentLaneIndex + 1;
}

void AIController::handleLaneChange() {
    if (!willSwitchLane || didSwitchLane || distanceToPlayer >= laneChangeReach) return;
    int target = findLaneToSwitch();
    if (target == currentLaneIndex) return;
    // Set before the target lane is checked: if that lane is occupied, the car stays where it is
    // until its next placement.
    didSwitchLane = true;
    float z = transform().position().z;
    if (!trafficController->getAICarInArea(target, z, halfLength, halfLength, laneWindowBehind,
                                           laneWindowAhead))
        changeLane(target);
}

void AIController::changeLane(int newLaneIndex) {
    stopLaneChange();
    // The index changes at once, while the car is still sliding. These fields must be set before
    // the routine starts, because it reads them; starting from the actual x avoids a jump if an
    // earlier change was cut short.
    currentLaneIndex = newLaneIndex;
    laneChangeMovementBeginTime = Time::time();
    previousLanePosition = transform().position().x;
    laneChangeRoutine_ = startRoutine(changeLaneMovement());
}

void AIController::stopLaneChange() {
    // The car keeps the x it has reached, possibly between lanes.
    if (laneChangeRoutine_.isRunning()) stopRoutine(laneChangeRoutine_);
    laneChangeRoutine_ = {};
    switchSignals(false);
}

Routine AIController::changeLaneMovement() {
    const float targetX = trafficController->lanePositions[currentLaneIndex];
    MeshRenderer* blinker = previousLanePosition > targetX ? blinkerLeft : blinkerRight;
    for (;;) {
        float elapsed = Time::time() - laneChangeMovementBeginTime;
        float f = clamp01(elapsed / laneChangeDuration);
        if (blinker) blinker->visible = f < 1 && std::fmod(elapsed, blinkerDuration * 2) < blinkerDuration;
        Vec3 p = transform().position();
        // Linear in elapsed time: from x = 1 to 4 over 2 s, 0.5 s gives 1.75. The position is read
        // afresh each step and only x is changed, so forward driving is kept.
        p.x = previousLanePosition + (targetX - previousLanePosition) * f;
        transform().setPosition(p);
        if (f >= 1) break;
        co_await NextFrame{};
    }
    switchSignals(false);
}

// ---- contacts
// ----------------------------------------------------------------------------------------------

void AIController::checkCollisions() {
    if (!carController) return;
    // lastCollision remembers the open contact: NONE to touching sends one enter, further frames
    // send stay with the kind classified at first touch, and parting sends one exit. Disabling the
    // collider during a contact counts as parting.
    bool touching = isColliderEnabled && rect().overlaps(carController->rect());
    if (touching) {
        if (lastCollision != CollisionType::NONE) {
            CarContacts::AIColliderStay(*carController, lastCollision, *this);
        } else {
            lastCollision = CarContacts::classify(rect(), carController->rect());
            CarContacts::AIColliderEnter(*carController, lastCollision, *this);
        }
    } else if (lastCollision != CollisionType::NONE) {
        lastCollision = CollisionType::NONE;
        CarContacts::AIColliderExit(*carController);
    }
}

}  // namespace ks
