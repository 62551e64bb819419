#pragma once
// The race controller: one race in a level scene. It prepares the road, traffic, car and camera, holds the
// race status, starts the race after the countdown, runs the race clocks and reserves every frame, turns slow
// motion and nitro on and off, decides what a crash leads to, and handles pause, resume, restart and home.
//
// The race state is class-wide: every race component reads it within the frame without holding the
// instance, and a second race in the same run starts from what the first left in the fields that
// resetProperties does not touch.
//
// Sections of game_controller.cpp: lifecycle, scene start, countdown and tutorials, per-frame update,
// slow motion and nitro, crashes and continues, buttons, scoring and final values.
#include <memory>
#include <string>
#include <vector>

#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "race/subscription_bag.h"

namespace ks {

class AIController;
class CameraController;
class CarController;
class ExtraTimeController;
class LevelController;
class ParticleSystem;
class TrafficController;
struct IngameData;

/// The class-wide state of the race controller, each field with its value at the start of an app run. The
/// race controller holds one (GameController::state) and names each field as its own.
struct GameControllerState {
    GameStatus gameStatus = GameStatus::INGAME;  // the scene start sets STARTING at once
    float lastCrashTime = 0;
    float selfScore = 0;
    float opponentScore = 0;
    bool isInExtraTime = false;
    bool isTimeWarningOn = false;  // the time-attack clock is under its warning limit
    float currentOppositeLaneDuration = 0;
    float currentHighSpeedDuration = 0;
    bool willDisplayTutorialForHighSpeed = false;
    bool willDisplayTutorialForSlowMotion = false;
    bool willDisplayTutorialForNitro = false;
    float slowmotionTimeLeft = 1.5f, slowmotionTotalTime = 1.5f;  // seconds of game time
    float nitroTimeLeft = 40, nitroTotalTime = 40;                // seconds of game time
    bool isSlowMotionActive = false;
    bool isNitroActive = false;
    bool isNitroDown = false;  // the nitro control is held, whether or not nitro is on
    int selfScoreMultiplier = 1, opponentScoreMultiplier = 1;
    int maxScoreMultiplier = 1;
    float lastSelfNearPassTime = 0, lastOpponentNearPassTime = 0;
    float timePaused = 0;  // real time
    Ref<CarController> carController;
    Ref<CarController> opponentController;
    float finalDistance = 0;  // km
    int finalNearPassCount = 0;
    float finalWrongLaneDuration = 0, finalHighspeedDuration = 0;
    float finalScore = 0;
    float timeAttackStartTime = 0;
    float timeAttackTotalDuration = 0;
    float timeAttackLeftTime = 60;
    float timeAttackDuration = 60;
    int ticketContinueLimit = 1;
    int ticketContinueCount = 0;
    double multiplayerGameStartTime =
        0;  // precise game time: the race clock must not depend on when the race began
    float multiplayerSelfFinishTime = 0, multiplayerOpponentFinishTime = 0;
    float multiplayerRealFinishTime = 0;
    bool isRecording = true;
    std::vector<float> multiplayerDataCar;
    std::vector<std::shared_ptr<IngameData>> multiplayerDataEvents;
    std::shared_ptr<IngameData> nextIngameData;
    RoutineHandle connectionLostEnumerator, rematchEnumerator, opponentRematchEnumerator;
};

class GameController : public BehaviourOf<GameController> {
  public:
    static GameController* instance();

