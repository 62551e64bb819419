/*
 * Runs a multiplayer race from scene setup to rematch: the local car is recorded while the
 * opponent's recorded run is replayed beside it as a ghost. Setup in prepare() reads the session's
 * game, and the handlers added in onEnable() append samples and events to buffers held by
 * GameController. Each update checks the ghost, then the finish, then applies at most one opponent
 * event. At the finish the last sample and finish event must be appended before payAndUpload()
 * serializes the buffers and stops recording. Recorded times and replay share one race clock,
 * GameController::multiplayerGameTime().
 */
#include "multiplayer/multiplayer_race_controller.h"

#include <algorithm>
#include <cmath>

#include "data/app_state.h"
#include "data/data_controller.h"
#include "menus/init.h"
#include "menus/loading_controller.h"
#include "menus/popup_controller.h"
#include "multiplayer/multi_player_traffic_controller.h"
#include "multiplayer/multiplayer_ui_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh_builder.h"
#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/in_game_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/race_random.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_contacts.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

// The bet of the rematch just accepted: a server game takes it once per game id (the client has made the
// new game the session's game by now); a local race has no id.
void takeRematchBet(int bet) {
    // With no session game the id falls back to 0, which takes the same plain coin path as a local
    // race.
    const int32_t gameId = MultiplayerSession::game ? MultiplayerSession::game->GameID : 0;
    if (gameId > 0)
        DataController::instance().takeMultiplayerBet(gameId, bet);
    else
        DataController::instance().removeCoins(bet, CoinTransactionType::MULTIPLAYERBET);
}
const char* const recoverCall = "opponentMakeInvulnerable";
// Bounds of the random wait between both finishes being known and the rematch offer being
// considered.
constexpr float rematchOfferMinWait = 2, rematchOfferMaxWait = 4;  // game seconds

bool isMultiplayer() { return RaceData::gameType() == GameType::MULTIPLAYER; }
// Recording is switched off for good once a replayed crash alters the local traffic, and again
// when the run is handed to the upload, so the record functions append nothing after that.
bool recording() { return isMultiplayer() && GameController::isRecording; }

// Creates a default game when the session holds none (1 km, no bet, no opponent car), so callers
// can always write through the reference. After an accepted rematch the same call can return a
// different game, so values needed later are copied out first.
MultiplayerGame& currentGame() {
    if (!MultiplayerSession::game) MultiplayerSession::game.emplace();
    return *MultiplayerSession::game;
}

// Events stay in the order they happened. Replay depends on this, because an event that is not yet
// due holds back those behind it.
void appendEvent(std::shared_ptr<IngameData> event) {
    GameController::multiplayerDataEvents.push_back(std::move(event));
}

void loadRace() {
    LoadingController::display();
    SceneManager::loadScene(RaceData::selectedLevel());
}
// A chequered strip across the road at the target, just above the road so it never flickers into it.
void buildFinishLine(float z) {
    // Fourteen squares over a width of 14 make each one 1 wide, and two rows over a depth of 2
    // make each one 1 deep.
    constexpr int squares = 14;
    constexpr float width = 14, depth = 2;
    MeshBuilder b;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < squares; ++i) {
            // Adding the row number shifts the second row by one square, so squares that share an
            // edge differ in colour.
            const bool white = (i + row) % 2 == 0;
            const Color c = white ? Color{0.95f, 0.95f, 0.95f, 1} : Color{0.08f, 0.08f, 0.1f, 1};
            // The half steps give the middle of each square: x runs from -6.5 to 6.5, and z is 0.5
            // for the first row and 1.5 for the second. The strip therefore begins at the target
            // and lies beyond it.
            b.plane({-width / 2 + (i + 0.5f) * width / squares, 0, (row + 0.5f) * depth / 2},
                    {width / squares, depth / 2}, c);
        }
    GameObject& line = GameObject::create("FinishLine");
    line.transform().setPosition({0, 0.02f, z});
    auto& r = line.addComponent<MeshRenderer>();
    r.mesh = b.build();
    r.material = std::make_shared<Material>("unlit");
}
}  // namespace

MultiplayerRaceController* MultiplayerRaceController::instance() {
    return cachedInstance<MultiplayerRaceController>(instance_);
}

// ---- scene start
// -------------------------------------------------------------------------------------------

