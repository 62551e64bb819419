/*
 * Fills the snapshot in one pass, copying the item lists and storing the results of the car's
 * upgrade and selection getters.
 */
#include "data/cached_car_data.h"

namespace ks {

// The getters run once, here, so a later change to the car does not reach an existing snapshot.
CachedCarData::CachedCarData(const CarData& car)
    : availableColors(car.availableColors),
      availableDecals(car.availableDecals),
      availableTires(car.availableTires),
      hasExtraLife(car.hasExtraLife),
      upgradedMaxSpeed(car.upgradedMaxSpeed()),
      upgradedBraking(car.upgradedBraking()),
      upgradedHandling(car.upgradedHandling()),
      upgradedAcceleration(car.upgradedAcceleration()),
      engineSoundID(car.engineSoundID),
      enginePitchModifier(car.enginePitchModifier),
      lastSelectedColor(car.lastSelectedColor()),
      lastSelectedDecal(car.lastSelectedDecal()),
      lastSelectedTire(car.lastSelectedTire()),
      lowPolyTires(car.lowPolyTires()) {}

}  // namespace ks
