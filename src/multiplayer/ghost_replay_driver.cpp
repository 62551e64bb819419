/*
 * Moves the ghost to the replay's pose for the race clock, then works out its speed and rotation
 * from the step it just made. With no pose for that clock, the car, its opacity and the opponent's
 * score stay as they were.
 */
#include "multiplayer/ghost_replay_driver.h"

#include "platform/engine/math.h"
#include "platform/render/material.h"
#include "race/game_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

void GhostReplayDriver::follow(CarController& car, float dt) {
    const float clock = GameController::multiplayerGameTime();
    replay.advance(run_, clock);
    const auto pose = replay.pose(clock);
    if (!pose) return;
    Transform& t = car.transform();
    // Read before the car is moved, because the motion is worked out from the old place and the
    // new one.
    const Vec3 old = t.position();
    t.setPosition({pose->x, 0, pose->z});
    const auto motion = OpponentReplay::motion(old.x, old.z, *pose, dt, car.speedFactor);
    if (motion) {
        car.currentSpeed = motion->speed;
        const Quat target = eulerToQuat(motion->pitch, motion->yaw, motion->roll);
        // With turnRate 10 and a dt of 0.02 the car turns a fifth of the remaining way.
        t.setRotation(slerp(t.rotation(), target, turnRate * dt));
    }
    car.setBrakeLights(pose->braking);
    if (car.shadowGameTransform) {
        car.shadowGameTransform->setPosition({pose->x + car.shadowXOffset, 0, pose->z});
        car.shadowGameTransform->setRotation(eulerToQuat(0, eulerAngles(t.rotation()).y, 0));
    }
    if (CarController* player = GameController::carController.get()) {
        const float opacity =
            GhostLook::opacityAtDistance(glm::length(player->transform().position() - t.position()));
        Material::globalFloats()[opacityName] = opacity;
        if (look_) look_->setOpacity(opacity);
    }
    GameController::opponentScore = pose->score;
}

}  // namespace ks
