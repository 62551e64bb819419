#include "race/race_data.h"

#include <algorithm>

namespace ks {

namespace {

// Every upgrade level adds 3 % of the stat's ceiling.
constexpr float upgradeStep = 0.03f;
constexpr float topMaxSpeed = 260, topAcceleration = 100, topHandling = 250, topBraking = 250;

RaceCarStats makeCar(std::string model, float maxSpeed, float acceleration, float braking, float handling,
                     float nitro, Vec2 size, bool extraLife, int engineSound, float pitch) {
    RaceCarStats c;
    c.model = std::move(model);
    c.maxSpeed = maxSpeed;
    c.acceleration = acceleration;
    c.braking = braking;
    c.handling = handling;
    c.nitro = nitro;
    c.size = size;
    c.hasExtraLife = extraLife;
    c.engineSoundID = engineSound;
    c.enginePitchModifier = pitch;
    c.hoodCameraOffset = {0, 1.1f - 6.5f, 9.5f + 0.2f};
    c.backCameraOffset = {0, 2.4f - 6.5f, 9.5f - 6.5f};
    c.exhaustPositions = {{-0.35f * size.x, 0.3f, -0.5f * size.y}, {0.35f * size.x, 0.3f, -0.5f * size.y}};
    return c;
}

// The built-in line-up the race drives until the catalogue of the player data is wired in.
std::vector<RaceCarStats> builtInCars() {
    return {
        makeCar("golf_r4", 170, 38, 150, 95, 4, {1.79f, 4.2f}, false, 0, 0.0f),
        makeCar("viper_gts", 215, 52, 180, 120, 5, {1.94f, 4.46f}, true, 2, -0.1f),
        makeCar("atlas_van", 150, 30, 120, 80, 3, {2.0f, 4.9f}, true, 1, -0.25f),
        makeCar("rally_cx", 190, 60, 170, 135, 4, {1.8f, 4.1f}, false, 0, 0.15f),
        makeCar("grand_tourer", 240, 48, 200, 110, 6, {1.96f, 4.7f}, true, 2, 0.05f),
    };
}

std::vector<RaceCarStats>& catalogue() {
    static std::vector<RaceCarStats> cars = builtInCars();
    return cars;
}

const std::vector<std::string>& levels() {
    static const std::vector<std::string> ids = {"desert", "village", "city", "winter"};
    return ids;
}

struct Choice {
    GameType gameType = GameType::ENDLESS;
    LaneType laneType = LaneType::TWOLANES;
    std::string car = "viper_gts";
    std::string level = "desert";
};
struct Profile {
    int tickets = 0;
    bool tutorialControls = true, tutorialSlowMotion = true, tutorialNitro = true;
    ControlMode controlMode = ControlMode::JOYSTICK;  // a desktop player steers with keys or a pad
    int qualityLevel = 2;
    CameraMode cameraMode = CameraMode::TOP;
};
Choice choice_;
Profile profile_;
RaceCarStats lookedUp_;

}  // namespace

const RaceCarStats* RaceData::car(const std::string& model) {
    for (auto& c : catalogue()) {
        if (c.model != model) continue;
        lookedUp_ = c;
        lookedUp_.upgradedMaxSpeed = c.maxSpeed + c.maxSpeedUpgradeLevel * topMaxSpeed * upgradeStep;
        lookedUp_.upgradedAcceleration =
            c.acceleration + c.accelerationUpgradeLevel * topAcceleration * upgradeStep;
        lookedUp_.upgradedBraking = c.braking + c.brakingUpgradeLevel * topBraking * upgradeStep;
        lookedUp_.upgradedHandling = c.handling + c.handlingUpgradeLevel * topHandling * upgradeStep;
        return &lookedUp_;
    }
    return nullptr;
}

std::vector<std::string> RaceData::carModels() {
    std::vector<std::string> out;
    for (auto& c : catalogue()) out.push_back(c.model);
    return out;
}

bool RaceData::hasLevel(const std::string& levelId) {
    return std::find(levels().begin(), levels().end(), levelId) != levels().end();
}
std::vector<std::string> RaceData::levelIds() { return levels(); }

GameType RaceData::gameType() { return choice_.gameType; }
void RaceData::setGameType(GameType t) { choice_.gameType = t; }
LaneType RaceData::laneType() { return choice_.laneType; }
void RaceData::setLaneType(LaneType t) { choice_.laneType = t; }
std::string RaceData::selectedCar() { return choice_.car; }
void RaceData::setSelectedCar(const std::string& model) { choice_.car = model; }
std::string RaceData::selectedLevel() { return choice_.level; }
void RaceData::setSelectedLevel(const std::string& levelId) { choice_.level = levelId; }

int RaceData::tickets() { return profile_.tickets; }
void RaceData::addTickets(int delta) { profile_.tickets += delta; }
bool RaceData::shouldDisplayTutorialForControls() { return profile_.tutorialControls; }
// The high-speed tutorial shares its stored flag with the controls tutorial.
bool RaceData::shouldDisplayTutorialForHighSpeed() { return profile_.tutorialControls; }
bool RaceData::shouldDisplayTutorialForSlowMotion() { return profile_.tutorialSlowMotion; }
bool RaceData::shouldDisplayTutorialForNitro() { return profile_.tutorialNitro; }
ControlMode RaceData::controlMode() { return profile_.controlMode; }
int RaceData::qualityLevel() { return profile_.qualityLevel; }
CameraMode RaceData::cameraMode() { return profile_.cameraMode; }

void RaceData::setTickets(int tickets) { profile_.tickets = tickets; }
void RaceData::setControlMode(ControlMode mode) { profile_.controlMode = mode; }
void RaceData::setTutorialsPending(bool pending) {
    profile_.tutorialControls = profile_.tutorialSlowMotion = profile_.tutorialNitro = pending;
}
void RaceData::setQualityLevel(int level) { profile_.qualityLevel = level; }

void RaceData::putCar(const RaceCarStats& car) {
    for (auto& c : catalogue())
        if (c.model == car.model) { c = car; return; }
    catalogue().push_back(car);
}

void RaceData::resetForTests() {
    choice_ = {};
    profile_ = {};
    catalogue() = builtInCars();
}

}  // namespace ks
