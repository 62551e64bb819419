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

class GameController : public BehaviourOf<GameController> {
  public:
    static GameController* instance();

    // ---- class-wide race state (initial values are those of a fresh app run) ----
    static inline GameStatus gameStatus = GameStatus::INGAME;  // the scene start sets STARTING at once
    static inline float lastCrashTime = 0;
    static inline float selfScore = 0;
    static inline float opponentScore = 0;
    static inline bool isInExtraTime = false;
    static inline bool isTimeWarningOn = false;  // the time-attack clock is under its warning limit
    static inline float currentOppositeLaneDuration = 0;
    static inline float currentHighSpeedDuration = 0;
    static inline bool willDisplayTutorialForHighSpeed = false;
    static inline bool willDisplayTutorialForSlowMotion = false;
    static inline bool willDisplayTutorialForNitro = false;
    static inline float slowmotionTimeLeft = 1.5f, slowmotionTotalTime = 1.5f;  // seconds of game time
    static inline float nitroTimeLeft = 40, nitroTotalTime = 40;                // seconds of game time
    static inline bool isSlowMotionActive = false;
    static inline bool isNitroActive = false;
    static inline bool isNitroDown = false;  // the nitro control is held, whether or not nitro is on
    static inline int selfScoreMultiplier = 1, opponentScoreMultiplier = 1;
    static inline int maxScoreMultiplier = 1;
    static inline float lastSelfNearPassTime = 0, lastOpponentNearPassTime = 0;
    static inline float timePaused = 0;  // real time
    static inline Ref<CarController> carController;
    static inline Ref<CarController> opponentController;
    static inline float finalDistance = 0;  // km
    static inline int finalNearPassCount = 0;
    static inline float finalWrongLaneDuration = 0, finalHighspeedDuration = 0;
    static inline float finalScore = 0;
    static inline float timeAttackStartTime = 0;
    static inline float timeAttackTotalDuration = 0;
    static inline float timeAttackLeftTime = 60;
    static inline float timeAttackDuration = 60;
    static inline int ticketContinueLimit = 1;
    static inline int ticketContinueCount = 0;
    static inline float multiplayerGameStartTime = 0;
    static inline float multiplayerSelfFinishTime = 0, multiplayerOpponentFinishTime = 0;
    static inline float multiplayerRealFinishTime = 0;
    static inline bool isRecording = true;
    static inline std::vector<float> multiplayerDataCar;
    static inline std::vector<std::shared_ptr<IngameData>> multiplayerDataEvents;
    static inline std::shared_ptr<IngameData> nextIngameData;
    static inline RoutineHandle connectionLostEnumerator, rematchEnumerator, opponentRematchEnumerator;

    static constexpr float nearPassMaximumDuration = 4.0f;  // seconds a multiplier lives without a near pass
    static constexpr float nearPassScore = 100.0f;          // one near pass at multiplier 1
    static constexpr float slowMotionTimeScale = 0.25f;
    static constexpr float crashOutcomeDelay = 1.0f;  // game seconds before game over or realign
    static constexpr float startSlowmotionReserve = 1.5f;
    static constexpr float slowmotionRefillPerSecond = 0.05f;
    static constexpr float timeAttackWarningSeconds = 11;

    /// The race clock that stamps every recorded sample and event.
    static float multiplayerGameTime();

    /// Every class-wide field back to its value at the start of an app run (test fixtures, bots).
    static void resetClassWideState();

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