MultiPlayerTrafficController* MultiplayerRaceController::prepare(GameController& /*race*/) {
    // The resets come first because the same session game can be raced again. Without rewinding
    // the run, the ghost and its events would carry on from where the last race stopped reading.
    MultiplayerGame& game = currentGame();
    game.SelfFinished = false;
    game.opponentRun.ResetIndexes();
    CarController::multiplayerSelfFinished = false;
    GameController::nextIngameData.reset();
    GameController::opponentScore = 0;
    GameController::opponentScoreMultiplier = 1;

    // The ghost is created before this controller, so that it has moved for the frame before the finish
    // check compares the two cars.
    CarController* ghostCar = nullptr;
    // Without an opponent car the pointer stays null, which the rest of the class takes as racing
    // alone.
    if (game.OpponentCarData) {
        const MultiPlayerCarData& d = *game.OpponentCarData;
        ghostCar = CarController::InstantiateOpponent(d.CarModel, d.ColorID, d.DecalID, d.TireID, "");
    }
    GameObject& go = GameObject::create("MultiplayerRace");
    auto& self = go.addComponent<MultiplayerRaceController>();
    instance_ = Ref<MultiplayerRaceController>(&self);
    self.opponent = ghostCar;
    // The game's own seed is used because recorded crashes name a traffic car by its index, so
    // replaying them relies on this traffic matching what the opponent drove through.
    self.traffic = MultiPlayerTrafficController::create(game.Seed);
    go.addComponent<MultiplayerUIController>();

    // The target is in kilometres and positions are in metres, so a target of 2 puts the strip at
    // z 2000. A target of 0 gets no strip, and checkTargetFinish() then never ends the race.
    if (game.TargetDistance > 0) buildFinishLine(game.TargetDistance * 1000);

    // The two cars start mirrored about the middle of the road: player 1 takes playerStartX, and
    // the ghost takes the same value with the opposite sign.
    const float playerX = game.IsPlayer1 ? playerStartX : -playerStartX;
    if (CarController* car = GameController::carController.get())
        car->transform().setPosition({playerX, 0, 0});
    if (CarController* ghost = self.opponent) {
        ghost->transform().setPosition({-playerX, 0, 0});
        self.ghostLook = std::make_shared<GhostLook>();
        self.ghostLook->apply(ghost->gameObject());
        // The controller keeps the driver as well as handing it to the car, since
        // checkOpponentOnSample() reads the driver's current samples.
        self.ghostDriver = std::make_shared<GhostReplayDriver>(game.opponentRun, self.ghostLook);
        ghost->ghostDriver = self.ghostDriver;
        GameController::opponentController = Ref<CarController>(ghost);
    } else {
        // The reference is static, so one left by an earlier race has to be cleared when racing
        // alone.
        GameController::opponentController.reset();
    }
    return self.traffic;
}

void MultiplayerRaceController::onEnable() {
    // The hook is static and looks the controller up on each call instead of capturing it, so a
    // call that comes when there is no controller does nothing.
    CarController::recorder = [](CarController& car) {
        if (MultiplayerRaceController* m = instance()) m->takeSample(car);
    };
    subscriptions_.push_back(CarContacts::contactRecorded.subscribe(
        [](CollisionType type, AIController& ai, bool crash) { recordCrash(type, ai, crash); }));
    // The connection may have been lost before this controller could hear of it, for example while
    // loading. If the warning is already running, the call changes nothing.
    subscriptions_.push_back(RaceEvents::countdownFinished.subscribe([this] {
        if (!MultiplayerSession::isConnected) displayConnectionLostAndEndGame();
    }));
    // A near pass has raised the multiplier when it is announced; its fall back to 1 is not recorded, the
    // replaying side repeats that rule by itself.
    subscriptions_.push_back(RaceEvents::nearPass.subscribe([](int, int) { recordMultiplierChange(); }));
    subscriptions_.push_back(RaceEvents::nitroStarted.subscribe([] { recordNitroChanged(true); }));
    subscriptions_.push_back(RaceEvents::nitroEnded.subscribe([] { recordNitroChanged(false); }));
}

// The countdown handler captures this controller, so its subscription must not outlast it, and the
// static recorder must not stay set after the race.
void MultiplayerRaceController::onDisable() {
    CarController::recorder = nullptr;
    subscriptions_.clear();
}

// ---- recording
// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> MultiplayerRaceController::recordedPositions() {
    return serializePositions(GameController::multiplayerDataCar);
}

