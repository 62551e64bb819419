/*
 * Follows each race from its first frame to its game over, counts what happens on the way and
 * turns the result into one JSON object. update() drives it: it notices a new GameController,
 * clears the counters through beginRace(), adds up frames and racing time, and calls endRace()
 * once the results or the multiplayer outcome are in. Crashes arrive separately, through a
 * subscription held from onEnable() to onDisable(). The written flag closes a race: once it is
 * set, of the counters only frames still moves, until a new scene or a restart calls beginRace().
 */
#include "race/race_report.h"

#include <cstdio>

#include "data/data_controller.h"
#include "multiplayer/multi_player_traffic_controller.h"
#include "multiplayer/multiplayer_race_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "race/game_controller.h"
#include "race/game_over_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/race_scene.h"
#include "vehicles/car_contacts.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

const char* gameTypeName(GameType t) {
    switch (t) {
        case GameType::ENDLESS:
            return "ENDLESS";
        case GameType::TIME_ATTACK:
            return "TIME_ATTACK";
        case GameType::FREE_RIDE:
            return "FREE_RIDE";
        case GameType::MULTIPLAYER:
            return "MULTIPLAYER";
    }
    // A value that none of the cases names reports as ENDLESS; without this the function would end
    // without returning anything.
    return "ENDLESS";
}

const char* laneTypeName(LaneType t) { return t == LaneType::FOURLANES ? "FOURLANES" : "TWOLANES"; }

}  // namespace

RaceReport* RaceReport::instance() { return instance_.get(); }

RaceReport& RaceReport::install(const RaceReportOptions& options) {
    RaceReport* report = instance_.get();
    if (!report) {
        GameObject& object = GameObject::create("RaceReport");
        // Without this the next scene load would destroy the object, and its options and
        // subscriptions with it.
        GameObject::dontDestroyOnLoad(object);
        report = &object.addComponent<RaceReport>();
        instance_ = Ref<RaceReport>(report);
    }
    report->options = options;
    return *report;
}

void RaceReport::onEnable() {
    // Contacts after the report is written don't count, so the counters keep matching it. The
    // distance is stored once: crashes at 1.2 km and 3.4 km leave crashes at 2 and
    // firstCrashDistance at 1.2.
    crashWatch_ = CarContacts::contactRecorded.subscribe([this](CollisionType, AIController&, bool crash) {
        if (!crash || written) return;
        ++crashes;
        if (!firstCrashDistance)
            if (CarController* car = GameController::carController.get())
                firstCrashDistance = car->getDistance();
    });
    // A restarted race is a new race with its own report.
    restartWatch_ = RaceEvents::gameRestarted.subscribe([this] { beginRace(); });
}

void RaceReport::onDisable() {
    // Assigning an empty Subscription drops the old token and with it the callback, which captures
    // this.
    crashWatch_ = Subscription{};
    restartWatch_ = Subscription{};
}

void RaceReport::beginRace() {
    overSince_.reset();
    frames = 0;
    gameTimeSeconds = 0;
    crashes = 0;
    firstCrashDistance.reset();
    written = false;
    // Coins and tickets are running totals, so build() reports differences from these values: 500
    // coins here and 620 at the end give 120.
    coinsAtStart = DataController::instance().coins();
    ticketsAtStart = RaceData::tickets();
    // After a restart the results screen may already have been shown for the run before; only a
    // count above this one belongs to the new race.
    GameOverController* results = GameOverController::instance();
    resultsShownAtStart_ = results ? results->timesShown : 0;
}

void RaceReport::update() {
    GameController* race = GameController::instance();
    if (!race) {
        // Between race scenes the flag drops, so the next controller starts a new report even if
        // it lands at the old one's address.
        sawRace_ = false;
        return;
    }
    if (!sawRace_ || race_.get() != race) {
        // A new race scene.
        race_ = Ref<GameController>(race);
        sawRace_ = true;
        beginRace();
    }
    ++frames;
    if (written) return;
    const GameStatus status = GameController::gameStatus;
    if (status == GameStatus::INGAME) gameTimeSeconds += Time::deltaTime();

    // Checked after this frame's time is added, so a race can run over by up to one frame: with a
    // limit of 10 s and steps of 0.3 s it ends at 10.2 s. The checks below read the status again
    // instead of using the copy, so a change made here counts in the same frame.
    if (options.seconds && gameTimeSeconds >= *options.seconds && status != GameStatus::GAMEOVER) {
        // Time is up: the race ends the way a crash without a continue or the time-attack clock ends it.
        GameController::prepareFinalValues();
        race->displayGameOver();
    }
    if (RaceData::gameType() == GameType::MULTIPLAYER && GameController::gameStatus == GameStatus::GAMEOVER) {
        // A multiplayer race shows its own ending; the report waits until the opponent's side is known too,
        // or for a while after the finish when the opponent never gets there.
        MultiplayerRaceController* m = MultiplayerRaceController::instance();
        // Set on the first finished frame and then kept, so the wait runs from there: a race over
        // at 95 s reports on the first frame past 125 s at the latest.
        if (!overSince_) overSince_ = Time::time();
        // Only an outcome that is finished but not settled waits; with no controller, or an
        // outcome not marked finished, the report goes out at once.
        if (!m || !m->outcome.finished || m->isSettled() || Time::time() - *overSince_ > opponentWaitSeconds)
            endRace();
        return;
    }
    GameOverController* results = GameOverController::instance();
    // The results screen pays the run's coins, so a report before it would lack them. With no
    // results controller there is nothing to wait for.
    const bool resultsShown = !results || results->timesShown > resultsShownAtStart_;
    if (GameController::gameStatus == GameStatus::GAMEOVER && resultsShown) endRace();
}