    // ---- class-wide race state: one GameControllerState, each field under its own name ----
    static inline GameControllerState state;
    static inline GameStatus& gameStatus = state.gameStatus;
    static inline float& lastCrashTime = state.lastCrashTime;
    static inline float& selfScore = state.selfScore;
    static inline float& opponentScore = state.opponentScore;
    static inline bool& isInExtraTime = state.isInExtraTime;
    static inline bool& isTimeWarningOn = state.isTimeWarningOn;
    static inline float& currentOppositeLaneDuration = state.currentOppositeLaneDuration;
    static inline float& currentHighSpeedDuration = state.currentHighSpeedDuration;
    static inline bool& willDisplayTutorialForHighSpeed = state.willDisplayTutorialForHighSpeed;
    static inline bool& willDisplayTutorialForSlowMotion = state.willDisplayTutorialForSlowMotion;
    static inline bool& willDisplayTutorialForNitro = state.willDisplayTutorialForNitro;
    static inline float& slowmotionTimeLeft = state.slowmotionTimeLeft;
    static inline float& slowmotionTotalTime = state.slowmotionTotalTime;
    static inline float& nitroTimeLeft = state.nitroTimeLeft;
    static inline float& nitroTotalTime = state.nitroTotalTime;
    static inline bool& isSlowMotionActive = state.isSlowMotionActive;
    static inline bool& isNitroActive = state.isNitroActive;
    static inline bool& isNitroDown = state.isNitroDown;
    static inline int& selfScoreMultiplier = state.selfScoreMultiplier;
    static inline int& opponentScoreMultiplier = state.opponentScoreMultiplier;
    static inline int& maxScoreMultiplier = state.maxScoreMultiplier;
    static inline float& lastSelfNearPassTime = state.lastSelfNearPassTime;
    static inline float& lastOpponentNearPassTime = state.lastOpponentNearPassTime;
    static inline float& timePaused = state.timePaused;
    static inline Ref<CarController>& carController = state.carController;
    static inline Ref<CarController>& opponentController = state.opponentController;
    static inline float& finalDistance = state.finalDistance;
    static inline int& finalNearPassCount = state.finalNearPassCount;
    static inline float& finalWrongLaneDuration = state.finalWrongLaneDuration;
    static inline float& finalHighspeedDuration = state.finalHighspeedDuration;
    static inline float& finalScore = state.finalScore;
    static inline float& timeAttackStartTime = state.timeAttackStartTime;
    static inline float& timeAttackTotalDuration = state.timeAttackTotalDuration;
    static inline float& timeAttackLeftTime = state.timeAttackLeftTime;
    static inline float& timeAttackDuration = state.timeAttackDuration;
    static inline int& ticketContinueLimit = state.ticketContinueLimit;
    static inline int& ticketContinueCount = state.ticketContinueCount;
    static inline double& multiplayerGameStartTime = state.multiplayerGameStartTime;
    static inline float& multiplayerSelfFinishTime = state.multiplayerSelfFinishTime;
    static inline float& multiplayerOpponentFinishTime = state.multiplayerOpponentFinishTime;
    static inline float& multiplayerRealFinishTime = state.multiplayerRealFinishTime;
    static inline bool& isRecording = state.isRecording;
    static inline std::vector<float>& multiplayerDataCar = state.multiplayerDataCar;
    static inline std::vector<std::shared_ptr<IngameData>>& multiplayerDataEvents =
        state.multiplayerDataEvents;
    static inline std::shared_ptr<IngameData>& nextIngameData = state.nextIngameData;
    static inline RoutineHandle& connectionLostEnumerator = state.connectionLostEnumerator;
    static inline RoutineHandle& rematchEnumerator = state.rematchEnumerator;
    static inline RoutineHandle& opponentRematchEnumerator = state.opponentRematchEnumerator;

    static constexpr float nearPassMaximumDuration = 4.0f;  // seconds a multiplier lives without a near pass
    static constexpr float nearPassScore = 100.0f;          // one near pass at multiplier 1
    // The multiplier ring's share of its window left per second (a quarter: the window is four seconds).
    static constexpr float nearPassWindowSharePerSecond = 0.25f;
    // What a finished run pays, per unit of each result.
    static constexpr float coinsPerScorePoint = 0.01f;
    static constexpr float coinsPerKilometre = 100;
    static constexpr int coinsPerNearPass = 20;
    static constexpr float coinsPerHighSpeedSecond = 10;
    static constexpr float coinsPerWrongLaneSecond = 4;
    static constexpr float slowMotionTimeScale = 0.25f;
    static constexpr float crashOutcomeDelay = 1.0f;  // game seconds before game over or realign
    static constexpr float startSlowmotionReserve = 1.5f;
    static constexpr float slowmotionRefillPerSecond = 0.05f;
    static constexpr float timeAttackWarningSeconds = 11;