std::vector<uint8_t> MultiplayerRaceController::recordedEvents() {
    return serializeEvents(GameController::multiplayerDataEvents);
}

void MultiplayerRaceController::takeSample(CarController& car) {
    if (!recording()) return;
    // More than 0.1 s of game time since the last sample: slow motion slows the samples down with it.
    if (!(car.lastPositionSend < Time::time() - sampleInterval)) return;
    // The interval is measured in game time, while the sample itself carries the race clock, which
    // can jump ahead after the app returns from the background.
    car.lastPositionSend = Time::time();
    const Vec3 p = car.transform().position();
    auto& out = GameController::multiplayerDataCar;
    // A sample is five floats in a fixed order: race clock, x, z, rotation about x, score.
    // takeFinishSample() must append the same layout, since the buffer has no markers between
    // samples.
    out.push_back(GameController::multiplayerGameTime());
    out.push_back(p.x);
    out.push_back(p.z);
    out.push_back(eulerAngles(car.transform().rotation()).x);
    out.push_back(GameController::selfScore);
}

void MultiplayerRaceController::takeFinishSample(CarController& car) {
    if (!recording()) return;
    auto& out = GameController::multiplayerDataCar;
    const float clock = GameController::multiplayerGameTime();
    // The time of the last sample sits five floats from the end: with 15 floats held, it is at
    // index 10. A second sample with the same time would break the rising order that the reader of
    // the stream requires.
    if (out.size() >= 5 && !(clock > out[out.size() - 5])) return;  // this frame's sample is taken already
    const Vec3 p = car.transform().position();
    out.insert(out.end(),
               {clock, p.x, p.z, eulerAngles(car.transform().rotation()).x, GameController::selfScore});
}

void MultiplayerRaceController::recordCrash(CollisionType collisionType, const AIController& ai,
                                            bool carCrashed) {
    if (!recording()) return;
    // The race clock is stored so that the other side can apply the crash at the same point of its
    // own race.
    appendEvent(std::make_shared<IngameDataCrash>(GameController::multiplayerGameTime(), ai.multiplayerIndex,
                                                  collisionType, carCrashed));
}

void MultiplayerRaceController::recordMultiplierChange() {
    if (!recording()) return;
    appendEvent(std::make_shared<IngameDataMultiplierChanged>(GameController::multiplayerGameTime(),
                                                              GameController::selfScoreMultiplier));
}

void MultiplayerRaceController::recordTargetFinished() {
    // The finish time is set even when recording is off, because the best time and the rematch gap
    // are worked out from it.
    GameController::multiplayerSelfFinishTime = GameController::multiplayerGameTime();
    if (!recording()) return;
    appendEvent(std::make_shared<IngameDataFinished>(GameController::multiplayerGameTime()));
}

void MultiplayerRaceController::recordNitroChanged(bool isOn) {
    if (!recording()) return;
    appendEvent(std::make_shared<IngameDataNitroChanged>(GameController::multiplayerGameTime(), isOn));
}

// ---- per frame: finish and replay
// --------------------------------------------------------------------------

void MultiplayerRaceController::update() {
    // The order matters when both runs finish in one frame: the local finish is handled first, so
    // an opponent finish event applied right after it finds outcome.finished set and is announced
    // as coming after the player.
    if (!isMultiplayer()) return;
    checkOpponentOnSample();
    checkTargetFinish();
    replayEvents();
}

void MultiplayerRaceController::checkOpponentOnSample() {
    // Before two samples are held the ghost waits where the race placed it.
    if (!opponent || !ghostDriver || !ghostDriver->replay.previousCarPositionData) return;
    const CarPositionData& next = *ghostDriver->replay.nextCarPositionData;
    // The exact comparison is deliberate. Only in a frame whose clock equals the sample's time
    // must the ghost stand exactly on the sample; between samples its position shows nothing. A
    // crashed ghost is not compared.
    if (next.Time != GameController::multiplayerGameTime() || opponent->carStatus == CarStatus::CRASHED)
        return;
    const Vec3 p = opponent->transform().position();
    ++opponentSamplesChecked;
    // The counters only observe how well the ghost follows its run; a miss does not move it or
    // affect the result.
    if (p.x != next.PosX || p.z != next.PosZ) ++opponentSamplesMissed;
}

