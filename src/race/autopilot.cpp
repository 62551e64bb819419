#include "race/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "race/extra_life_ui_controller.h"
#include "race/game_controller.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/tutorial_controller.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks {

namespace {

constexpr float worldUnitsPerSpeed = 0.52f;
constexpr float nearPassBand = 0.8f;        // beyond touching footprints, the side gap that scores
constexpr float lengthMargin = 0.6f;        // along the road, kept free beyond touching footprints
constexpr float nearPassSpeed = 100;        // below it passes do not score
constexpr float brakeThreatSeconds = 2.2f;  // a hit this close on the best path: brake
constexpr float slowMotionThreatSeconds = 0.55f;
constexpr float slowMotionMinReserve = 0.35f;
constexpr float cruiseSpeed = 165;
constexpr float hysteresis = 0.25f;  // cost of a unit between this plan's target and the last one
constexpr float followMargin = 2;    // world units per second slower than a car it has to follow
constexpr float nitroBoost = 20;     // nitro bursts take the car this far past its cruising speed
constexpr float nitroMinReserve = 0.5f;

// Sideways position of the player car `t` seconds from now on its way to a target on the side `toward`
// points to: its sideways speed turns from the present drift to `lateralSpeed` toward the target over a
// short ramp (the body has to roll over first), then holds until the car arrives (settleOn). On the way it
// depends on the target only through the side the target lies on.
float pathOnTheWay(const Autopilot::View& v, float toward, float t) {
    const float ramp = Autopilot::lateralReaction;
    if (t <= ramp) return v.x + v.drift * t + (toward - v.drift) * t * t / (2 * ramp);
    return v.x + (v.drift + toward) * ramp / 2 + toward * (t - ramp);
}

// Once there it stays (the ramp may first carry it the other way).
float settleOn(float x, float toward, float target, float t) {
    const float ramp = Autopilot::lateralReaction;
    if (toward > 0 && x > target && t > ramp * 0.5f) x = std::max(target, std::min(x, target));
    if (toward < 0 && x < target && t > ramp * 0.5f) x = std::min(target, std::max(x, target));
    return x;
}

// One car's window seen from one side of the road: the path's positions at the window's ends, at the
// ramp's turning points inside it and at the pass, before they settle on a target. The planner tries many
// targets on each side; these are worked out once per side instead of once per target.
struct SidePath {
    float toward = 0;
    float atIn = 0, atOut = 0, atPass = 0;
    std::array<float, 2> turnT{}, atTurn{};
    std::array<bool, 2> turnInside{};
};

SidePath sidePath(const Autopilot::View& v, float toward, float t0, float t1, float tPass) {
    const float ramp = Autopilot::lateralReaction;
    SidePath p;
    p.toward = toward;
    p.atIn = pathOnTheWay(v, toward, t0);
    p.atOut = pathOnTheWay(v, toward, t1);
    p.atPass = pathOnTheWay(v, toward, tPass);
    // The turning point of the ramp, where the drift has been undone, and the end of the ramp.
    p.turnT = {toward != v.drift ? -v.drift * ramp / (toward - v.drift) : -1.0f, ramp};
    for (size_t j = 0; j < 2; ++j) {
        p.turnInside[j] = p.turnT[j] > t0 && p.turnT[j] < t1;
        if (p.turnInside[j]) p.atTurn[j] = pathOnTheWay(v, toward, p.turnT[j]);
    }
    return p;
}

// The sideways span the path toward `target` covers between two moments.
void pathSpan(const SidePath& p, float target, float t0, float t1, float& lo, float& hi) {
    const float a = settleOn(p.atIn, p.toward, target, t0), b = settleOn(p.atOut, p.toward, target, t1);
    lo = std::min(a, b);
    hi = std::max(a, b);
    for (size_t j = 0; j < 2; ++j) {
        if (p.turnInside[j]) {
            const float x = settleOn(p.atTurn[j], p.toward, target, p.turnT[j]);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
}

}  // namespace

Autopilot::Plan Autopilot::plan(const View& v, const std::vector<Obstacle>& obstacles) {
    // When each car is level with the player does not depend on the sideways target: work it out once.
    struct Window {
        const Obstacle* o;
        float tIn, tOut, touch, tPass;
        bool alongsideNow, scores;
        SidePath right, left;  // the path toward a target at or right of the car, and left of it
    };
    std::array<Window, maxObstacles> windows;
    size_t count = 0;
    for (const Obstacle& o : obstacles) {
        if (count == windows.size()) break;
        const float closing = v.speedZ - o.speedZ;  // positive while the player catches up
        const float d = o.z - v.z;
        const float reach = o.halfLength + v.halfLength + lengthMargin;
        float tIn = 0, tOut = horizonSeconds;
        if (std::fabs(closing) < 0.05f) {
            if (std::fabs(d) >= reach) continue;
        } else {
            const float a = (d - reach) / closing, b = (d + reach) / closing;
            tIn = std::min(a, b);
            tOut = std::max(a, b);
        }
        if (tOut < 0 || tIn > horizonSeconds) continue;
        Window& w = windows[count++];
        w.o = &o;
        w.alongsideNow = tIn <= 0;
        w.tIn = std::max(tIn, 0.0f);
        w.tOut = std::min(tOut, horizonSeconds);
        w.touch = o.halfWidth + v.halfWidth + 0.05f;
        // The pass is judged the moment the traffic car's front is half a unit behind the player's centre.
        w.tPass = closing > 0 ? (d + o.halfLength + 0.5f) / closing : -1;
        w.scores =
            v.nearPassesCount && closing > 0 && o.minX == o.maxX && w.tPass >= 0 && w.tPass <= horizonSeconds;
        w.right = sidePath(v, v.lateralSpeed, w.tIn, w.tOut, w.tPass);
        w.left = sidePath(v, -1.0f * v.lateralSpeed, w.tIn, w.tOut, w.tPass);
    }

    Plan best;
    best.carsInReach = static_cast<int>(count);
    float bestCost = 1e30f;
    const int steps = static_cast<int>(std::lround(2 * roadEdge / candidateStep));
    for (int i = 0; i <= steps; ++i) {
        const float X = -roadEdge + static_cast<float>(i) * candidateStep;
        // Stay put unless something is gained, and do not flit between near-equal targets.
        float cost = 0.04f * std::fabs(X - v.x) + hysteresis * std::fabs(X - v.previousTarget);
        // The oncoming half crashes on any touch: use it only when the own half is blocked.
        if (v.twoWay && X < 1.0f) cost += 1.5f + 0.3f * (1.0f - X);
        float firstThreat = 1e9f, threatSpeed = 0;
        for (size_t k = 0; k < count; ++k) {
            const Window& w = windows[k];
            const Obstacle& o = *w.o;
            const SidePath& side = X >= v.x ? w.right : w.left;
            float lo = 0, hi = 0;
            pathSpan(side, X, w.tIn, w.tOut, lo, hi);
            // Side gap between the path and the car while they are level: touching is a hit, closer than the
            // clearance costs in proportion, so a path that only brushes the margin is never as bad as a hit.
            const float gapNow = std::max({0.0f, o.minX - hi, lo - o.maxX});
            if (gapNow < w.touch) {
                if (w.tIn < firstThreat) {
                    firstThreat = w.tIn;
                    threatSpeed = o.speedZ;
                }
                cost += 1000 + 200 * (horizonSeconds - w.tIn) + 100 * (w.touch - gapNow);
                continue;
            }
            if (!w.alongsideNow && gapNow < w.touch + clearance)
                cost += 12 * (w.touch + clearance - gapNow) / clearance;
            if (!w.scores) continue;
            const float gap = std::fabs(settleOn(side.atPass, side.toward, X, w.tPass) - o.x);
            const float inner = o.halfWidth + v.halfWidth + clearance;
            const float outer = o.halfWidth + v.halfWidth + nearPassBand - nearPassInner;
            if (gap > inner && gap < outer) cost -= 4.0f * (1.0f - 0.5f * w.tPass / horizonSeconds);
        }
        if (cost < bestCost) {
            bestCost = cost;
            best.targetX = X;
            best.firstThreatSeconds = firstThreat;
            best.threatSpeedZ = threatSpeed;
            best.clear = firstThreat > horizonSeconds;
        }
    }
    return best;
}

void Autopilot::readTraffic(const CarController& car) {
    obstacles_.clear();
    TrafficController* traffic = TrafficController::instance();
    if (!traffic) return;
    const float playerZ = car.transform().position().z;
    const bool twoWay = RaceData::laneType() == LaneType::TWOLANES;
    const auto& lanes = traffic->lanePositions;
    for (const AIController* ai : traffic->activeAI) {
        if (!ai->isActive || obstacles_.size() == maxObstacles) continue;
        const Vec3 p = ai->transform().position();
        if (p.z < playerZ - 30 || p.z > playerZ + 250) continue;
        Obstacle o;
        o.x = o.minX = o.maxX = p.x;
        o.z = p.z;
        o.oncoming = !ai->isSameDirection;
        o.speedZ = (ai->isSameDirection ? 1.0f : -1.0f) * ai->speed * worldUnitsPerSpeed;
        o.halfLength = ai->halfLength;
        o.halfWidth = ai->halfWidth;
        const int lane = ai->currentLaneIndex;
        if (ai->isChangingLane()) {
            // Mid-change: it takes the whole stretch between the lane it left and the one it heads for.
            o.minX = std::min(ai->previousLanePosition, lanes[static_cast<size_t>(lane)]);
            o.maxX = std::max(ai->previousLanePosition, lanes[static_cast<size_t>(lane)]);
        } else if (ai->willSwitchLane && !ai->didSwitchLane) {
            // A change still to come may go either way the car can turn.
            int left = lane - 1, right = lane + 1;
            if (lane == 0) left = 1;
            if (lane == 3) right = 2;
            if (lane == 2 && twoWay) left = 3;
            left = std::clamp(left, 0, 3);
            right = std::clamp(right, 0, 3);
            o.minX = std::min({o.x, lanes[static_cast<size_t>(left)], lanes[static_cast<size_t>(right)]});
            o.maxX = std::max({o.x, lanes[static_cast<size_t>(left)], lanes[static_cast<size_t>(right)]});
        }
        obstacles_.push_back(o);
    }
}

float Autopilot::lateralSpeedOf(CarController& car) const {
    // The car slides sideways as far as its body rolls at full lock (see the player car's update).
    const float speed = car.currentSpeed;
    const float yaw = car.yRotationConstant + car.yRotationFactor * speed;
    const float roll = (car.zRotationConstant + car.zRotationFactor * speed) * car.zRotationCameraMultiplier;
    const Quat q = eulerToQuat(0, yaw, roll);
    const float m = car.zRotationCameraMultiplier > 0 ? car.zRotationCameraMultiplier : 1;
    return std::max(1.0f, std::fabs(q.z) * car.currentStrafeSpeed / m);
}

void Autopilot::answerScreens() {
    if (TutorialController* t = TutorialController::instance(); t && t->isOpen()) {
        const float now = Time::realtimeSinceStartup();
        if (tutorialOpenedAt_ < 0) tutorialOpenedAt_ = now;
        if (now - tutorialOpenedAt_ >= tutorialReadSeconds) {
            t->closeOpenTutorial();
            tutorialOpenedAt_ = -1;
        }
    } else {
        tutorialOpenedAt_ = -1;
    }
    ExtraLifeUIController* offer = ExtraLifeUIController::instance();
    if (offer && offer->isOpen()) {
        if (takeContinues && RaceData::tickets() > 0)
            offer->buttonContinueClicked();
        else
            offer->buttonCancelClicked();
    }
}

void Autopilot::update() {
    answerScreens();
    CarController* car = GameController::carController.get();
    if (!car || GameController::gameStatus != GameStatus::INGAME) {
        InputController::isGasPressed = car != nullptr;
        InputController::isBrakePressed = false;
        return;
    }
    if (car->carStatus == CarStatus::CRASHED) {
        InputController::steeringAngle = 0;
        return;
    }
    const Vec3 p = car->transform().position();
    // The sideways speed the car moved with in its last step.
    const float lateral = car->velocity.x;

    // A hit close on the last plan's path asks for a fresh look at once; otherwise the plan holds for a
    // steady interval, with its threat coming closer as the time passes.
    const double now = Time::preciseTime();
    const float sincePlan = static_cast<float>(now - lastPlanTime_);
    const bool urgent = !lastPlan_.clear && lastPlan_.firstThreatSeconds - sincePlan < brakeThreatSeconds;
    if (sincePlan + 1e-4f >= planSeconds || urgent) {
        readTraffic(*car);
        View view;
        view.x = p.x;
        view.z = p.z;
        view.speedZ = car->currentSpeed * worldUnitsPerSpeed;
        view.lateralSpeed = 0.75f * lateralSpeedOf(*car);
        view.halfLength = car->halfLength;
        view.halfWidth = car->halfWidth;
        view.nearPassesCount =
            car->currentSpeed > nearPassSpeed && RaceData::gameType() != GameType::FREE_RIDE;
        view.twoWay = RaceData::laneType() == LaneType::TWOLANES;
        view.previousTarget = targetX_;
        view.drift = lateral;
        lastPlan_ = plan(view, obstacles_);
        lastPlanTime_ = now;
    }
    Plan chosen = lastPlan_;
    chosen.firstThreatSeconds -= static_cast<float>(now - lastPlanTime_);
    targetX_ = chosen.targetX;
    pathClear_ = chosen.clear;
    const float speedZ = car->currentSpeed * worldUnitsPerSpeed;

    // Steering: head for the target at the car's own sideways pace, easing off as it arrives.
    const float full = lateralSpeedOf(*car);
    const float wanted = std::clamp(5.0f * (targetX_ - p.x), -full, full);
    InputController::steeringAngle = std::clamp((wanted + 0.35f * (wanted - lateral)) / full, -1.0f, 1.0f);

    // A cruising speed rather than flat out: fast enough for near passes to score, slow enough to weave.
    const float cruise = std::min(car->cachedCarData().upgradedMaxSpeed, cruiseSpeed);
    // Boxed in: fall in behind the car in the way until a gap opens.
    const bool threatened = !chosen.clear && chosen.firstThreatSeconds < brakeThreatSeconds &&
                            speedZ > chosen.threatSpeedZ - followMargin;
    const bool braking = threatened || car->currentSpeed > cruise + nitroBoost + 10;
    InputController::isBrakePressed = braking;
    InputController::isGasPressed = !braking && car->currentSpeed < cruise;

    // Slow motion buys sideways room for a hit that braking alone would not avoid; it ends once clear.
    const bool emergency = !chosen.clear && chosen.firstThreatSeconds < slowMotionThreatSeconds;
    if (RaceData::gameType() != GameType::MULTIPLAYER) {
        if (!GameController::isSlowMotionActive && emergency &&
            GameController::slowmotionTimeLeft > slowMotionMinReserve)
            InputController::slowmotionPressed.raise();
        else if (GameController::isSlowMotionActive && chosen.clear)
            InputController::slowmotionPressed.raise();
    }

    // Nitro in bursts on an empty road: a little above the cruising speed while no car is within reach.
    const bool quiet = chosen.carsInReach == 0 && !braking && std::fabs(targetX_ - p.x) < 0.5f;
    const bool wantNitro =
        quiet && GameController::nitroTimeLeft > nitroMinReserve && car->currentSpeed < cruise + nitroBoost;
    if (wantNitro && !nitroHeld_) InputController::nitroPressed.raise();
    if (!wantNitro && nitroHeld_) InputController::nitroReleased.raise();
    nitroHeld_ = wantNitro;
}

}  // namespace ks
