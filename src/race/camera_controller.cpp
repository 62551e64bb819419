/*
 * Drives the race view from lateUpdate, which publishes the road limits, follows the car or glides
 * past its wreck, builds a target pose and then blends or snaps to it. changeCamera picks the
 * viewpoint into currentCameraSettings and may start a blend, which lateUpdate carries out and
 * ends. The intro, the shakes and the crash jolt are routines that do not move the camera
 * themselves: they write animationZOffset, shakePosition and crashJoltPosition, and lateUpdate
 * adds these in. start has to run before resetCamera, because it records the position that a reset
 * returns to.
 */
#include "race/camera_controller.h"

#include <algorithm>

#include "data/data_controller.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/render/components.h"
#include "race/game_controller.h"
#include "race/in_game_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/race_random.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks {

CameraController* CameraController::instance() { return cachedInstance<CameraController>(instance_); }

// ---- viewpoints
// --------------------------------------------------------------------------------------------

std::vector<CameraSettings> CameraController::defaultCameraSettings() {
    std::vector<CameraSettings> s(4);
    // Values follow the field order of CameraSettings: height, offsetZ, angle, fixedX, fixedAngle,
    // fov, fog, carRotationMultiplier, carDependentPosition. This is the one entry without a fixed
    // angle, so its pitch varies with speed through pitchFor.
    s[0] = {"top", CameraMode::TOP, 6.5f, -9.5f, 28, false, false, 60, true, 1, false};
    // Hood and back add the car's own offsets to these.
    s[1] = {"hood", CameraMode::HOOD, 1.15f, 0.2f, 3, false, true, 68, true, 0.35f, false};
    s[2] = {"back", CameraMode::BACK, 2.4f, -6.2f, 9, false, true, 62, true, 1, false};
    // Slow motion pulls back and widens, so the gaps ahead are easy to read.
    s[3] = {"slowmotion", CameraMode::SLOWMOTION, 4.2f, -8.0f, 20, true, true, 72, true, 1, false};
    return s;
}

void CameraController::awake() {
    instance_ = Ref<CameraController>(this);
    // A curve set before awake is kept. The default eases out: halfway through, it has already
    // risen to 1 - 0.5 * 0.5 * 0.5 = 0.875.
    if (!starterAnimationCurve)
        starterAnimationCurve = [](float t) { return 1 - (1 - t) * (1 - t) * (1 - t); };
}

// The callbacks capture this, so onDisable drops them; that also keeps a later enable from
// subscribing twice and running each handler two times.
void CameraController::onEnable() {
    subscriptions_.push_back(DataController::cameraChanged.subscribe([this] { cameraSettingsChanged(); }));
    subscriptions_.push_back(RaceEvents::gameRestarted.subscribe([this] { gameRestarted(); }));
    subscriptions_.push_back(RaceEvents::countdownStarted.subscribe([this] { screenTimerBegan(); }));
    subscriptions_.push_back(RaceEvents::crash.subscribe([this](CollisionType) { crashJolt(); }));
}

void CameraController::onDisable() { subscriptions_.clear(); }

void CameraController::start() {
    containerTransform = &transform();
    startingPosition = transform().position();
    // The camera has to be found before changeCamera(false), which writes the field of view
    // straight to it instead of blending.
    if (!cam) cam = gameObject().getComponentInChildren<Camera>(true);
    changeCamera(false);
    // Falling snow rides with the camera on the winter level, where the quality allows it.
    if (RaceData::selectedLevel() == "winter" && RaceData::qualityLevel() > 0 && Resources::has(snowPrefab)) {
        if (GameObject* snow = Resources::instantiate(snowPrefab)) {
            snow->transform().setParent(cam ? &cam->transform() : &transform(), false);
            snow->transform().localPosition = {0, 0, 0};
        }
    }
}