bool MultiplayerRaceController::opponentPastTarget() const {
    // Racing alone, nobody can be ahead, so reaching the target is a win.
    if (!opponent) return false;
    const float z = opponent->transform().position().z;
    // A position that is not a number never decides the race.
    return std::isfinite(z) && z > currentGame().TargetDistance * 1000;
}

void MultiplayerRaceController::checkTargetFinish() {
    const GameStatus status = GameController::gameStatus;
    if (status != GameStatus::INGAME && status != GameStatus::STARTING) return;
    CarController* car = GameController::carController.get();
    MultiplayerGame& game = currentGame();
    // Written as a negated comparison so that a target that is not a number is turned away along
    // with zero and negative ones.
    if (!car || !(game.TargetDistance > 0)) return;
    if (!(car->transform().position().z > game.TargetDistance * 1000)) return;

    // The run ends with the car past the line at the moment it crossed, so its ghost crosses it too.
    takeFinishSample(*car);
    // This also sets multiplayerSelfFinishTime, which the log line, the best time and the rematch
    // offer read later.
    recordTargetFinished();
    game.SelfFinished = true;
    CarController::multiplayerSelfFinished = true;
    if (GameController* race = GameController::instance()) {
        if (InGameController* hud = InGameController::instance()) hud->hideUI();
        if (race->cameraController) race->cameraController->displayFlagAnimation();
    }
    GameController::multiplayerRealFinishTime = Time::realtimeSinceStartup();
    // The winner is decided by where the ghost is now, not by its finish event. With a 1 km
    // target, a ghost at z 1001 makes this a loss even if the player reached 1003 in the same
    // frame.
    const bool didWin = !opponentPastTarget();
    RaceEvents::engineDied.raise();
    // This status also keeps the finish from being handled again next frame, and makes the pause
    // and connection handling leave the result alone.
    GameController::gameStatus = GameStatus::GAMEOVER;
    GameController::prepareFinalValues();
    Log::info(std::string("Multiplayer race finished: ") + (didWin ? "won" : "lost") + " in " +
              std::to_string(GameController::multiplayerSelfFinishTime) + " s");
    payAndUpload(didWin);
    // Raised after payAndUpload(), so listeners find the outcome already filled in.
    finished.raise(didWin);
    // If the opponent's finish has not been replayed yet, the FINISH case in applyEvent() makes
    // the offer instead.
    if (GameController::multiplayerOpponentFinishTime > 0) offerRematchLater();
}

void MultiplayerRaceController::replayEvents() {
    MultiplayerData& run = currentGame().opponentRun;
    auto& pending = GameController::nextIngameData;
    // The event waits in the static slot until the clock reaches its time. Two events recorded at
    // 5.00 are applied in two successive frames, such as 5.01 and 5.03.
    if (!pending && run.HasIngameDataLeft()) pending = run.GetNextIngameData();
    if (pending && pending->Time <= GameController::multiplayerGameTime()) {
        const auto event = std::move(pending);
        // The slot is emptied before the event is applied, so listeners called from applyEvent()
        // do not see it as still pending.
        pending.reset();
        applyEvent(*event);
    }
}

