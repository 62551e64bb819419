#pragma once
// One car of the catalogue: identity, price, base stats, how far each stat can be upgraded, sound and camera
// tuning and the items the garage offers for it. Upgraded stats, upgrade prices, ownership and the selected
// items are read through the player profile (DataController), so they are always current.
#include <string>
#include <vector>

#include "data/garage_item.h"
#include "platform/engine/math.h"

namespace ks {

class CarData {
  public:
    std::string model;          // unique id; part of every per-car profile key
    int index = 0;              // position in the catalogue, assigned at start-up
    int price = 0;              // coins; 0 = owned from the start
    bool vip = false;           // owned by every player from the start, whatever the price
    bool hasExtraLife = false;  // the first crash of a race does not end it
    float maxSpeed = 0;
    float braking = 0;
    float handling = 0;  // sideways lane-change speed
    float acceleration = 0;
    float nitro = 0;  // nitro capacity
    int maxSpeedMaxUpgrades = 0;
    int brakingMaxUpgrades = 0;
    int handlingMaxUpgrades = 0;
    int accelerationMaxUpgrades = 0;
    int nitroMaxUpgrades = 0;
    int engineSoundID = 0;
    float enginePitchModifier = 0;  // added to the engine sound's pitch
    float xRotationFactor = 3.15f;  // body pitch in degrees for a full gas or brake command
    Vec2 size{1.8f, 4.2f};          // x = width, y = length of the body, metres
    Vec3 hoodCameraOffset{0, 0, 0};
    Vec3 backCameraOffset{0, 0, 0};
    std::vector<Vec3> exhaustPositions;  // in the car's local space
    std::vector<CarColor> availableColors;
    std::vector<CarDecal> availableDecals;
    std::vector<CarTire> availableTires;

    // Stored upgrade levels of this car.
    int maxSpeedUpgradeLevel() const;
    int brakingUpgradeLevel() const;
    int handlingUpgradeLevel() const;
    int accelerationUpgradeLevel() const;
    int nitroUpgradeLevel() const;

    // Each level adds 3 % of the stat's ceiling (nitro: one unit per level).
    float upgradedMaxSpeed() const;
    float upgradedBraking() const;
    float upgradedHandling() const;
    float upgradedAcceleration() const;
    float upgradedNitro() const;

    /// Price of the next upgrade at the current level, in whole hundreds of coins.
    int upgradeMaxSpeedPrice() const;
    int upgradeAccelerationPrice() const;
    int upgradeHandlingPrice() const;
    int upgradeBrakingPrice() const;
    int upgradeNitroPrice() const;

    /// The price arithmetic for any level, so the garage and tests can ask about levels not yet bought.
    static int upgradePrice(int price, int level, float baseDivisor, float levelDivisor);
    static float upgradedStat(float base, int level, float ceiling);

    void increaseMaxSpeedUpgradeLevel();
    void increaseBrakingUpgradeLevel();
    void increaseHandlingUpgradeLevel();
    void increaseAccelerationUpgradeLevel();
    void increaseNitroUpgradeLevel();

    /// The item at the stored index of the car's list; the standard item (index 0) when the stored index does
    /// not fit the list.
    const CarColor& lastSelectedColor() const;
    const CarDecal& lastSelectedDecal() const;
    const CarTire& lastSelectedTire() const;
    void setLastSelectedColor(const CarColor& item);
    void setLastSelectedDecal(const CarDecal& item);
    void setLastSelectedTire(const CarTire& item);

    /// A fresh simplified rim for low quality; never one of availableTires.
    CarTire lowPolyTires() const;

    /// Free cars (price 0), VIP cars and cars bought, won or lent for a free period.
    bool isPurchased() const;
    void setPurchased(bool value);
};

}  // namespace ks
