// A multiplayer race against a recorded run in the headless game: the finish and its win rule, what is
// recorded and handed to the upload, the replay of the opponent's events, going to the background and a lost
// connection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "content/cars/traffic_vehicles.h"
#include "data/data_controller.h"
#include "menus/init.h"
#include "menus/popup_controller.h"
#include "multiplayer/multi_player_render_camera.h"
#include "multiplayer/multi_player_traffic_controller.h"
#include "multiplayer/multiplayer_connection.h"
#include "multiplayer/multiplayer_race_controller.h"
#include "multiplayer/multiplayer_ui_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/l10n/localization.h"
#include "platform/render/components.h"
#include "platform/ui/text.h"
#include "race/race_data.h"
#include "tests/game/race/race_fixture.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_contacts.h"

namespace ks::testing {
namespace {

// Stands in for the real upload and keeps a copy of each hand-over, so a test can check both the
// contents and that a race handed over exactly once.
struct CapturedUpload : RunUpload {
    struct Call {
        std::vector<uint8_t> positions, events;
        bool didWin, didFinish;
    };
    std::vector<Call> calls;
    void SaveGame(const std::vector<uint8_t>& p, const std::vector<uint8_t>& e, bool win,
                  bool finish) override {
        calls.push_back({p, e, win, finish});
    }
};

std::vector<uint8_t> bytesOf(const auto& a) { return {a.begin(), a.end()}; }

/// A recorded run standing still at z (one sample every 0.1 s for a minute), with these events.
MultiplayerData parkedRun(float x, float z, const std::vector<std::shared_ptr<IngameData>>& events = {}) {
    std::vector<float> samples;
    // Five floats per sample: time, x, z and two zeros. The times run from 0.1 to 60, and each is
    // worked out from i, so rounding errors do not add up over the 600 samples.
    for (int i = 1; i <= 600; ++i) samples.insert(samples.end(), {i * 0.1f, x, z, 0, 0});
    return MultiplayerData(serializePositions(samples), serializeEvents(events));
}

// Races share static session state, so the fixture sets it before each test and clears the game
// and upload afterwards. A test calls startRace first; mp() and the positions it changes belong to
// the race then running.
class MultiplayerRace : public ::testing::Test {
  protected:
    void SetUp() override {
        TrafficVehicles::registerPrefabs();
        upload = std::make_shared<CapturedUpload>();
        // The test and the session share one upload object, so calls made deep inside the race can
        // be read here.
        MultiplayerSession::upload = upload;
        // No matchmaking is present by default, which the refused rematch at the end of the file
        // depends on.
        MultiplayerSession::rematches.reset();
        MultiplayerSession::isConnected = true;
        MultiplayerConnection::resetInstance();  // no car pictures kept from another test's game
    }
    void TearDown() override {
        MultiplayerSession::game.reset();
        MultiplayerSession::upload.reset();
        MultiplayerConnection::resetInstance();
    }

    /// Starts a race of `km` against `run` (no ghost when `withOpponent` is false).
    void startRace(float km, MultiplayerData run, bool withOpponent = true, bool player1 = true) {
        MultiplayerGame game;
        // A fixed seed gives the same traffic layout in each run, so tests can name a traffic car
        // by its index.
        game.Seed = 5;
        game.TargetDistance = km;
        game.IsPlayer1 = player1;
        game.SelfCarData.CarModel = "golf_r4";
        // A race without a ghost leaves the opponent's car data unset; the recorded run is still
        // passed on.
        if (withOpponent) game.OpponentCarData = MultiPlayerCarData{"viper_gts"};
        game.opponentRun = std::move(run);
        // The game is in the session before the race starts. It is moved there, so a test that
        // wants to change the bet, id or name afterwards must go through MultiplayerSession::game.
        MultiplayerSession::game = std::move(game);
        race.start(GameType::MULTIPLAYER);
    }

    // Looked up on each call and not stored, because a test may start several races and a kept
    // pointer would still point at the controller of an earlier one.
    MultiplayerRaceController* mp() const { return MultiplayerRaceController::instance(); }
    // Changes the distance along the road but keeps x, so the car stays on its own side. The
    // finish is not checked until the next step or a direct call.
    void putPlayerAt(float z) {
        Vec3 p = race.car()->transform().position();
        race.car()->transform().setPosition({p.x, 0, z});
    }

