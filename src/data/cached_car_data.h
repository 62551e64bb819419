#pragma once
// A snapshot of one car taken when a car object is prepared for driving: the race reads these every frame
// instead of asking the profile, and upgrades bought later take effect with the next car object.
#include <vector>

#include "data/car_data.h"

namespace ks {

class CachedCarData {
  public:
    explicit CachedCarData(const CarData& car);

    std::vector<CarColor> availableColors;
    std::vector<CarDecal> availableDecals;
    std::vector<CarTire> availableTires;
    bool hasExtraLife = false;
    float upgradedMaxSpeed = 0;
    float upgradedBraking = 0;
    float upgradedHandling = 0;
    float upgradedAcceleration = 0;
    int engineSoundID = 0;
    float enginePitchModifier = 0;
    CarColor lastSelectedColor;
    CarDecal lastSelectedDecal;
    CarTire lastSelectedTire;
    CarTire lowPolyTires;
};

}  // namespace ks