// Makes the viewpoint that applies now current. Slow motion overrides the stored choice without
// changing it, so calling this again after slow motion ends brings the player's view back. If no
// entry has the wanted mode, the previous settings stay in force.
void CameraController::changeCamera(bool animate) {
    const CameraMode mode =
        GameController::isSlowMotionActive ? CameraMode::SLOWMOTION : RaceData::cameraMode();
    for (const CameraSettings& s : cameraSettings)
        if (s.mode == mode) currentCameraSettings = s;  // the last entry of the mode wins
    CarController* car = GameController::carController.get();
    // The offsets are copied here and not read per frame, so a different car's values take effect
    // at the next viewpoint change. Without a car the last copied offset stays.
    if (car && mode == CameraMode::BACK) backCameraOffset = car->cachedCarData().backCameraOffset;
    if (car && mode == CameraMode::HOOD) hoodCameraOffset = car->cachedCarData().hoodCameraOffset;
    RenderSettings::current().fog = currentCameraSettings.fog && RaceData::qualityLevel() > 0;
    // The skybox comes on at the start of a blend into a fog view, but lateUpdate switches it off
    // for a view without fog after the blend, so it does not vanish halfway.
    if (skyboxGO && currentCameraSettings.fog) skyboxGO->setActive(true);
    if (animate) {
        // A non-zero animationStart is what tells lateUpdate that a blend is running.
        animationStart = Time::time();
        animationEnd = animationStart + animationDuration;
    } else if (cam) {
        cam->fieldOfView = currentCameraSettings.fov;
    }
    if (car) car->zRotationCameraMultiplier = currentCameraSettings.carRotationMultiplier;
}

float CameraController::pitchFor(const CameraSettings& c, float carSpeed) {
    // A fixed angle skips the clamp below, so the 3 degrees of the hood view are not forced up to
    // 25.5.
    if (c.fixedAngle) return c.angle;
    // Less steep at speed, so more road shows ahead when the car needs it.
    return clamp(c.angle + (carSpeed - 50) * -0.0166f, 25.5f, 28.0f);
}

// ---- per frame
// ---------------------------------------------------------------------------------------------