    RaceFixture race;
    std::shared_ptr<CapturedUpload> upload;
};

TEST_F(MultiplayerRace, CarsStartOnTheirSidesAndTheGhostIsSeeThrough) {
    startRace(1, parkedRun(-1.75f, 0));
    ASSERT_NE(mp(), nullptr);
    ASSERT_NE(mp()->opponent, nullptr);
    EXPECT_EQ(mp()->opponent->carType, CarType::OPPONENT);
    EXPECT_FLOAT_EQ(race.car()->transform().position().x, 1.75f);
    EXPECT_FLOAT_EQ(mp()->opponent->transform().position().x, -1.75f);
    ASSERT_TRUE(mp()->ghostLook && mp()->ghostLook->applied());
    // Measured from the actual positions, so the check holds even if the two cars do not start
    // exactly level.
    const float apart =
        glm::length(mp()->opponent->transform().position() - race.car()->transform().position());
    EXPECT_FLOAT_EQ(mp()->ghostLook->opacity(), GhostLook::opacityAtDistance(apart));
    // The ghost fades as it comes close to the player's car.
    struct Fade {
        float distance, opacity;
    };
    // The values fit distance / 8 - 0.5 held between 0.3 and 1: 6.4 gives 0.3, 8 gives 0.5 and 12
    // gives 1. The distances 0 and 500 check that both ends stay flat.
    for (const Fade f : {Fade{0, 0.3f}, Fade{6.4f, 0.3f}, Fade{8, 0.5f}, Fade{12, 1}, Fade{500, 1}})
        EXPECT_FLOAT_EQ(GhostLook::opacityAtDistance(f.distance), f.opacity) << f.distance;
    EXPECT_EQ(TrafficController::instance(), mp()->traffic)
        << "the single-player spawner runs a multiplayer race";
}

TEST_F(MultiplayerRace, PlayerTwoStartsOnTheLeft) {
    // With player1 false the sides are swapped, so the recorded run is parked on the right at
    // 1.75.
    startRace(1, parkedRun(1.75f, 0), true, false);
    EXPECT_FLOAT_EQ(race.car()->transform().position().x, -1.75f);
}

TEST_F(MultiplayerRace, FinishIsPastTheTargetAndWonUnlessTheGhostIsPastItToo) {
    struct Case {
        float ghostZ, playerZ;
        bool finishes, won;
    };
    // 0.2 km is 200 units, and both comparisons are strict. At 200.01 the player has finished
    // while a ghost at exactly 200 has not; a ghost at 200.5 in that same frame takes the win
    // away.
    const Case cases[] = {
        {100, 200.01f, true, true},      // ghost far behind
        {200, 200.01f, true, true},      // ghost exactly on the line has not passed it
        {200.5f, 200.01f, true, false},  // ghost past the line in the same frame
        {100, 200, false, false},        // the player exactly on the line has not finished
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ghost at " << c.ghostZ << ", player at " << c.playerZ);
        // The upload object lives through all the cases, so it is emptied to let the count of 1
        // below stand for this race alone.
        upload->calls.clear();
        startRace(0.2f, parkedRun(-1.75f, 0));
        race.game().stepSeconds(0.5);
        // The check of one frame, on the two positions that frame's updates left.
        putPlayerAt(c.playerZ);
        mp()->opponent->transform().setPosition({-1.75f, 0, c.ghostZ});
        // Called directly, with no step after the cars are placed: a step would run the replay and
        // put the ghost back at its recorded z of 0.
        mp()->checkTargetFinish();
        ASSERT_EQ(mp()->outcome.finished, c.finishes);
        if (!c.finishes) {
            EXPECT_EQ(GameController::gameStatus, GameStatus::INGAME);
            EXPECT_TRUE(upload->calls.empty());
            continue;
        }
        EXPECT_EQ(mp()->outcome.won, c.won);
        EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
        EXPECT_GT(GameController::multiplayerSelfFinishTime, 0);
        EXPECT_TRUE(CarController::multiplayerSelfFinished) << "the finished car must coast without control";
        ASSERT_EQ(upload->calls.size(), 1u) << "the run must be handed over at the finish";
        EXPECT_EQ(upload->calls[0].didWin, c.won);
        EXPECT_TRUE(upload->calls[0].didFinish);
        // startRace sets no bet, so even a won race has nothing to pay out.
        EXPECT_EQ(mp()->outcome.pot, 0) << "a local race takes no bet";
    }
}

TEST_F(MultiplayerRace, AGhostPositionThatIsNotANumberNeverWins) {
    startRace(0.2f, parkedRun(-1.75f, 0));
    race.game().stepSeconds(0.5);
    putPlayerAt(200.5f);
    // Every ordered comparison with NaN is false, so the ghost does not count as past the line. A
    // rule written the other way round, as a win when the ghost is not beyond the line, would have
    // to treat NaN separately.
    mp()->opponent->transform().setPosition({-1.75f, 0, std::nanf("")});
    mp()->checkTargetFinish();
    ASSERT_TRUE(mp()->outcome.finished);
    EXPECT_TRUE(mp()->outcome.won);
}

TEST_F(MultiplayerRace, RecordsSamplesAndEventsAndHandsThemOverAtTheFinish) {
    startRace(0.5f, parkedRun(-1.75f, 0));
    race.drive(1.0);
    // On and off lie one frame apart, closer than the 0.1 s between samples. Both must appear in
    // the event list, so events cannot be derived from the state at sample times.
    InputController::nitroPressed.raise();
    race.game().step();
    InputController::nitroReleased.raise();  // both within one sample period
    race.game().step();
    // The index in this array is what a recorded crash stores, and the replay uses it to find the
    // same car. Changing the order of the cars would make recorded crashes name the wrong ones.
    AIController& someCar = *mp()->traffic->aiControllers[3];
    CarContacts::contactRecorded.raise(CollisionType::LEFT, someCar, false);
    race.drive(0.5);

    const auto& samples = GameController::multiplayerDataCar;
    ASSERT_EQ(samples.size() % 5, 0u);
    ASSERT_GE(samples.size() / 5, 10u);
    // The time is the first of a sample's five floats, so i - 5 is the time of the sample before.
    // The loop starts at the second sample, and the 1e-4 allows for float rounding.
    for (size_t i = 5; i < samples.size(); i += 5)
        EXPECT_GT(samples[i] - samples[i - 5], 0.1f - 1e-4f) << "samples closer than 0.1 s of game time";

    std::vector<uint8_t> kinds;
    for (const auto& e : GameController::multiplayerDataEvents) kinds.push_back(e->DataType);
    // Order matters as well as content: the small hit was raised last and must come last. It is
    // recorded even though it crashed nothing.
    ASSERT_EQ(kinds, (std::vector<uint8_t>{IngameData::NITRO, IngameData::NITRO, IngameData::CRASH}));
    const auto& crash = static_cast<const IngameDataCrash&>(*GameController::multiplayerDataEvents[2]);
    EXPECT_EQ(crash.AIIndex, 3);
    EXPECT_FALSE(crash.CarCrashed);

    // 501 is just past the 500 units of a 0.5 km race, so the next step finishes the race and
    // hands over the run.
    putPlayerAt(501);
    race.game().step();
    ASSERT_EQ(upload->calls.size(), 1u);
    const auto& call = upload->calls[0];
    // The recorded floats are written as 4 bytes each, so a different length would mean lost or
    // added samples.
    EXPECT_EQ(call.positions.size(), GameController::multiplayerDataCar.size() * 4);
    // The run ends on the frame of the finish, past the line, so its ghost crosses the line too.
    const auto& last = GameController::multiplayerDataCar;
    // Counted from the end, size() - 5 is the last sample's time and size() - 3 its z. Without
    // this closing sample, a ghost made from the run could stop up to a sample period short of the
    // line.
    EXPECT_FLOAT_EQ(last[last.size() - 5], GameController::multiplayerSelfFinishTime);
    EXPECT_GT(last[last.size() - 3], 500);
    // Nitro on, off, the small hit and the finish.
    ASSERT_EQ(call.events.size(), 4 * IngameData::LENGTH);
    // Records have a fixed length and begin with their type byte, so the fourth record's type is
    // at 3 * LENGTH.
    EXPECT_EQ(call.events[3 * IngameData::LENGTH], IngameData::FINISH);
    EXPECT_FALSE(GameController::isRecording);
}

TEST_F(MultiplayerRace, LeavingBeforeTheFinishIsAForfeit) {
    startRace(1, parkedRun(-1.75f, 0));
    race.drive(0.5);
    // Leaving still hands something over: one call with empty positions and events and both flags
    // false. No call at all would fail here just as a claimed win would.
    race.gc()->homeButtonClicked();
    ASSERT_EQ(upload->calls.size(), 1u);
    EXPECT_TRUE(upload->calls[0].positions.empty() && upload->calls[0].events.empty());
    EXPECT_FALSE(upload->calls[0].didWin);
    EXPECT_FALSE(upload->calls[0].didFinish);
}

TEST_F(MultiplayerRace, ReplayedCrashesFollowTheGhostsOwnStateAndOnlyNamedCars) {
    // Index 99 names no car; then a small hit and a real crash into car 2, both right beside the ghost.
    const std::vector<std::shared_ptr<IngameData>> events{
        std::make_shared<IngameDataCrash>(2.0f, 99, CollisionType::FRONT, true),
        std::make_shared<IngameDataCrash>(2.5f, 2, CollisionType::FRONT, false),
        std::make_shared<IngameDataCrash>(3.0f, 2, CollisionType::BACK, true),
    };
    startRace(1, parkedRun(-1.75f, 50, events));
    AIController& car2 = *mp()->traffic->aiControllers[2];
    // The traffic pattern keeps car 2 moving, so the car is put back at z 52, two units ahead of
    // the ghost parked at 50, each time the stepping condition is checked. Its x is left alone.
    auto keepCar2BesideGhost = [&] {
        Vec3 p = car2.transform().position();
        car2.transform().setPosition({p.x, 0, 52});
    };
    // The stops at 2.05, 2.55 and 3.05 each come 0.05 s after an event, enough for that event to
    // be applied while the next is still to come.
    race.game().stepUntil([] { return GameController::multiplayerGameTime() > 2.05f; });
    EXPECT_EQ(mp()->opponent->carStatus, CarStatus::NORMAL) << "a crash into a car that does not exist";
    EXPECT_TRUE(GameController::isRecording);

    race.game().stepUntil([&] {
        keepCar2BesideGhost();
        return GameController::multiplayerGameTime() > 2.55f;
    });
    EXPECT_EQ(mp()->opponent->carStatus, CarStatus::NORMAL) << "a small hit crashed the ghost";
    EXPECT_TRUE(car2.isCrashed()) << "the struck car beside the ghost is not marked";
    EXPECT_FALSE(GameController::isRecording) << "the local traffic now differs; the run must not be a ghost";

    // The third event strikes car 2 again, which the small hit has already marked as crashed. The
    // ghost must react to the event itself and not to whether the struck car was still whole.
    race.game().stepUntil([&] {
        keepCar2BesideGhost();
        return GameController::multiplayerGameTime() > 3.05f;
    });
    EXPECT_EQ(mp()->opponent->carStatus, CarStatus::CRASHED)
        << "the earlier small hit on that car hid the opponent's real crash";
    // The crashed state is passing: 1.1 s after the check the ghost must have moved on to
    // blinking.
    race.game().stepSeconds(1.1);
    EXPECT_EQ(mp()->opponent->carStatus, CarStatus::BLINKING);
}

TEST_F(MultiplayerRace, FarAwayCrashLeavesTheLocalTrafficAlone) {
    // The ghost is parked at 5000 while the player is still near the start. The opponent's own
    // crash must show, but car 1 is nowhere near the ghost, so it stays whole and the player's run
    // goes on being recorded.
    startRace(
        1, parkedRun(-1.75f, 5000, {std::make_shared<IngameDataCrash>(0.5f, 1, CollisionType::LEFT, true)}));
    race.game().stepUntil([] { return GameController::multiplayerGameTime() > 0.55f; });
    EXPECT_EQ(mp()->opponent->carStatus, CarStatus::CRASHED);
    EXPECT_FALSE(mp()->traffic->aiControllers[1]->isCrashed());
    EXPECT_TRUE(GameController::isRecording);
}

TEST_F(MultiplayerRace, OpponentEventsOneAFrameAtTheirTimes) {
    // Two events share the time 2.0. They are applied in list order, one a frame, so the
    // multiplier comes first and the nitro one frame later.
    const std::vector<std::shared_ptr<IngameData>> events{
        std::make_shared<IngameDataMultiplierChanged>(2.0f, 3),
        std::make_shared<IngameDataNitroChanged>(2.0f, true),
        std::make_shared<IngameDataFinished>(2.5f),
    };
    startRace(1, parkedRun(-1.75f, 10, events));
    // Stopping on the first frame that shows the new multiplier catches the state between the two
    // events; a fixed waiting time could step over it.
    race.game().stepUntil([] { return GameController::opponentScoreMultiplier == 3; });
    const float multiplierAt = GameController::multiplayerGameTime();
    EXPECT_GE(multiplierAt, 2.0f);
    EXPECT_FALSE(mp()->opponent->exhaustOn) << "two events of one time applied in the same frame";
    race.game().step();
    EXPECT_TRUE(mp()->opponent->exhaustOn);
    race.game().stepUntil([] { return GameController::multiplayerOpponentFinishTime > 0; });
    // The 0.02 s leaves room for the event being applied on the first frame after its time and not
    // exactly at it.
    EXPECT_NEAR(GameController::multiplayerOpponentFinishTime, 2.5f, 0.02f);
    EXPECT_FALSE(mp()->outcome.finished) << "the opponent's finish ends nothing while the player races";
}

TEST_F(MultiplayerRace, BackFromTheBackgroundMovesTheReplayOnOrEndsTheRace) {
    startRace(1, parkedRun(-1.75f, 10));
    race.drive(0.5);
    const float startBefore = GameController::multiplayerGameStartTime;
    mp()->onApplicationPause(true);
    race.game().stepSeconds(2.0);  // two real seconds away
    mp()->onApplicationPause(false);
    // The start time moves 2 s back, so a race clock counted from it has gained the time spent
    // away. The ghost is then where it would have been without the break.
    EXPECT_NEAR(startBefore - GameController::multiplayerGameStartTime, 2.0f, 0.02f);
    EXPECT_EQ(GameController::gameStatus, GameStatus::INGAME);

    // The second break of 3.2 s is just over the 3 s limit, where the first of 2 s was under it. A
    // race ended this way is also frozen, with a time scale of 0.
    mp()->onApplicationPause(true);
    race.game().stepSeconds(3.2);
    mp()->onApplicationPause(false);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER) << "more than 3 s away must end the race";
    EXPECT_EQ(Time::timeScale(), 0);
}

TEST_F(MultiplayerRace, LostConnectionWarnsForFourSecondsThenEnds) {
    startRace(1, parkedRun(-1.75f, 10));
    mp()->connectivityChanged(false);
    EXPECT_TRUE(mp()->connectionLostShown);
    // 3.9 s is just inside the 4 s of warning, and the further 0.2 s makes 4.1, just past it. The
    // warning must also be gone once the race has ended.
    race.game().stepSeconds(3.9);
    EXPECT_EQ(GameController::gameStatus, GameStatus::INGAME);
    race.game().stepSeconds(0.2);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
    EXPECT_FALSE(mp()->connectionLostShown);
}

TEST_F(MultiplayerRace, ConnectionBackInTimeOrAfterTheFinishEndsNothing) {
    startRace(0.2f, parkedRun(-1.75f, 10));
    mp()->connectivityChanged(false);
    // 2 s lost and 3 s back make 5, more than the 4 s of warning. A countdown that kept running
    // after the connection returned would have ended the race by then.
    race.game().stepSeconds(2);
    mp()->connectivityChanged(true);
    race.game().stepSeconds(3);
    EXPECT_EQ(GameController::gameStatus, GameStatus::INGAME);

    putPlayerAt(201);
    race.game().step();
    ASSERT_TRUE(mp()->outcome.finished);
    mp()->connectivityChanged(false);
    EXPECT_FALSE(mp()->isConnectionLostRunning()) << "a lost connection after the finish froze the result";
    // Again longer than the 4 s warning, so a countdown started after the finish would have run
    // out and stopped time by now.
    race.game().stepSeconds(4.5);
    EXPECT_EQ(Time::timeScale(), 1);
}

TEST_F(MultiplayerRace, CrashedTrafficMovesByItselfUntilTheNextRepetition) {
    startRace(1, parkedRun(-1.75f, 0));
    MultiPlayerTrafficController& traffic = *mp()->traffic;
    AIController& car = *traffic.aiControllers[0];
    const float t = GameController::multiplayerGameTime();
    const float total = traffic.layout.totalLength;
    const float base = traffic.layout.basePosition(0, t);
    // The player a few repetitions down the road: the car shows in the repetition nearest ahead of him.
    const float playerZ = base + 3 * total - 5;
    // The player stands 5 units behind the car's place in repetition 3, so that one is shown:
    // repetition 2 lies a whole pattern length less 5 behind him.
    traffic.placeCars(t, playerZ);
    ASSERT_EQ(car.multiplayerOffset, 3);
    car.setCrashed(true);
    // Marking the car as crashed also notes the repetition it was in. That note is how the
    // placement tells this wreck from the same car further down the road.
    ASSERT_EQ(car.multiplayerCrashedOffsets, std::vector<int>{3});
    // 123 lies off the pattern, so a car still there after the next placement was left alone and
    // not set to a similar value.
    car.transform().setPosition({0, 0, 123});
    traffic.placeCars(t + 0.1f, playerZ);
    EXPECT_FLOAT_EQ(car.transform().position().z, 123)
        << "a crashed car was put back while the player is there";
    // One pattern length further on, the car is due in repetition 4. The crash belonged to
    // repetition 3, so the car comes back whole, its note is cleared and its z is the base plus 4
    // lengths.
    traffic.placeCars(t + 0.2f, playerZ + total);
    EXPECT_EQ(car.multiplayerOffset, 4);
    EXPECT_FALSE(car.isCrashed());
    EXPECT_TRUE(car.multiplayerCrashedOffsets.empty());
    EXPECT_NEAR(car.transform().position().z, traffic.layout.basePosition(0, t + 0.2f) + 4 * total, 0.01f);
    // The pattern's own motion (30 units a second and the swing), not the jump of a repetition's length.
    EXPECT_NEAR(car.speed, traffic.layout.speedBetween(0, t + 0.1f, t + 0.2f, 0), 0.01f);
    EXPECT_LT(car.speed, 100) << "the jump to the next repetition showed as speed";
}

TEST_F(MultiplayerRace, TheEndingSpeaksThePlayersLanguage) {
    Localization::instance().setLanguage("de");
    // The language is shared by all tests. The destructor puts English back even when a failed
    // ASSERT leaves the test early, so later checks of English texts still hold.
    struct English {
        ~English() { Localization::instance().setLanguage("en"); }
    } back;
    startRace(0.2f, parkedRun(-1.75f, 150));
    MultiplayerUIController* ui = MultiplayerUIController::instance();
    ASSERT_NE(ui, nullptr);
    // 300 is past the 200 unit line and the ghost is parked short of it at 150, so the ending
    // shown is the winning one.
    putPlayerAt(300);
    race.game().step();
    ASSERT_TRUE(ui->endingShown);
    Widget& r = *ui->result;
    EXPECT_EQ(ui->resultTitle->text, "GEWONNEN");
    EXPECT_EQ(r.findAs<Text>("PotCaption")->text, "Gewinntopf");
    EXPECT_EQ(r.findAs<Text>("CoinCaption")->text, "Münzen");
    EXPECT_EQ(ui->newBest->text, "NEUE BESTZEIT");
}

TEST_F(MultiplayerRace, OverlayShowsTheLeaderOnTopAndTheEndingCountsThePotOut) {
    startRace(0.2f, parkedRun(-1.75f, 150));
    MultiplayerUIController* ui = MultiplayerUIController::instance();
    ASSERT_NE(ui, nullptr);
    race.game().step();
    // The ghost stands at 150 while the player is still near the start, so the opponent leads and
    // its panel takes the top place. 150 units are shown as 0.15 km.
    EXPECT_EQ(ui->opponentPanel->anchoredPosition.y, MultiplayerUIController::panelTop)
        << "the ghost is farther but its panel is not on top";
    EXPECT_EQ(ui->opponentDistance->text, "0.15 km");
    race.game().stepSeconds(3.1);
    EXPECT_FALSE(ui->selfPin->activeSelf()) << "the player's own pin outlived its 3 s";
    EXPECT_TRUE(ui->opponentPin->activeSelf());

    // Set after the start but before the finish, when the pot is worked out. Both players' bets of
    // 50 make the 100 expected below.
    MultiplayerSession::game->Bet = 50;  // as a room's bet would be
    putPlayerAt(300);
    race.game().step();
    ASSERT_TRUE(ui->endingShown);
    EXPECT_TRUE(ui->result->activeSelf());
    EXPECT_EQ(ui->resultTitle->text, "YOU WIN");
    EXPECT_EQ(ui->potText->text, "100");
    // The car stands at 300, yet the distance shown stops at the target of 200 units, or 0.20 km.
    EXPECT_EQ(ui->selfDistance->text, "0.20 km") << "the distance shown ran past the target";
    // Two looks at the count: after 3 s the pot must be partly paid out, between 0 and 100, and
    // after 5 s it must have reached 0. A pot that jumped to 0 at once would fail the first.
    race.game().stepSeconds(3.0);
    const int midway = std::stoi(ui->potText->text);
    EXPECT_GT(midway, 0) << "the pot was not counted out over time";
    EXPECT_LT(midway, 100);
    race.game().stepSeconds(2.0);
    EXPECT_EQ(ui->potText->text, "0");
    EXPECT_EQ(ui->coinText->text, formatN0(DataController::instance().coins()));
}

TEST_F(MultiplayerRace, AServerGamesPotIsPaidAtItsFirstWin) {
    startRace(0.2f, parkedRun(-1.75f, 150));
    // The game id is what a payment is remembered under, so it has to be set before the finish
    // pays the pot.
    MultiplayerSession::game->GameID = 42;
    MultiplayerSession::game->Bet = 50;
    DataController& data = DataController::instance();
    // Compared as differences, because the stored coins and wins need not start at 0 when this
    // test begins.
    const int coins = data.coins(), wins = data.wins();
    putPlayerAt(300);
    race.game().step();
    ASSERT_TRUE(mp()->outcome.won);
    EXPECT_EQ(data.coins(), coins + 100);
    EXPECT_EQ(data.wins(), wins + 1);
    EXPECT_TRUE(data.isMultiplayerPotPaid(42));
}

TEST_F(MultiplayerRace, AServerGamesPotAlreadyPaidIsNotPaidAgain) {
    DataController& data = DataController::instance();
    // Pays the pot in advance, as a finish before a restart would have done. The id differs from
    // the 42 of the test above, so a payment there cannot make this one count as a repeat.
    ASSERT_TRUE(data.payMultiplayerPot(41, 100));  // this game's finish before a restart
    startRace(0.2f, parkedRun(-1.75f, 150));
    MultiplayerSession::game->GameID = 41;
    MultiplayerSession::game->Bet = 50;
    // Read after the payment in advance, so the checks below see what this finish adds, which must
    // be nothing, although the race itself still counts as won.
    const int coins = data.coins(), wins = data.wins();
    putPlayerAt(300);
    race.game().step();
    ASSERT_TRUE(mp()->outcome.won);
    EXPECT_EQ(data.coins(), coins) << "the pot of one game was paid twice";
    EXPECT_EQ(data.wins(), wins);
}

TEST_F(MultiplayerRace, CarPicturesAreMadeOncePerCarAndLook) {
    startRace(1, parkedRun(-1.75f, 10));
    MultiPlayerRenderCamera& pictures = MultiPlayerRenderCamera::instance();
    // The overlay asked for both cars' pictures when the race began.
    const int drawn = pictures.carsDrawn();
    // One picture for the player's golf_r4 and one for the ghost's viper_gts. The count is the
    // base for the checks below: asking again for the same look must leave it alone.
    EXPECT_EQ(drawn, 2);
    const MultiPlayerCarData ghost{"viper_gts"};
    const RenderCamTextureSet again = pictures.getCarTexture(ghost);
    EXPECT_EQ(pictures.carsDrawn(), drawn) << "a picture already made was made again";
    ASSERT_TRUE(again.topTexture && again.orthoTexture);
    EXPECT_EQ(again.topTexture->width(), 20);
    EXPECT_EQ(again.topTexture->height(), 40);
    EXPECT_EQ(again.orthoTexture->width(), 600);
    EXPECT_EQ(again.orthoTexture->height(), 340);
    MultiPlayerCarData repainted = ghost;
    // The colour is part of what tells pictures apart, so a repainted car must get its own texture
    // and raise the count by exactly one.
    repainted.ColorID = 1;
    EXPECT_NE(pictures.getCarTexture(repainted).orthoTexture, again.orthoTexture);
    EXPECT_EQ(pictures.carsDrawn(), drawn + 1);
    // The cars on the picture stand leave the scene once drawn.
    race.game().step(2);
    // A camera that draws to the screen has no target texture, so one found here would be a
    // picture camera still drawing each frame.
    for (const Camera* cam : findObjectsOfType<Camera>())
        EXPECT_EQ(cam->targetTexture, nullptr) << "a picture camera kept drawing after its picture was made";
}

TEST_F(MultiplayerRace, EveryCarFitsItsSidePictureWithBothBumpers) {
    startRace(1, parkedRun(-1.75f, 10));
    // Both sizes are cast before dividing: 600 / 340 is about 1.76, but as integers it would be 1
    // and the width checked below would be far too small.
    const float aspect = static_cast<float>(MultiPlayerRenderCamera::orthoWidth) /
                         static_cast<float>(MultiPlayerRenderCamera::orthoHeight);
    const std::vector<std::string> models = RaceData::carModels();
    ASSERT_FALSE(models.empty());
    for (const std::string& model : models) {
        const RaceCarStats* stats = RaceData::car(model);
        ASSERT_TRUE(stats) << model;
        // Twice the half height is the height seen, and times the aspect it is the width, along
        // which the car's length lies. A half height of 1.5 shows about 5.29 units, enough for a
        // car up to about 5.04 long with the 5% margin.
        const float seen = 2 * MultiPlayerRenderCamera::sideHalfHeightFor(model) * aspect;
        EXPECT_GT(seen, stats->size.y * 1.05f) << model << " is cut off at the picture's edges";
        // The wheel area is given in fractions of the picture, so a right or upper edge beyond 1
        // would lie outside it.
        const Rect wheel = MultiPlayerRenderCamera::frontWheelArea(model);
        EXPECT_LE(wheel.xMax(), 1.0f) << model;
        EXPECT_LE(wheel.yMax(), 1.0f) << model;
    }
}

TEST_F(MultiplayerRace, OpponentOffersARematchWhenBothFinishedClose) {
    SyncedData& settings = Init::syncedData();
    // The synced settings are shared by all tests, so a copy is kept and put back at the end. A
    // rematch percentage of 100 takes chance out of whether the offer comes.
    const SyncedData saved = settings;
    settings.rematchMaxDiff = 30;
    settings.rematchPercent = 100;
    startRace(0.2f, parkedRun(-1.75f, 10, {std::make_shared<IngameDataFinished>(2.0f)}));
    MultiplayerSession::game->OpponentName = "Mira";
    // The opponent's finish has to be replayed before the player is moved over the line, so that
    // both finish times are known when the race ends.
    race.game().stepUntil([] { return GameController::multiplayerOpponentFinishTime > 0; });
    putPlayerAt(201);
    race.game().step();
    ASSERT_TRUE(mp()->outcome.finished);
    // 4.2 s covers the latest moment of the offer, whatever delay was drawn.
    race.game().stepSeconds(4.2);  // the offer comes 2 to 4 s after both have finished
    PopupController* popup = PopupController::instance();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isOpen());
    EXPECT_NE(popup->messageLabel.find("Mira"), std::string::npos) << popup->messageLabel;
    EXPECT_EQ(popup->messageLabel.find("%1"), std::string::npos) << "the opponent's name was not put in";
    settings = saved;
}

TEST_F(MultiplayerRace, RematchIsRefusedWithoutMatchmaking) {
    startRace(0.2f, parkedRun(-1.75f, 10, {std::make_shared<IngameDataFinished>(0.2f)}));
    // The opponent finishes at 0.2 s, so half a second is enough for that event to be replayed.
    // Both cars have then finished, and the refusal cannot be put down to an opponent still
    // racing.
    race.game().stepSeconds(0.5);
    putPlayerAt(201);
    race.game().step();
    ASSERT_GT(GameController::multiplayerOpponentFinishTime, 0);
    const int coins = DataController::instance().coins();
    mp()->restartButtonClicked();
    // Two more frames give a restart that was wrongly begun time to show in the game status. The
    // coins must not change either, as no stake may be taken for a race that does not start.
    race.game().step(2);
    EXPECT_EQ(DataController::instance().coins(), coins);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER) << "a refused rematch started a new race";
}

}  // namespace
}  // namespace ks::testing
