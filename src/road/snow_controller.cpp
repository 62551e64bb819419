/*
 * Each update resets rotation and height, leaving x and z alone.
 */
#include "road/snow_controller.h"

namespace ks {

void SnowController::update() {
    transform().setRotation(quatIdentity());
    Vec3 p = transform().position();
    p.y = 0;
    transform().setPosition(p);
}

}  // namespace ks