void CameraController::lateUpdate() {
    Transform& t = containerTransform ? *containerTransform : transform();
    // The limits are taken before the camera moves, so they reflect where the previous frame left
    // it. They come ahead of the early returns below and so stay current outside a running race
    // too.
    cameraFarLimit = t.position().z + farLimitOffset;
    cameraNearLimit = t.position().z + nearLimitOffset;

    const GameStatus s = GameController::gameStatus;
    if (s != GameStatus::INGAME && s != GameStatus::STARTING) return;
    // A player who has finished a multiplayer race keeps the last view, as nothing below moves the
    // camera any more.
    if (RaceData::gameType() == GameType::MULTIPLAYER && CarController::multiplayerSelfFinished) return;
    CarController* car = GameController::carController.get();
    if (!car) return;
    const float dt = Time::deltaTime();
    const float now = Time::time();

    if (car->carStatus == CarStatus::CRASHED) {
        // The camera glides on past the wreck and comes to rest, rather than stopping dead with it.
        carPosition.z += cameraSpeed * dt;
        cameraSpeed = std::max(0.0f, cameraSpeed - crashGlideDeceleration * dt);
    } else {
        carPosition = car->getPosition();
        // With time stopped no distance passes; the last speed stands until time runs again.
        if (dt > 0) cameraSpeed = (carPosition.z - oldCarPosition.z) / dt;
        oldCarPosition = carPosition;
    }

    // Slow motion is noticed by comparing with the last frame, so both its start and its end
    // trigger one blend.
    if (wasSlowMotion != GameController::isSlowMotionActive) {
        wasSlowMotion = GameController::isSlowMotionActive;
        changeCamera(true);
    }

    const CameraSettings& c = currentCameraSettings;
    Vec3 offset{0, 0, 0};
    if (c.mode == CameraMode::HOOD) offset = hoodCameraOffset;
    if (c.mode == CameraMode::BACK) offset = backCameraOffset;
    // A fixed x keeps the view on the middle line of the road while the car changes lanes.
    // animationZOffset is the intro's lead, 0 in normal driving.
    targetPosition = {c.fixedX ? 0.0f : carPosition.x, c.height + offset.y,
                      carPosition.z + offset.z + c.offsetZ + animationZOffset};
    targetRotation = {pitchFor(c, car->currentSpeed), 0, 0};
    // Gliding on past a wreck, the camera never ends up inside a car on the road: it lifts over any traffic
    // car it is about to reach, and settles back once past it.
    float riseNeeded = 0;
    if (car->carStatus == CarStatus::CRASHED) {
        if (TrafficController* traffic = TrafficController::instance()) {
            // The look-ahead shrinks with the glide: at 30 units per second the lift begins 12
            // units before the car's margin, at rest 0 units before it.
            const float ahead = cameraSpeed * glideLookAheadSeconds;
            for (AIController* ai : traffic->activeAI) {
                const Vec3 p = ai->transform().position();
                const bool inWay = std::abs(p.x - targetPosition.x) < ai->halfWidth + 0.4f &&
                                   targetPosition.z > p.z - ai->halfLength - 0.6f - ahead &&
                                   targetPosition.z < p.z + ai->halfLength + 0.6f;
                // A view already higher than the clearance gives a negative value and needs no
                // lift. From a height of 1.15 the need is 4.4 - 1.15 = 3.25 units, which takes
                // about 0.27 seconds at glideRiseSpeed.
                if (inWay) riseNeeded = std::max(riseNeeded, trafficRoofClearance - targetPosition.y);
            }
        }
    }
    // Runs in normal driving as well, with a need of 0, so a lift left from a wreck sinks back
    // gradually instead of dropping.
    glideRise = moveTowards(glideRise, std::max(0.0f, riseNeeded), glideRiseSpeed * dt);
    targetPosition.y += glideRise;

    if (animationStart != 0) {
        // The factor 2 matches an animationDuration of 0.5 seconds: f reaches 1 just as the blend
        // ends. A different duration needs a different factor, or the blend is cut short or sits
        // finished.
        const float f = clamp01((now - animationStart) * 2);
        // Blends from the current pose, not from a stored start, so the target may keep moving
        // with the car and the approach is quicker than a straight line. Shakes and the jolt are
        // left out until the blend is over.
        t.setPosition(lerp(t.position(), targetPosition, f));
        const Vec3 e = eulerAngles(t.rotation());
        t.setRotation(eulerToQuat(lerpAngle(e.x, targetRotation.x, f), lerpAngle(e.y, targetRotation.y, f),
                                  lerpAngle(e.z, targetRotation.z, f)));
        if (cam) cam->fieldOfView = lerp(cam->fieldOfView, c.fov, f);
    } else {
        t.setPosition(targetPosition + shakePosition + crashJoltPosition);
        if (c.fixedAngle) {
            t.setRotation(eulerToQuat(targetRotation));
        } else {
            // The free pitch closes a share of the remaining angle per frame, about 8 percent at
            // 60 frames per second, so changes in speed do not make the view twitch.
            const float f = clamp01(5 * dt);
            const Vec3 e = eulerAngles(t.rotation());
            t.setRotation(eulerToQuat(lerpAngle(e.x, targetRotation.x, f),
                                      lerpAngle(e.y, targetRotation.y, f),
                                      lerpAngle(e.z, targetRotation.z, f)));
        }
    }
    // Checked after the pose is set, so the frame that passes the end still lands on the target
    // with f at 1. With no blend running animationEnd is 0 and this clears nothing new.
    if (animationEnd < now) {
        animationStart = animationEnd = 0;
        if (skyboxGO && !c.fog) skyboxGO->setActive(false);
    }
}

// ---- intro
// -------------------------------------------------------------------------------------------------

void CameraController::screenTimerBegan() {
    // cameraAnimated allows one intro per race: further countdown events are ignored until
    // gameRestarted clears it.
    if (cameraAnimated || RaceData::gameType() == GameType::MULTIPLAYER) return;
    cameraAnimated = true;
    cameraEnumerator = startRoutine(intro());
}

Routine CameraController::intro() {
    const float begin = Time::time();
    for (;;) {
        const float elapsed = Time::time() - begin;
        if (elapsed >= introSeconds) break;
        const float rise = starterAnimationCurve(elapsed / introSeconds);
        // The offset runs from 10 down to 0, and the clamp keeps a curve that overshoots 1 from
        // pulling the camera behind its place. With the default curve the lead after 1.5 of the 3
        // seconds is 10 - 8.75 = 1.25 units.
        animationZOffset = rise < 0 ? introDistance : introDistance - introDistance * clamp01(rise);
        co_await NextFrame{};
    }
    // The last frame of the loop falls short of the full time, so the remaining offset is cleared
    // here.
    animationZOffset = 0;
    cameraEnumerator = RoutineHandle{};
}

void CameraController::gameRestarted() {
    cameraAnimated = false;
    // A stopped intro must not go on writing animationZOffset beside the one the next countdown
    // starts.
    if (cameraEnumerator.isRunning()) stopRoutine(cameraEnumerator);
    cameraEnumerator = RoutineHandle{};
}

