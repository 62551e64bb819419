#include "data/car_data.h"

#include <cmath>
#include <cstdint>

#include "data/constants.h"
#include "data/data_controller.h"

namespace ks {

namespace {

DataController& profile() { return DataController::instance(); }

template <class Item>
const Item& itemAt(const std::vector<Item>& items, int index) {
    // A stored index that does not fit (a list shortened by an update, an edited store) falls back to the
    // standard item. The loaded catalogue has at least one item per list; a car built by hand may have none.
    static const Item none{};
    if (items.empty()) return none;
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return items.front();
    return items[static_cast<size_t>(index)];
}

}  // namespace

int CarData::maxSpeedUpgradeLevel() const { return profile().getMaxSpeedUpgradeLevelForCar(model); }
int CarData::brakingUpgradeLevel() const { return profile().getBrakingUpgradeLevelForCar(model); }
int CarData::handlingUpgradeLevel() const { return profile().getHandlingUpgradeLevelForCar(model); }
int CarData::accelerationUpgradeLevel() const { return profile().getAccelerationUpgradeLevelForCar(model); }
int CarData::nitroUpgradeLevel() const { return profile().getNitroUpgradeLevelForCar(model); }

float CarData::upgradedStat(float base, int level, float ceiling) {
    // Single precision in this order, so every build gets the same bits: (level x ceiling) x 0.03, then base.
    float step = static_cast<float>(level) * ceiling;
    step = step * 0.03f;
    return base + step;
}

float CarData::upgradedMaxSpeed() const {
    return upgradedStat(maxSpeed, maxSpeedUpgradeLevel(), Constants::topMaxSpeed);
}
float CarData::upgradedBraking() const {
    return upgradedStat(braking, brakingUpgradeLevel(), Constants::topBraking);
}
float CarData::upgradedHandling() const {
    return upgradedStat(handling, handlingUpgradeLevel(), Constants::topHandling);
}
float CarData::upgradedAcceleration() const {
    return upgradedStat(acceleration, accelerationUpgradeLevel(), Constants::topAcceleration);
}
float CarData::upgradedNitro() const { return nitro + static_cast<float>(nitroUpgradeLevel()); }

int CarData::upgradePrice(int price, int level, float baseDivisor, float levelDivisor) {
    // floor((price / a + (level x price) / b) / 100) x 100 in single precision: prices are whole hundreds.
    // The product is taken in 64 bits so an expensive car at a high level cannot wrap to a negative price.
    float first = static_cast<float>(price) / baseDivisor;
    float second = static_cast<float>(static_cast<int64_t>(level) * price) / levelDivisor;
    float hundreds = std::floor((first + second) / 100.0f);
    // Held at the largest whole-hundred coin amount the balance can hold rather than wrapped.
    if (!(hundreds < 21474836.0f)) return 2147483600;
    return static_cast<int>(hundreds) * 100;
}

int CarData::upgradeMaxSpeedPrice() const {
    return upgradePrice(price, maxSpeedUpgradeLevel(), 10.0f, 20.0f);
}
int CarData::upgradeAccelerationPrice() const {
    return upgradePrice(price, accelerationUpgradeLevel(), 10.0f, 20.0f);
}
int CarData::upgradeHandlingPrice() const {
    return upgradePrice(price, handlingUpgradeLevel(), 10.0f, 20.0f);
}
int CarData::upgradeBrakingPrice() const { return upgradePrice(price, brakingUpgradeLevel(), 15.0f, 30.0f); }
int CarData::upgradeNitroPrice() const { return upgradePrice(price, nitroUpgradeLevel(), 5.0f, 10.0f); }

void CarData::increaseMaxSpeedUpgradeLevel() { profile().increaseMaxSpeedUpgradeLevel(model); }
void CarData::increaseBrakingUpgradeLevel() { profile().increaseBrakingSpeedUpgradeLevel(model); }
void CarData::increaseHandlingUpgradeLevel() { profile().increaseStrafeSpeedUpgradeLevel(model); }
void CarData::increaseAccelerationUpgradeLevel() { profile().increaseAccelerationUpgradeLevel(model); }
void CarData::increaseNitroUpgradeLevel() { profile().increaseNitroUpgradeLevel(model); }

const CarColor& CarData::lastSelectedColor() const {
    return itemAt(availableColors, profile().getLastSelectedColorForCar(model));
}
const CarDecal& CarData::lastSelectedDecal() const {
    return itemAt(availableDecals, profile().getLastSelectedDecalForCar(model));
}
const CarTire& CarData::lastSelectedTire() const {
    return itemAt(availableTires, profile().getLastSelectedTiresForCar(model));
}
void CarData::setLastSelectedColor(const CarColor& item) {
    profile().setLastSelectedColorForCar(model, item.index);
}
void CarData::setLastSelectedDecal(const CarDecal& item) {
    profile().setLastSelectedDecalForCar(model, item.index);
}
void CarData::setLastSelectedTire(const CarTire& item) {
    profile().setLastSelectedTiresForCar(model, item.index);
}

CarTire CarData::lowPolyTires() const {
    CarTire tire;
    tire.folder = "lowpoly";
    return tire;
}

bool CarData::isPurchased() const { return price == 0 || vip || profile().isCarPurchased(model); }
void CarData::setPurchased(bool value) { profile().setCarPurchased(model, value); }

}  // namespace ks
