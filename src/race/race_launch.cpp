/*
 * Turns command-line race options into a loaded race scene. A request is first checked against the
 * cars and levels the game has, and the check answers with an error text or an empty string.
 * Starting then writes the choices into the shared race data, app state and scene seed, builds the
 * multiplayer session when that mode is asked for, and loads the selected level last. A recorded
 * opponent is read from its file twice, once for the check and once for the session.
 */
#include "race/race_launch.h"

#include <algorithm>

#include "data/app_state.h"
#include "multiplayer/multiplayer_game.h"
#include "multiplayer/recorded_run_file.h"
#include "multiplayer/run_file_upload.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "race/race_data.h"
#include "race/race_scene.h"

namespace ks {

namespace {

// A separator goes in only once there is text before it: A and B give "A, B", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

// Handed to RecordedRunFile::load as its car test, so a run file is judged against the same
// catalogue as the car option.
bool RaceLaunch::hasCar(const std::string& model) {
    const auto models = RaceData::carModels();
    return std::find(models.begin(), models.end(), model) != models.end();
}

// Reads the selected car and level back from RaceData, so start() must have stored the request's
// choices first.
void RaceLaunch::prepareMultiplayer(const RaceLaunchRequest& r) {
    MultiplayerGame game;
    std::optional<RecordedRunFile> opponent;
    if (r.opponentRun) {
        std::string error;
        opponent = RecordedRunFile::load(*r.opponentRun, hasCar, error);
        // The race still goes ahead without an opponent; every later use of the run tests for it.
        if (!opponent) Log::error("Racing alone: " + error);
    }
    // The opponent's run belongs to its own seed, level and target; flags override them only for tests.
    game.Seed = r.seed ? *r.seed : opponent ? opponent->seed : 0;
    // A request of 3 km wins over a run of 5 km; with no request the run's 5 counts, and a run
    // with 0 or no run at all gives 1.
    game.TargetDistance = r.targetKm                           ? *r.targetKm
                          : opponent && opponent->targetKm > 0 ? opponent->targetKm
                                                               : 1;
    // Must come before the upload object and the scene load, which both read the selected level.
    if (!r.level && opponent && !opponent->level.empty()) RaceData::setSelectedLevel(opponent->level);
    game.IsPlayer1 = !r.player2;
    game.Bet = 0;  // a local race takes no bet
    game.SelfCarData.CarModel = RaceData::selectedCar();
    if (const RaceCarStats* car = RaceData::car(game.SelfCarData.CarModel)) {
        game.SelfCarData.MaxSpeed = car->upgradedMaxSpeed;
        game.SelfCarData.Braking = car->upgradedBraking;
        game.SelfCarData.Handling = car->upgradedHandling;
        game.SelfCarData.Acceleration = car->upgradedAcceleration;
        // Each nitro upgrade level adds one to the base value: base 4 at level 2 gives 6.
        game.SelfCarData.Nitro = car->nitro + static_cast<float>(car->nitroUpgradeLevel);
    }
    if (opponent) {
        game.OpponentCarData = opponent->carData;
        game.OpponentName = "Ghost";
        game.opponentRun = MultiplayerData(opponent->carPositions, opponent->ingameData);
    }
    // Replaces the seed start() set from the bare request, so the scene and the session share one
    // seed. It has to read the game before the move below empties it.
    RaceScene::setSeed(game.Seed);
    MultiplayerSession::game = std::move(game);
    MultiplayerSession::upload =
        std::make_shared<RunFileUpload>(r.recordRun.value_or(""), RaceData::selectedLevel());
}

std::optional<GameType> RaceLaunch::parseMode(const std::string& text) {
    if (text == "ENDLESS") return GameType::ENDLESS;
    if (text == "TIME_ATTACK") return GameType::TIME_ATTACK;
    if (text == "FREE_RIDE") return GameType::FREE_RIDE;
    if (text == "MULTIPLAYER") return GameType::MULTIPLAYER;
    return std::nullopt;
}

std::optional<LaneType> RaceLaunch::parseLanes(const std::string& text) {
    if (text == "FOURLANES") return LaneType::FOURLANES;
    if (text == "TWOLANES") return LaneType::TWOLANES;
    return std::nullopt;
}

// Stops at the first problem found. It changes no race choice, though it does read the opponent's
// file.
std::string RaceLaunch::validate(const RaceLaunchRequest& r) {
    if (r.level && !RaceData::hasLevel(*r.level))
        return "unknown level '" + *r.level + "' (levels: " + joined(RaceData::levelIds()) + ")";
    if (r.mode && !parseMode(*r.mode))
        return "unknown mode '" + *r.mode + "' (modes: ENDLESS, TIME_ATTACK, FREE_RIDE, MULTIPLAYER)";
    // The dereference relies on the check above having returned for an unknown mode. A request
    // without a mode counts as not multiplayer, whatever game type is stored.
    const bool multiplayer = r.mode && *parseMode(*r.mode) == GameType::MULTIPLAYER;
    if (!multiplayer && (r.recordRun || r.opponentRun || r.player2 || r.targetKm))
        return "--record-run, --opponent-run, --player2 and --target-km need --mode MULTIPLAYER";
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (r.targetKm && !(*r.targetKm >= RecordedRunFile::shortestTargetKm &&
                        *r.targetKm <= RecordedRunFile::longestTargetKm))
        return "--target-km must be at least 0.01 and at most " +
               std::to_string(static_cast<int>(RecordedRunFile::longestTargetKm));
    if (r.opponentRun) {
        std::string error;
        auto run = RecordedRunFile::load(*r.opponentRun, hasCar, error);
        if (!run) return "cannot race the recorded run: " + error;
        // The run's level matters only when the request names none, since a requested level takes
        // its place.
        if (!r.level && !run->level.empty() && !RaceData::hasLevel(run->level))
            return "the recorded run's level '" + run->level + "' is not in the game";
    }
    if (r.lanes && !parseLanes(*r.lanes))
        return "unknown lanes '" + *r.lanes + "' (lanes: FOURLANES, TWOLANES)";
    if (r.car) {
        const auto models = RaceData::carModels();
        if (std::find(models.begin(), models.end(), *r.car) == models.end())
            return "unknown car '" + *r.car + "' (cars: " + joined(models) + ")";
    }
    // Both ends are allowed, and NaN fails.
    auto inUnitRange = [](float v) { return v >= 0 && v <= 1; };
    if (r.freeSpeed && !inUnitRange(*r.freeSpeed)) return "--free-speed must be between 0 and 1";
    if (r.freeDensity && !inUnitRange(*r.freeDensity)) return "--free-density must be between 0 and 1";
    return "";
}

// Options left out keep their stored values. The mode and lanes are dereferenced unchecked, which
// is why validate() must have passed.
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
    // Runs after the choices above, which it reads, and before the load below, because it may
    // switch to the opponent's level.
    if (r.mode && *parseMode(*r.mode) == GameType::MULTIPLAYER) prepareMultiplayer(r);
    RaceScene::registerAllLevels();
    SceneManager::loadScene(RaceData::selectedLevel());
}

}  // namespace ks
