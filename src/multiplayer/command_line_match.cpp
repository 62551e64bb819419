#include "multiplayer/command_line_match.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "data/bundle_cache.h"
#include "data/data_controller.h"
#include "multiplayer/multiplayer_game.h"
#include "multiplayer/multiplayer_race_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "race/game_controller.h"
#include "race/race_data.h"
#include "race/race_report.h"
#include "race/race_scene.h"
#include "services/application_controller.h"
#include "services/game_server_address.h"

namespace ks {

namespace {

// The rooms a player can enter: a distance race on a level this game has.
bool playable(const MultiPlayerGameType& room) {
    return room.TargetDistance > 0 && RaceData::hasLevel(room.Level);
}

std::string roomList(const std::vector<MultiPlayerGameType>& rooms) {
    std::string out;
    for (const MultiPlayerGameType& r : rooms)
        if (playable(r)) out += (out.empty() ? "" : ", ") + std::to_string(r.RoomID) + " " + r.Name;
    return out.empty() ? "none" : out;
}

}  // namespace

CommandLineMatch* CommandLineMatch::instance() { return instance_.get(); }

void CommandLineMatch::registerScene(const CommandLineMatchOptions& options) {
    SceneManager::registerScene(sceneName, [options] {
        GameObject::create("ApplicationController").addComponent<ApplicationController>();
        GameObject& go = GameObject::create("CommandLineMatch");
        go.addComponent<CommandLineMatch>().options = options;
    });
}

void CommandLineMatch::awake() {
    instance_ = Ref<CommandLineMatch>(this);
    GameObject::dontDestroyOnLoad(gameObject());
    // The match plays with the server's settings, restored from the last run until the sync brings new.
    SyncedData::setLive(&settings_);
    settings_.Initialize();
    subscriptions_.push_back(RaceReport::reportWritten.subscribe([this](const nlohmann::json& j) {
        if (!raceReport_) raceReport_ = j;
    }));
    subscriptions_.push_back(MultiplayerConnection::UploadAnswered.subscribe([this](const UploadAnswer& a) {
        // Runs left from an earlier session go first; this match waits for its own, or for the server
        // going silent.
        if (a.gameId == uploadGameId_ || a.willRetry) upload_ = a;
    }));
    subscriptions_.push_back(
        MultiplayerConnection::GameReady.subscribe([this](const GameData&) { found_ = true; }));
    subscriptions_.push_back(MultiplayerConnection::GameNotFound.subscribe([this] { found_ = false; }));
}

void CommandLineMatch::start() { startRoutine(play()); }

void CommandLineMatch::onDestroy() {
    if (SyncedData::live() == &settings_) SyncedData::setLive(nullptr);
    subscriptions_.clear();
    if (instance_.get() == this) instance_.reset();
}

bool CommandLineMatch::waitingForServer() const {
    const MultiplayerConnection& c = MultiplayerConnection::instance();
    return settings_.isSyncing() || c.isSearching() || c.isUploading() || c.isRematchPending();
}

void CommandLineMatch::update() {
    // A headless run goes as fast as the machine does; while only the server's answer is awaited, the
    // frames give the request threads the core instead of spinning.
    if (!done && waitingForServer()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CommandLineMatch::stop(MatchExit exit, const std::string& message) {
    status_ = exit;
    Log::error("match: " + message);
    const std::string line = "kestrune: " + message + "\n";
    if (errorOutput)
        errorOutput(line);
    else
        std::fputs(line.c_str(), stderr);
    finish();
}

void CommandLineMatch::finish() {
    done = true;
    if (options.writeJson && !report.is_null()) {
        const std::string line = report.dump() + "\n";
        if (reportOutput) {
            reportOutput(line);
        } else {
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        }
    }
    if (Engine::exists()) Engine::get().requestQuit();
}

Routine CommandLineMatch::play() {
    status_ = MatchExit::Played;
    ApplicationController* app = ApplicationController::instance();
    if (!app || !app->catalogueError.empty()) {
        stop(MatchExit::Failed, "the car catalogue cannot be loaded: " + (app ? app->catalogueError : ""));
        co_return;
    }
    MultiplayerConnection& connection = MultiplayerConnection::instance();
    DataController& profile = DataController::instance();

    // The sync makes the account on a first run and brings the rooms.
    settings_.SyncWithWeb([this](bool ok) { synced_ = ok; });
    co_await WaitUntil{[this] { return synced_.has_value(); }};
    if (!*synced_ || profile.user_id() <= 0) {
        stop(MatchExit::ServerUnreachable,
             "cannot sync with the game server at " + GameServerAddress::baseUrl() + " (see the log)");
        co_return;
    }
    std::optional<MultiPlayerGameType> room;
    for (const MultiPlayerGameType& r : settings_.gameTypes)
        if (r.RoomID == options.roomId && playable(r)) room = r;
    if (!room) {
        stop(MatchExit::UnknownRoom, "the server has no room " + std::to_string(options.roomId) +
                                         " (rooms: " + roomList(settings_.gameTypes) + ")");
        co_return;
    }
    const std::string model = options.car.empty() ? profile.lastSelectedCarModel() : options.car;
    const CarData* car = ApplicationController::getCarWithModel(model);
    if (!car || !car->isPurchased()) {
        stop(MatchExit::BadChoice, "the car '" + model + "' is not in the player's garage");
        co_return;
    }
    connection.CarData = MultiplayerConnection::carDataOf(*car);
    connection.SelectedRoomType = *room;
    RaceData::setSelectedCar(model);
    RaceData::setGameType(GameType::MULTIPLAYER);
    RaceData::setSelectedLevel(room->Level);
    RaceScene::registerAllLevels();

    const int bet = room->Bet;
    if (profile.coins() < bet) {
        stop(MatchExit::NotEnoughCoins, "the room's bet of " + std::to_string(bet) +
                                            " coins is more than the " + std::to_string(profile.coins()) +
                                            " the player has");
        co_return;
    }
    const int coinsBeforeBet = profile.coins();
    found_.reset();
    connection.FindRandomOpponent();
    co_await WaitUntil{[this] { return found_.has_value(); }};
    if (!*found_) {
        const bool silent = connection.lastFailure.rfind("status ", 0) != 0;
        stop(silent ? MatchExit::ServerUnreachable : MatchExit::Refused,
             "no game found in room " + std::to_string(room->RoomID) + ": " + connection.lastFailure);
        co_return;
    }
    // The race must be able to start before anything is paid for it.
    const std::string levelError = BundleCache::ensureLoaded(room->Level);
    if (!levelError.empty() || !SceneManager::hasScene(room->Level)) {
        connection.GiveBackGame();
        stop(MatchExit::Failed, "the level '" + room->Level + "' of room " + std::to_string(room->RoomID) +
                                    " cannot be loaded (" +
                                    (levelError.empty() ? "no such scene" : levelError) + ")");
        co_return;
    }
    // From here on the match is committed: the bet is taken once for this game id.
    const int32_t gameId = connection.gameData->GameID;
    if (!profile.isMultiplayerBetTaken(gameId) && !profile.takeMultiplayerBet(gameId, bet)) {
        connection.GiveBackGame();
        stop(MatchExit::NotEnoughCoins, "the bet of " + std::to_string(bet) + " coins cannot be taken");
        co_return;
    }
    if (!connection.prepareRace()) {
        stop(MatchExit::Failed, "the found game cannot be raced");
        co_return;
    }
    SceneManager::loadScene(RaceData::selectedLevel());
    co_await raceGame(report, coinsBeforeBet);
    if (done) co_return;

    if (options.rematch) {
        // The results' rematch button, as soon as the opponent's finish has been replayed: a player may
        // ask while the last 10 s after the finish run.
        MultiplayerRaceController* race = MultiplayerRaceController::instance();
        const int32_t previous = connection.gameData ? connection.gameData->GameID : 0;
        const int coinsBeforeRematch = profile.coins();
        const bool opponentHome = GameController::multiplayerOpponentFinishTime > 0;
        if (race && opponentHome) {
            race->restartButtonClicked();
            co_await NextFrame{};
            co_await WaitUntil{[&connection] { return !connection.isRematchPending(); }};
        }
        const bool accepted = connection.gameData && connection.gameData->GameID != previous;
        if (!accepted) {
            const std::string why = !opponentHome ? "the opponent never reached the target"
                                    : !connection.lastFailure.empty()
                                        ? connection.lastFailure
                                        : "asked too late after the finish or without the coins";
            report["rematch"] = {{"error", why}};
            stop(MatchExit::Refused, "rematch refused: " + why);
            co_return;
        }
        // The race has taken the rematch's bet and loads the level again with the new game.
        co_await raceGame(report["rematch"], coinsBeforeRematch);
        if (done) co_return;
    }
    finish();
}

Routine CommandLineMatch::raceGame(nlohmann::json& into, int coinsBeforeBet) {
    MultiplayerConnection& connection = MultiplayerConnection::instance();
    DataController& profile = DataController::instance();
    // The scene of this game is asked for already (by the match, or by the race's rematch); it loads at
    // the start of the next frame, after the seed is set.
    const GameData game = *connection.gameData;
    RaceScene::setSeed(game.Seed);
    raceReport_.reset();
    upload_.reset();
    uploadGameId_ = game.GameID;
    Log::info("match: game " + std::to_string(game.GameID) + " against " + game.Opponent.Name);
    co_await WaitUntil{[this] { return raceReport_.has_value(); }};

    MultiplayerRaceController* race = MultiplayerRaceController::instance();
    const bool finished = race && race->outcome.finished;
    // A race cut short (--seconds) is a forfeit, recorded as the race's leaving would.
    if (!finished && MultiplayerSession::upload) MultiplayerSession::upload->SaveGame({}, {}, false, false);
    into = *raceReport_;
    into["userId"] = profile.user_id();
    into["room"] = options.roomId;
    into["gameId"] = game.GameID;
    into["opponentId"] = game.Opponent.UserID;
    into["opponentName"] = game.Opponent.Name;
    into["bet"] = MultiplayerSession::game ? MultiplayerSession::game->Bet : 0;
    into["betTaken"] = profile.isMultiplayerBetTaken(game.GameID);
    into["potPaid"] = profile.isMultiplayerPotPaid(game.GameID);
    into["runRecorded"] = race && race->outcome.runRecorded;

    co_await WaitUntil{[this] { return upload_.has_value(); }};
    into["coinsMoved"] = profile.coins() - coinsBeforeBet;
    into["uploaded"] = upload_->accepted;
    into["serverWon"] = upload_->won ? nlohmann::json(*upload_->won) : nlohmann::json(nullptr);
    into["pendingUploads"] = connection.pendingUploads();
    if (upload_->willRetry) {
        stop(MatchExit::ServerUnreachable, "the server did not take the run of game " +
                                               std::to_string(game.GameID) + " (" + upload_->why +
                                               "); it stays queued and is sent at the next start");
        co_return;
    }
    if (!upload_->accepted) {
        stop(MatchExit::Refused, "the server refused the run of game " + std::to_string(game.GameID) + " (" +
                                     upload_->why + "; the server's log says why)");
        co_return;
    }
}

}  // namespace ks
