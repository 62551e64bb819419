#pragma once
// What the race reads from the player data and the application services: the race choice, the catalogue
// entry of a car with its upgrades applied, and the few profile values a race uses. One narrow seam, so the
// race code does not care where those values are kept.
#include <string>
#include <vector>

#include "data/enums.h"
#include "platform/engine/math.h"

namespace ks {

/// One catalogue car as a race drives it: base values and the upgraded ones, fixed when it is read.
struct RaceCarStats {
    std::string model;
    bool hasExtraLife = false;
    float maxSpeed = 0, braking = 0, handling = 0, acceleration = 0, nitro = 0;
    int maxSpeedUpgradeLevel = 0, accelerationUpgradeLevel = 0, brakingUpgradeLevel = 0;
    int nitroUpgradeLevel = 0, handlingUpgradeLevel = 0;
    float upgradedMaxSpeed = 0, upgradedBraking = 0, upgradedHandling = 0, upgradedAcceleration = 0;
    int engineSoundID = 0;
    float enginePitchModifier = 0;
    float xRotationFactor = 3.15f;
    Vec2 size{1.8f, 4.2f};  // width, length
    Vec3 hoodCameraOffset{0, 0, 0}, backCameraOffset{0, 0, 0};
    std::vector<Vec3> exhaustPositions;
    int lastSelectedColor = 0, lastSelectedDecal = 0, lastSelectedTire = 0;
    Color paint{0.85f, 0.85f, 0.85f, 1};        // the selected paint colour
    std::string decalFolder = "0", tireFolder;  // the selected decal ("0": none) and rim design
    std::string plateText;
    // The car's garage lists in catalogue order (stored indexes point into them).
    std::vector<Color> colors;
    std::vector<std::string> decalFolders, tireFolders;
};

class RaceData {
  public:
    /// The car with this model, its upgrades read now; nullptr for a model the catalogue does not have.
    static const RaceCarStats* car(const std::string& model);
    static std::vector<std::string> carModels();
    static bool hasLevel(const std::string& levelId);
    static std::vector<std::string> levelIds();

    // The race choice.
    static GameType gameType();
    static void setGameType(GameType t);
    static LaneType laneType();
    static void setLaneType(LaneType t);
    static std::string selectedCar();
    static void setSelectedCar(const std::string& model);
    static std::string selectedLevel();
    static void setSelectedLevel(const std::string& levelId);

    // The profile.
    static int tickets();
    static void addTickets(int delta);
    static bool shouldDisplayTutorialForControls();
    static bool shouldDisplayTutorialForHighSpeed();
    static bool shouldDisplayTutorialForSlowMotion();
    static bool shouldDisplayTutorialForNitro();
    static ControlMode controlMode();
    static int qualityLevel();
    static CameraMode cameraMode();
    /// The synced country of the player (printed on licence plates); empty before any sync.
    static std::string countryCode();

    static void setTickets(int tickets);
    static void setControlMode(ControlMode mode);
    /// Marks every in-race tutorial as seen (false) or still to show (true).
    static void setTutorialsPending(bool pending);
    static void setQualityLevel(int level);

    /// Adds a car to the line-up, or replaces the one with the same model (tests and tools).
    static void putCar(const RaceCarStats& car);
    /// Fresh values for a new test or a new app run.
    static void resetForTests();
};

}  // namespace ks