void MultiplayerRaceController::applyEvent(const IngameData& event) {
    const float clock = GameController::multiplayerGameTime();
    switch (event.DataType) {
        case IngameData::CRASH: {
            const auto& crash = static_cast<const IngameDataCrash&>(event);
            // The index comes from the opponent's data, so it is used on the traffic list only
            // after being checked against the size of that list.
            const auto index =
                traffic ? OpponentReplay::struckCar(crash, traffic->aiControllers.size()) : std::nullopt;
            if (!index || !opponent) return;  // a car this game's traffic does not have
            AIController& hit = *traffic->aiControllers[*index];
            // The ghost's own state decides: a small hit on the local copy of that traffic car must not hide
            // the opponent's later real crash into it.
            if (crash.CarCrashed && opponent->carStatus != CarStatus::CRASHED) {
                // Only a real crash of a ghost that is not already crashed starts the recovery, so
                // a second hit while it is down neither restarts the delay nor plays the particles
                // again.
                opponent->carStatus = CarStatus::CRASHED;
                // The recovery runs after a delay, so it holds a reference that can be tested in
                // case the ghost is gone by then.
                Ref<CarController> ghost(opponent);
                invoke(recoverCall, crashRecoverDelay, [ghost] {
                    if (CarController* c = ghost.get()) {
                        CarContacts::makeInvulnerable(*c);
                        c->setBrakeLights(false);
                    }
                });
                Vec3 at = opponent->transform().position();
                // The particles go to the side that was hit. For a ghost at x 2 with a half width
                // of 1, a RIGHT hit shows at x 3 and a LEFT hit at x 1; the other types show at
                // its front.
                if (crash.CollisionType == CollisionType::RIGHT)
                    at.x += opponent->halfWidth;
                else if (crash.CollisionType == CollisionType::LEFT)
                    at.x -= opponent->halfWidth;
                else
                    at.z += opponent->halfLength;
                if (GameController* race = GameController::instance())
                    race->playCrashParticleAtPos(at, false);
            }
            // The local copy of the traffic car may have drifted from where the opponent met it.
            // If it is too far from the ghost it is left driving, and recording goes on.
            const float apart = std::fabs(hit.transform().position().z - opponent->transform().position().z);
            if (apart < nearTrafficDistance) {
                // The local traffic now differs from what the opponent met: this run is no ghost for others.
                GameController::isRecording = false;
                // A car struck from behind is given the ghost's speed before it is marked as
                // crashed.
                if (crash.CollisionType == CollisionType::BACK) hit.speed = opponent->currentSpeed;
                hit.setCrashed(true);
                hit.isColliderEnabled = false;
                hit.switchStops(true);
            }
            return;
        }
        case IngameData::MULTIPLIER:
            // The value comes from the opponent's run, so a recorded 0 or negative multiplier is
            // raised to 1.
            GameController::opponentScoreMultiplier =
                std::max(1, static_cast<const IngameDataMultiplierChanged&>(event).Multiplier);
            // Restarts the time from which the multiplier's fall back to 1 is counted, as that
            // fall is not in the event stream.
            GameController::lastOpponentNearPassTime = Time::time();
            return;
        case IngameData::FINISH:
            if (GameController::multiplayerOpponentFinishTime > 0) return;  // a run finishes once
            // This is the local clock when the event is applied, not the recorded time: a finish
            // recorded at 60.00 and reached in a frame at 60.02 is kept as 60.02.
            GameController::multiplayerOpponentFinishTime = clock;
            if (outcome.finished) {
                opponentFinishedAfterPlayer.raise();
                offerRematchLater();
            }
            return;
        case IngameData::NITRO:
            if (!opponent) return;
            if (static_cast<const IngameDataNitroChanged&>(event).isOn)
                opponent->turnExhaustOn();
            else
                opponent->turnExhaustOff();
            return;
        default:
            return;
    }
}

bool MultiplayerRaceController::isSettled() const {
    if (!outcome.finished) return false;
    if (!opponent || GameController::multiplayerOpponentFinishTime > 0) return true;
    // A run may end without a finish event. Once the stream is used up and nothing is pending, no
    // later event can change the result.
    return !currentGame().opponentRun.HasIngameDataLeft() && !GameController::nextIngameData;
}

// ---- ending and payout
// -------------------------------------------------------------------------------------

void MultiplayerRaceController::payAndUpload(bool didWin) {
    MultiplayerGame& game = currentGame();
    outcome.finished = true;
    outcome.won = didWin;
    // A negative bet counts as 0. A bet of 50 gives a pot of 100, the stakes of both sides.
    outcome.pot = 2 * std::max(0, game.Bet);
    DataController& data = DataController::instance();
    // A local race takes no bet: nothing is paid and it counts for no wins.
    if (didWin && outcome.pot > 0) {
        // A server game pays its pot once per game id, whatever retries, reloads or restarts follow.
        bool paid = true;
        if (game.GameID > 0)
            paid = data.payMultiplayerPot(game.GameID, outcome.pot);
        else
            data.addCoins(outcome.pot, CoinTransactionType::MULTIPLAYERWIN);
        // The win is counted only along with the payment, so a server game whose pot was already
        // paid does not raise the number of wins again.
        if (paid) data.setWins(data.wins() + 1);
    }
    const float km = game.TargetDistance;
    // Best times are kept for whole kilometres only: a target of 2 is stored under 2, while 1.5
    // and 0.5 are not stored.
    if (km >= 1 && std::floor(km) == km)
        outcome.newBest =
            data.setHighScoreForDistance(static_cast<int>(km), GameController::multiplayerSelfFinishTime);
    // The run goes to the upload now, at the finish, so leaving the race at once loses nothing.
    std::vector<uint8_t> positions, events;
    // A run whose recording was stopped earlier leaves both streams empty, yet the result itself
    // is still sent.
    if (GameController::isRecording) {
        positions = recordedPositions();
        events = recordedEvents();
        GameController::isRecording = false;
    }
    outcome.runRecorded = !positions.empty();
    if (MultiplayerSession::upload) MultiplayerSession::upload->SaveGame(positions, events, didWin, true);
    outcome.uploaded = true;
}

