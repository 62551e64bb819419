#include "sound/skid_sound_controller.h"

#include <cmath>

#include "race/game_controller.h"
#include "race/input_controller.h"
#include "sound/sound_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

void SkidSoundController::endSkid() {
    if (isSkidding)
        if (SoundController* s = SoundController::instance()) s->endBrakeSound();
    isSkidding = false;
    skidBrakeEnabled = false;
}

void SkidSoundController::update() {
    CarController* car = GameController::carController.get();
    if (!car || car->carType != CarType::PLAYER || GameController::gameStatus != GameStatus::INGAME) {
        endSkid();
        return;
    }
    SoundController* sound = SoundController::instance();
    const float v = car->currentSpeed;
    const bool brake = InputController::isBrakePressed;
    const float steer = InputController::steeringAngle;
    if (v >= brakeSkidSpeed && brake) {
        skidBrakeEnabled = true;
        if (!isSkidding) {
            isSkidding = true;
            if (sound) sound->startBrakeSound();
        }
    } else if (v >= steeringSkidSpeed && std::fabs(steer) > steeringSkidLock) {
        if (skidBrakeEnabled) endSkid();
        if (!isSkidding) {
            isSkidding = true;
            if (sound) sound->playFromPool(AudioType::SKID);
        }
    } else if (v >= brakeSkidHoldSpeed && skidBrakeEnabled && brake) {
        // the brake skid goes on
    } else {
        endSkid();
    }
}

}  // namespace ks
