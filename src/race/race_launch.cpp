#include "race/race_launch.h"

#include <algorithm>

#include "data/app_state.h"
#include "platform/engine/scene.h"
#include "race/race_data.h"
#include "race/race_scene.h"

namespace ks {

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

std::optional<GameType> RaceLaunch::parseMode(const std::string& text) {
    if (text == "ENDLESS") return GameType::ENDLESS;
    if (text == "TIME_ATTACK") return GameType::TIME_ATTACK;
    if (text == "FREE_RIDE") return GameType::FREE_RIDE;
    return std::nullopt;
}

std::optional<LaneType> RaceLaunch::parseLanes(const std::string& text) {
    if (text == "FOURLANES") return LaneType::FOURLANES;
    if (text == "TWOLANES") return LaneType::TWOLANES;
    return std::nullopt;
}

std::string RaceLaunch::validate(const RaceLaunchRequest& r) {
    if (r.level && !RaceData::hasLevel(*r.level))
        return "unknown level '" + *r.level + "' (levels: " + joined(RaceData::levelIds()) + ")";
    if (r.mode && !parseMode(*r.mode))
        return "unknown mode '" + *r.mode + "' (modes: ENDLESS, TIME_ATTACK, FREE_RIDE)";
    if (r.lanes && !parseLanes(*r.lanes))
        return "unknown lanes '" + *r.lanes + "' (lanes: FOURLANES, TWOLANES)";
    if (r.car) {
        const auto models = RaceData::carModels();
        if (std::find(models.begin(), models.end(), *r.car) == models.end())
            return "unknown car '" + *r.car + "' (cars: " + joined(models) + ")";
    }
    auto inUnitRange = [](float v) { return v >= 0 && v <= 1; };
    if (r.freeSpeed && !inUnitRange(*r.freeSpeed)) return "--free-speed must be between 0 and 1";
    if (r.freeDensity && !inUnitRange(*r.freeDensity)) return "--free-density must be between 0 and 1";
    return "";
}

void RaceLaunch::start(const RaceLaunchRequest& r) {
    if (r.mode) RaceData::setGameType(*parseMode(*r.mode));
    if (r.lanes) RaceData::setLaneType(*parseLanes(*r.lanes));
    if (r.car) RaceData::setSelectedCar(*r.car);
    if (r.level) RaceData::setSelectedLevel(*r.level);
    if (r.freeSpeed) AppState::freeRideChoice.speed = *r.freeSpeed;
    if (r.freeDensity) AppState::freeRideChoice.density = *r.freeDensity;
    // Free-ride settings on the command line stand for the settings window: the ride starts straight away.
    if (r.freeSpeed || r.freeDensity) AppState::freeRideChoice.answerAtOnce = true;
    RaceScene::setSeed(r.seed);
    RaceScene::registerAllLevels();
    SceneManager::loadScene(RaceData::selectedLevel());
}

}  // namespace ks
