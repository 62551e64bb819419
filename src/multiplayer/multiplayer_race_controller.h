#pragma once
// The multiplayer duties of a race: both cars laid out by side, the player's run recorded (a sample every
// 0.1 s of game time and every race event as it happens), the opponent's recorded events replayed at their
// race times, the finish at the target distance with its win rule, the pot, the hand-over of the run to the
// upload at the finish, going to the background, a lost connection, and rematches.
//
// Sections of the .cpp: scene start · recording · per frame: finish and replay · ending and payout ·
// background and connection · buttons and rematches.
#include <memory>
#include <optional>
#include <string>

#include "multiplayer/ghost_replay_driver.h"
#include "multiplayer/multiplayer_game.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

namespace ks {

class AIController;
class CarController;
class GameController;
class MultiPlayerTrafficController;
enum class CollisionType;

/// How a finished multiplayer race came out, for the overlay and the report.
struct MultiplayerOutcome {
    bool finished = false;  // the player's car passed the target
    bool won = false;
    int pot = 0;
    bool uploaded = false;
    bool runRecorded = false;  // the upload carried the run (recording had not stopped)
    bool newBest = false;      // the finish time is the player's best for this distance
};

class MultiplayerRaceController : public BehaviourOf<MultiplayerRaceController> {
  public:
    static MultiplayerRaceController* instance();

    /// At the race scene's start: creates the controller, the replayed traffic (returned, disabled until the
    /// car is ready), the ghost car and the finish line, and places both cars.
    static MultiPlayerTrafficController* prepare(GameController& race);

    MultiPlayerTrafficController* traffic = nullptr;
    CarController* opponent = nullptr;
    std::shared_ptr<GhostReplayDriver> ghostDriver;
    std::shared_ptr<GhostLook> ghostLook;
    MultiplayerOutcome outcome;
    bool connectionLostShown = false;
    /// Frames on which the race clock stood exactly on one of the opponent's samples, and how many of them
    /// found the ghost elsewhere than the sample put it (whole-game tests read both from the report).
    int opponentSamplesChecked = 0, opponentSamplesMissed = 0;

    static constexpr float playerStartX = 1.75f;       // player 1's side; player 2 starts at -1.75
    static constexpr float sampleInterval = 0.1f;      // game seconds between samples
    static constexpr float nearTrafficDistance = 10;   // a replayed crash this close marks the local car
    static constexpr float connectionLostWarning = 4;  // game seconds of warning before the race ends
    static constexpr float backgroundLimit = 3;        // real seconds in the background that end the race
    static constexpr float rematchWindow = 10;         // real seconds after the finish a rematch may be asked
    static constexpr float crashRecoverDelay = 1;      // game seconds until a crashed ghost blinks back

    /// The player's run so far as the two wire streams.
    static std::vector<uint8_t> recordedPositions();
    static std::vector<uint8_t> recordedEvents();

    // ---- recording (each does nothing unless the run is being recorded) ----
    static void recordCrash(CollisionType collisionType, const AIController& ai, bool carCrashed);
    static void recordMultiplierChange();
    static void recordTargetFinished();
    static void recordNitroChanged(bool isOn);

    /// The target distance check of one frame: the finish once the player's car is past the target.
    void checkTargetFinish();
    /// One step of the event replay: fetch a pending event, apply it when its time has come.
    void replayEvents();

    // ---- background and connection ----
    void connectivityChanged(bool nowConnected);
    void displayConnectionLostAndEndGame();
    void hideConnectionLost();
    void endMultiplayerGameWithDisconnect();
    bool isConnectionLostRunning() const { return connectionLostRoutine_.isRunning(); }

    // ---- buttons ----
    void restartButtonClicked();
    void requestMultiplayerRematch();
    void rematchCancelButtonClicked();
    /// Leaving the race: a race not yet over counts as a lost forfeit.
    void leaving();

    /// The race has nothing more to show: the player finished and the opponent finished too, has nothing
    /// left to replay, or there is no opponent.
    bool isSettled() const;

    /// Raised when the player's car passes the target (the overlay starts its ending with the result).
    static inline Event<bool> finished;
    /// Raised when the opponent's finish is replayed after the player's own.
    static inline Event<> opponentFinishedAfterPlayer;

    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onApplicationPause(bool paused) override;

  private:
    void checkOpponentOnSample();
    void takeSample(CarController& car);
    void takeFinishSample(CarController& car);
    void applyEvent(const IngameData& event);
    void payAndUpload(bool didWin);
    Routine connectionLostRoutine();
    Routine opponentRematchOffer();
    void offerRematchLater();
    bool opponentPastTarget() const;

    static inline Ref<MultiplayerRaceController> instance_;
    std::vector<Subscription> subscriptions_;
    RoutineHandle connectionLostRoutine_, rematchRoutine_, opponentRematchRoutine_;
    bool waitingForRematch_ = false;
};

}  // namespace ks