// ---- background and connection
// -----------------------------------------------------------------------------

void MultiplayerRaceController::onApplicationPause(bool paused) {
    if (!isMultiplayer() || GameController::gameStatus == GameStatus::GAMEOVER) return;
    const float now = Time::realtimeSinceStartup();
    if (paused) {
        GameController::timePaused = now;
        return;
    }
    // A resume with no noted pause is ignored; 0 stands for no pause in progress.
    if (!(GameController::timePaused > 0)) return;
    // Moving the start time back by this amount moves the race clock forward by it: with a start
    // at 100 and 8 s away, the start becomes 92 and the clock reads 8 s more.
    const float away = now - GameController::timePaused;
    GameController::timePaused = 0;
    if (away > backgroundLimit) {
        endMultiplayerGameWithDisconnect();
        return;
    }
    // The other player's run went on meanwhile: the race clock catches up by the time away.
    GameController::multiplayerGameStartTime -= away;
}

void MultiplayerRaceController::connectivityChanged(bool nowConnected) {
    // Stored even if no warning follows, since the check at the end of the countdown reads it.
    MultiplayerSession::isConnected = nowConnected;
    if (nowConnected)
        hideConnectionLost();
    else
        displayConnectionLostAndEndGame();
}

void MultiplayerRaceController::displayConnectionLostAndEndGame() {
    // After the finish the result stands: a lost connection must not freeze the result screen.
    if (GameController::gameStatus == GameStatus::GAMEOVER) return;
    // Repeated reports of a lost connection must not start the warning time over.
    if (connectionLostRoutine_.isRunning()) return;
    connectionLostRoutine_ = startRoutine(connectionLostRoutine());
}

Routine MultiplayerRaceController::connectionLostRoutine() {
    connectionLostShown = true;
    co_await WaitForSeconds{connectionLostWarning};
    connectionLostShown = false;
    // The player may have finished while the warning was up, and then the result is kept.
    if (GameController::gameStatus != GameStatus::GAMEOVER) endMultiplayerGameWithDisconnect();
}

void MultiplayerRaceController::hideConnectionLost() {
    if (!connectionLostRoutine_.isRunning()) return;
    stopRoutine(connectionLostRoutine_);
    connectionLostRoutine_ = RoutineHandle{};
    // A stopped routine never reaches the line that clears this flag, so it is cleared here.
    connectionLostShown = false;
}

void MultiplayerRaceController::endMultiplayerGameWithDisconnect() {
    GameController::gameStatus = GameStatus::GAMEOVER;
    // Freezes the race behind the popup while the player reads it.
    Time::setTimeScale(0);
    Log::info("Multiplayer race ended: connection lost");
    PopupController::display("connectionlost", "youaredisconnected");
    PopupController::addButton(
        "ok",
        [] {
            if (GameController* race = GameController::instance()) race->homeButtonClicked();
        },
        PopupButtonColor::YELLOW);
}

// ---- buttons and rematches
// ---------------------------------------------------------------------------------

void MultiplayerRaceController::leaving() {
    // An abandoned race counts as lost, with nothing recorded.
    if (GameController::gameStatus != GameStatus::GAMEOVER && MultiplayerSession::upload)
        MultiplayerSession::upload->SaveGame({}, {}, false, false);
}

void MultiplayerRaceController::restartButtonClicked() {
    if (GameController::multiplayerOpponentFinishTime > 0) {
        requestMultiplayerRematch();
        return;
    }
    PopupController::display("error", "pleasewaitopponent");
    PopupController::addButton("ok", nullptr, PopupButtonColor::YELLOW);
}

