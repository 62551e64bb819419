/*
 * Gives the race one place to read and change its setup: the car, level, game type, lanes, tickets
 * and tutorial flags. Most calls pass straight through to ApplicationController's static fields or
 * to DataController, so little is stored here. Cars are the exception: car() looks first among the
 * entries added by putCar() and then in the catalogue, where it combines the base data with the
 * player's upgrades and chosen looks.
 */
#include "race/race_data.h"

#include <algorithm>

#include "data/cached_car_data.h"
#include "data/car_catalogue.h"
#include "data/data_controller.h"
#include "platform/engine/log.h"
#include "services/application_controller.h"
#include "services/synced_data.h"

namespace ks {

namespace {

// The only level ids hasLevel() accepts. The match is exact, including case.
const std::vector<std::string>& levels() {
    static const std::vector<std::string> ids = {"village", "desert", "city", "winter"};
    return ids;
}

// A race started without the app services object (straight from the command line, or a test) reads the
// catalogue file itself, once.
const std::vector<CarData>& catalogue() {
    // Checked on every call, so the app's list takes over as soon as it has cars, even if the file
    // was read earlier.
    if (ApplicationController* app = ApplicationController::instance(); app && !app->cars.empty())
        return app->cars;
    static std::vector<CarData> own;
    static bool tried = false;
    if (!tried) {
        // Set before the load, so a failing file is read and logged once and later calls get the
        // empty list.
        tried = true;
        CarCatalogue::Result r = CarCatalogue::loadFile(CarCatalogue::defaultFile());
        if (r.ok()) {
            own = std::move(r.cars);
            CarCatalogue::assignIndices(own);
        } else {
            Log::error("car catalogue: " + r.error);
        }
    }
    return own;
}

// Cars added by putCar(), at most one per model. They win over the catalogue in car().
std::vector<RaceCarStats>& overrides() {
    static std::vector<RaceCarStats> cars;
    return cars;
}

// Flattens a catalogue car into the race's own struct. Base and upgraded figures are both kept;
// nitro has a base value and an upgrade level but no upgraded figure. The result is a snapshot, so
// a later upgrade or repaint shows only after another car() call.
RaceCarStats statsOf(const CarData& c) {
    RaceCarStats s;
    s.model = c.model;
    s.hasExtraLife = c.hasExtraLife;
    s.maxSpeed = c.maxSpeed;
    s.braking = c.braking;
    s.handling = c.handling;
    s.acceleration = c.acceleration;
    s.nitro = c.nitro;
    s.maxSpeedUpgradeLevel = c.maxSpeedUpgradeLevel();
    s.accelerationUpgradeLevel = c.accelerationUpgradeLevel();
    s.brakingUpgradeLevel = c.brakingUpgradeLevel();
    s.nitroUpgradeLevel = c.nitroUpgradeLevel();
    s.handlingUpgradeLevel = c.handlingUpgradeLevel();
    const CachedCarData cached(c);
    s.upgradedMaxSpeed = cached.upgradedMaxSpeed;
    s.upgradedBraking = cached.upgradedBraking;
    s.upgradedHandling = cached.upgradedHandling;
    s.upgradedAcceleration = cached.upgradedAcceleration;
    s.engineSoundID = cached.engineSoundID;
    s.enginePitchModifier = cached.enginePitchModifier;
    s.xRotationFactor = c.xRotationFactor;
    s.size = c.size;
    s.hoodCameraOffset = c.hoodCameraOffset;
    s.backCameraOffset = c.backCameraOffset;
    s.exhaustPositions = c.exhaustPositions;
    s.lastSelectedColor = cached.lastSelectedColor.index;
    s.paint = cached.lastSelectedColor.color;
    s.lastSelectedDecal = cached.lastSelectedDecal.index;
    s.lastSelectedTire = cached.lastSelectedTire.index;
    s.decalFolder = cached.lastSelectedDecal.folder;
    s.tireFolder = cached.lastSelectedTire.folder;
    // These lists keep the catalogue's order and hold just the colour or folder of each item.
    for (const CarColor& item : c.availableColors) s.colors.push_back(item.color);
    for (const CarDecal& item : c.availableDecals) s.decalFolders.push_back(item.folder);
    for (const CarTire& item : c.availableTires) s.tireFolders.push_back(item.folder);
    // The plate is stored per model by DataController, not in the catalogue.
    s.plateText = DataController::instance().getPlateForCar(c.model);
    return s;
}

// The single slot behind the pointer car() returns.
RaceCarStats lookedUp_;

}  // namespace

// Returns null for an unknown model. Otherwise the pointer leads to one shared slot that the next
// successful call overwrites: after a = car("x") and b = car("y"), both point to y's data. Copy
// the struct to keep or compare two cars.
const RaceCarStats* RaceData::car(const std::string& model) {
    for (const RaceCarStats& c : overrides())
        if (c.model == model) return &(lookedUp_ = c);
    for (const CarData& c : catalogue())
        if (c.model == model) return &(lookedUp_ = statsOf(c));
    return nullptr;
}

// Lists the catalogue's models in order, then the added models it lacks. With a and b in the
// catalogue and b and c added, the result is a, b, c.
std::vector<std::string> RaceData::carModels() {
    std::vector<std::string> out;
    for (const CarData& c : catalogue()) out.push_back(c.model);
    for (const RaceCarStats& c : overrides())
        if (std::find(out.begin(), out.end(), c.model) == out.end()) out.push_back(c.model);
    return out;
}

bool RaceData::hasLevel(const std::string& levelId) {
    return std::find(levels().begin(), levels().end(), levelId) != levels().end();
}
std::vector<std::string> RaceData::levelIds() { return levels(); }

GameType RaceData::gameType() { return ApplicationController::gameType; }
void RaceData::setGameType(GameType t) { ApplicationController::gameType = t; }
LaneType RaceData::laneType() { return ApplicationController::laneType; }
void RaceData::setLaneType(LaneType t) { ApplicationController::laneType = t; }
std::string RaceData::selectedCar() { return ApplicationController::selectedCar; }
void RaceData::setSelectedCar(const std::string& model) { ApplicationController::selectedCar = model; }
std::string RaceData::selectedLevel() { return ApplicationController::selectedLevel; }
// Stores the id as given; hasLevel() is the separate check for a known one.
void RaceData::setSelectedLevel(const std::string& levelId) {
    ApplicationController::selectedLevel = levelId;
}

int RaceData::tickets() { return DataController::instance().tickets(); }
// Adds to the stored count; a negative delta takes tickets away.
void RaceData::addTickets(int delta) {
    DataController& p = DataController::instance();
    p.setTickets(p.tickets() + delta);
}
bool RaceData::shouldDisplayTutorialForControls() {
    return DataController::instance().shouldDisplayTutorialForControls();
}
bool RaceData::shouldDisplayTutorialForHighSpeed() {
    return DataController::instance().shouldDisplayTutorialForHighSpeed();
}
bool RaceData::shouldDisplayTutorialForSlowMotion() {
    return DataController::instance().shouldDisplayTutorialForSlowMotion();
}
bool RaceData::shouldDisplayTutorialForNitro() {
    return DataController::instance().shouldDisplayTutorialForNitro();
}
ControlMode RaceData::controlMode() { return DataController::instance().controlMode(); }
int RaceData::qualityLevel() { return DataController::instance().qualityLevel(); }
CameraMode RaceData::cameraMode() { return DataController::instance().cameraMode(); }

void RaceData::setTickets(int tickets) { DataController::instance().setTickets(tickets); }
void RaceData::setControlMode(ControlMode mode) { DataController::instance().setControlMode(mode); }
// Sets all four tutorial flags together: true makes each one due again, false marks them all as
// done.
void RaceData::setTutorialsPending(bool pending) {
    DataController& p = DataController::instance();
    p.setShouldDisplayTutorialForControls(pending);
    p.setShouldDisplayTutorialForHighSpeed(pending);
    p.setShouldDisplayTutorialForSlowMotion(pending);
    p.setShouldDisplayTutorialForNitro(pending);
}
void RaceData::setQualityLevel(int level) { DataController::instance().setQualityLevel(level); }

// Replaces the added car of the same model, or appends a new one, so car() never meets two entries
// for a model.
void RaceData::putCar(const RaceCarStats& car) {
    for (auto& c : overrides())
        if (c.model == car.model) {
            c = car;
            return;
        }
    overrides().push_back(car);
}

// Clears the added cars and resets the app's and the player's data. The catalogue read from file
// stays loaded, so a failed read isn't tried again in the same process.
void RaceData::resetForTests() {
    overrides().clear();
    ApplicationController::resetClassState();
    DataController::resetInstance();
}

// Gives an empty string when there are no live settings, so callers needn't check for null.
std::string RaceData::countryCode() {
    const SyncedData* settings = SyncedData::live();
    return settings ? settings->countryCode : std::string();
}

}  // namespace ks