    /// The race clock that stamps every recorded sample and event.
    static float multiplayerGameTime();

    /// Every class-wide field back to its value at the start of an app run (test fixtures, bots).
    static void resetClassWideState() { state = GameControllerState{}; }

    // ---- per-instance ----
    float freeModeDensity = -1, freeModeSpeed = -1;  // -1 until the free-ride settings are chosen
    TaskAfterSignIn taskAfterSignIn = TaskAfterSignIn::NONE;
    GameObject* crashParticleGO = nullptr;
    ParticleSystem* crashParticle = nullptr;
    CameraController* cameraController = nullptr;
    ExtraTimeController* extraTimeController = nullptr;
    LevelController* levelController = nullptr;
    TrafficController* trafficController = nullptr;

    // ---- lifecycle ----
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void start() override;
    void update() override;
    void onApplicationPause(bool paused) override;

    // ---- race flow ----
    void carReady();
    void screenTimerEnded();
    static void resetProperties();
    static void playAgain();
    void tutorialEnded();
    void highSpeedTutorialEnded();
    void slowMotionTutorialEnded();
    void nitroTutorialEnded();
    void freeModeSettingsCompleted(float speed, float density);

    // ---- abilities ----
    void slowmotionPressed();
    void nitroPressed();
    void nitroReleased();
    void endNitro();

    // ---- crashes and continues ----
    void playerMadeCrash(CollisionType collisionType, AIController* aiController);
    void playerContinuesWithTicket();
    void playerDoesntContinueWithTicket();
    void displayGameOver();
    void playCrashParticleAtPos(Vec3 position, bool isSelf);
    static void extraTimeRoadStarted();
    static void extraTimeRoadEnded();

    // ---- buttons ----
    void pauseButtonClicked();
    void resumeButtonClicked();
    void settingsButtonClicked();
    void restartButtonClicked();
    void homeButtonClicked();
    void highScoresClicked();
    void authenticationSucceeded();
    /// Whether a pause request would be honoured now: racing, the car not crashed and no countdown,
    /// tutorial or continue offer on screen.
    bool canPause() const;

    // ---- scoring and final values ----
    static void playerMadeNearPass(int direction);
    static float getSelfScoreMultiplierTimeLeftPercent();
    static float getOpponentScoreMultiplierTimeLeftPercent();
    static void prepareFinalValues();
    static std::string getTimeLeft();
    static float getFinalScore() { return finalScore; }
    static float getFinalDistance() { return finalDistance; }
    static int getFinalNearPass() { return finalNearPassCount; }
    static std::string getFinalHighSpeed();
    static std::string getFinalWrongLane();
    static int getFinalScoreCoins();
    static int getFinalDistanceCoins();
    static int getFinalNearPassCoins();
    static int getFinalHighSpeedCoins();
    static int getFinalWrongLaneCoins();
    static int getFinalTotalCoins();

    /// Times displayGameOver actually ended a race since the scene started (a race ends once).
    int gameOversShown() const { return gameOversShown_; }
    /// The countdown is on screen (from its start to "GO").
    bool isCountdownRunning() const { return countdownRunning_; }

  private:
    void startCountdown();
    void cancelPendingOutcomes();
    static void stopNitroEffects();
    static void setTimeWarning(bool on);
    static inline Ref<GameController> instance_;
    SubscriptionBag subscriptions_;
    bool countdownRunning_ = false;
    int gameOversShown_ = 0;
};

}  // namespace ks