void MultiplayerRaceController::requestMultiplayerRematch() {
    // Copied now because the session's game may already be the new one when the answer arrives,
    // and the bet to take is the one checked here.
    const int bet = currentGame().Bet;
    if (DataController::instance().coins() < bet) {
        PopupController::display("error", "notenoughcoinsforroom");
        PopupController::addButton("no", nullptr, PopupButtonColor::GRAY);
        PopupController::addButton(
            "yes",
            [] {
                LoadingController::display();
                SceneManager::loadScene("mainmenu");
            },
            PopupButtonColor::YELLOW);
        return;
    }
    // Measured in real time, so the window keeps running out even while game time is slowed or
    // stopped.
    const bool recent =
        GameController::multiplayerRealFinishTime > Time::realtimeSinceStartup() - rematchWindow;
    auto refused = [] {
        PopupController::display("error", "opponentrejected");
        PopupController::addButton("ok", nullptr, PopupButtonColor::YELLOW);
    };
    if (!recent || !MultiplayerSession::rematches) {
        // Without a matchmaking client to ask, the opponent cannot accept.
        refused();
        return;
    }
    waitingForRematch_ = true;
    // The answer can come after the scene is gone, so the callback holds a reference it can test
    // instead of a bare pointer.
    Ref<MultiplayerRaceController> self(this);
    MultiplayerSession::rematches->RematchOpponent([self, bet, refused](bool accepted) {
        MultiplayerRaceController* m = self.get();
        if (!m || !m->waitingForRematch_) return;  // cancelled meanwhile
        m->waitingForRematch_ = false;
        if (!accepted) {
            refused();
            return;
        }
        // The bet is taken only after the opponent accepts and before the new race loads, so a
        // refused or cancelled request costs nothing.
        takeRematchBet(bet);
        loadRace();
    });
}

// The request itself is not withdrawn; its answer finds the flag down and is dropped.
void MultiplayerRaceController::rematchCancelButtonClicked() { waitingForRematch_ = false; }

void MultiplayerRaceController::offerRematchLater() {
    if (opponentRematchRoutine_.isRunning()) return;
    opponentRematchRoutine_ = startRoutine(opponentRematchOffer());
}

Routine MultiplayerRaceController::opponentRematchOffer() {
    co_await WaitForSeconds{RaceRandom::presentation.range(rematchOfferMinWait, rematchOfferMaxWait)};
    // The player has asked for a rematch during the wait, so a second offer would only get in the
    // way.
    if (waitingForRematch_) co_return;
    const SyncedData& settings = Init::syncedData();
    // Finishes at 61.5 and 60 give a gap of 1.5, whichever side was faster. The offer appears only
    // if this is below rematchMaxDiff.
    const float gap =
        std::fabs(GameController::multiplayerSelfFinishTime - GameController::multiplayerOpponentFinishTime);
    if (!(GameController::multiplayerOpponentFinishTime > 0) || !(gap < settings.rematchMaxDiff) ||
        !(RaceRandom::presentation.range(0.0f, 100.0f) < settings.rematchPercent))
        co_return;
    const Localization& l10n = Localization::instance();
    std::string offer = l10n.translate("rematchoffer");
    // Replaces the first %1 with the opponent's name; a translation without the marker is shown as
    // it stands.
    if (auto at = offer.find("%1"); at != std::string::npos) offer.replace(at, 2, currentGame().OpponentName);
    PopupController::display(l10n.translate("rematch"), offer);
    PopupController::addButton("no", nullptr, PopupButtonColor::GRAY);
    PopupController::addButton(
        "yes",
        [] {
            // Read when the button is pressed; the handler captures nothing, so it does not depend
            // on this controller still existing.
            const int bet = currentGame().Bet;
            if (DataController::instance().coins() < bet) {
                PopupController::display("error", "notenoughcoinsforroom");
                PopupController::addButton("ok", nullptr, PopupButtonColor::YELLOW);
                return;
            }
            // The loading display is up while the answer is awaited, so a refusal has to take it
            // down before showing the error.
            auto failed = [] {
                LoadingController::hide();
                PopupController::display("error", "unknownerror");
                PopupController::addButton("ok", nullptr, PopupButtonColor::YELLOW);
            };
            if (!MultiplayerSession::rematches) {
                failed();
                return;
            }
            LoadingController::display();
            // The bet and the failure handler are captured by value, because the answer may arrive
            // after the button handler has returned.
            MultiplayerSession::rematches->RematchOpponent([bet, failed](bool accepted) {
                if (!accepted) {
                    failed();
                    return;
                }
                takeRematchBet(bet);
                loadRace();
            });
        },
        PopupButtonColor::YELLOW);
}

}  // namespace ks