void RaceReport::addMultiplayerFields(nlohmann::json& j) {
    const MultiplayerRaceController* m = MultiplayerRaceController::instance();
    // A time of 0 or less means no finish and is written as null, so a reader can't take it for a
    // very fast run.
    auto timeOrNull = [](float t) { return t > 0 ? nlohmann::json(t) : nlohmann::json(nullptr); };
    j["selfFinishTime"] = timeOrNull(GameController::multiplayerSelfFinishTime);
    j["opponentFinishTime"] = timeOrNull(GameController::multiplayerOpponentFinishTime);
    j["won"] = m && m->outcome.finished && m->outcome.won;
    j["targetKm"] = MultiplayerSession::game ? MultiplayerSession::game->TargetDistance : 0;
    j["pot"] = m ? m->outcome.pot : 0;
    j["hasOpponent"] = m && m->opponent;
    // Five numbers make one sample; the integer division drops an incomplete one, so 1003 numbers
    // count as 200 samples.
    j["recordedSamples"] = GameController::multiplayerDataCar.size() / 5;
    j["recordedEvents"] = GameController::multiplayerDataEvents.size();
    j["opponentSamplesChecked"] = m ? m->opponentSamplesChecked : 0;
    j["opponentSamplesMissed"] = m ? m->opponentSamplesMissed : 0;
    if (m && m->traffic) {
        // Sixteen hex digits and the terminator: a digest of 255 reads 00000000000000ff. As text
        // it keeps all 64 bits even in readers that hold numbers as doubles.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(m->traffic->layout.digest(trafficDigestSeconds)));
        j["trafficDigest"] = hex;
    } else {
        j["trafficDigest"] = nullptr;
    }
}

nlohmann::json RaceReport::build() const {
    nlohmann::json j;
    j["gameType"] = gameTypeName(RaceData::gameType());
    j["laneType"] = laneTypeName(RaceData::laneType());
    j["level"] = RaceData::selectedLevel();
    j["car"] = RaceData::selectedCar();
    if (auto seed = RaceScene::seed())
        j["seed"] = *seed;
    else
        j["seed"] = nullptr;
    j["finalScore"] = GameController::finalScore;
    j["finalDistance"] = GameController::finalDistance;
    j["finalNearPassCount"] = GameController::finalNearPassCount;
    j["finalHighspeedDuration"] = GameController::finalHighspeedDuration;
    j["finalWrongLaneDuration"] = GameController::finalWrongLaneDuration;
    j["maxScoreMultiplier"] = GameController::maxScoreMultiplier;
    j["coins"] = DataController::instance().coins() - coinsAtStart;
    j["expectedCoins"] = GameController::getFinalTotalCoins();
    j["crashes"] = crashes;
    // Without a crash the final distance stands in, so the field is a number either way; crashes
    // tells the two cases apart.
    j["firstCrashDistance"] = firstCrashDistance ? *firstCrashDistance : GameController::finalDistance;
    j["continues"] = GameController::ticketContinueCount;
    j["ticketsSpent"] = ticketsAtStart - RaceData::tickets();
    j["gameTimeSeconds"] = gameTimeSeconds;
    j["frames"] = frames;
    if (RaceData::gameType() == GameType::MULTIPLAYER) addMultiplayerFields(j);
    return j;
}

void RaceReport::endRace() {
    // Set before anything is sent out, so a contact or an update during the callbacks below can't
    // count or report this race again.
    written = true;
    last = build();
    if (options.writeJson) {
        const std::string line = last.dump() + "\n";
        if (output) {
            output(line);
        } else {
            std::fputs(line.c_str(), stdout);
            // Flushed at once, so a script reading through a pipe has the line before the game
            // quits.
            std::fflush(stdout);
        }
    }
    reportWritten.raise(last);
    // Comes last, after the output and the listeners have had the report.
    if (options.quitWhenWritten && Engine::exists()) Engine::get().requestQuit();
}

}  // namespace ks