void CameraController::displayFlagAnimation() { ++flagAnimationsPlayed; }

// ---- shakes
// ------------------------------------------------------------------------------------------------

void CameraController::shakeParameters(float carSpeed, float& intensity, float& duration) {
    // Speed 80 gives an intensity of 0.5 and a duration capped at 0.4. Duration tops out at speed
    // 64, intensity at 160; below 16 both sit at their minimum.
    const float s = carSpeed / 160;
    intensity = clamp(s, 0.1f, 1.0f);
    duration = clamp(s, 0.2f, 0.4f);
}

void CameraController::shakeCamera(float carSpeed) {
    float intensity = 0, duration = 0;
    shakeParameters(carSpeed, intensity, duration);
    ++shakeCount;
    lastShakeIntensity = intensity;
    lastShakeDuration = duration;
    // A new shake does not stop a running one. They share shakePosition, so the one that writes
    // last sets the offset.
    startRoutine(shakeRoutine(intensity, duration));
}

float CameraController::shakeRandom() {
    // The shake draws from the presentation's stream: a hit must not shift the traffic that the race's seed
    // lays out (a multiplayer opponent meets the same traffic whatever the two of them hit).
    return RaceRandom::presentation.range(-1.0f, 1.0f);
}

Routine CameraController::shakeRoutine(float intensity, float duration) {
    ++runningShakes_;
    const float end = Time::time() + duration;
    while (Time::time() < end) {
        const Vec3 from = shakePosition;
        const Vec3 to{shakeRandom() * shakeReach * intensity, shakeRandom() * shakeReach * intensity, 0};
        const float stepEnd = Time::time() + shakeStepSeconds;
        // Jumps to the new point and slides back toward where the step began.
        do {
            co_await EndOfFrame{};
            // The fraction falls from 1 to 0 over the step: with 0.01 of the 0.04 seconds left, a
            // quarter of the jump remains. The do loop waits at least once per step, so the outer
            // loop cannot spin within one frame.
            shakePosition = from + (to - from) * clamp01((stepEnd - Time::time()) / shakeStepSeconds);
        } while (Time::time() < stepEnd);
    }
    shakePosition = {0, 0, 0};
    --runningShakes_;
}

void CameraController::crashJolt() {
    // Stopping the earlier kick leaves a single writer of crashJoltPosition, and a second crash
    // starts again at full reach.
    if (crashJolt_.isRunning()) stopRoutine(crashJolt_);
    crashJolt_ = startRoutine(crashJoltRoutine());
}

Routine CameraController::crashJoltRoutine() {
    // Real time: the kick reads the same whether or not slow motion was on when the car hit.
    const float begin = Time::unscaledTime();
    for (;;) {
        const float left = 1 - (Time::unscaledTime() - begin) / crashJoltSeconds;
        if (left <= 0) break;
        // The reach fades in a straight line: 0.7 at the crash, 0.35 after 0.3 seconds. Unlike a
        // shake, the chosen point is held for the whole step.
        const float reach = crashJoltReach * left;
        crashJoltPosition = {shakeRandom() * reach, shakeRandom() * reach, 0};
        const float stepEnd = Time::unscaledTime() + crashJoltStepSeconds;
        do {
            co_await EndOfFrame{};
        } while (Time::unscaledTime() < stepEnd);
    }
    crashJoltPosition = {0, 0, 0};
    crashJolt_ = RoutineHandle{};
}

// ---- reset
// -------------------------------------------------------------------------------------------------

void CameraController::resetCamera() {
    Transform& t = containerTransform ? *containerTransform : transform();
    t.setPosition(startingPosition);
    // The next countdown's intro takes over from here at once.
    animationZOffset = -5;
    // With the old points kept, the first frame of the next race would measure its speed from
    // where the last one ended.
    carPosition = oldCarPosition = Vec3{0, 0, 0};
    cameraSpeed = 0;
    glideRise = 0;
    // Stop the kick before clearing its offset, or the routine would write a new one afterwards.
    if (crashJolt_.isRunning()) stopRoutine(crashJolt_);
    crashJolt_ = RoutineHandle{};
    crashJoltPosition = {0, 0, 0};
}

}  // namespace ks
