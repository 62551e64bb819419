#pragma once
// The player profile: balances, owned cars with their upgrades and items, unlocked levels, high scores,
// settings, tutorial and offer flags, the server identity and a few timestamps. It is the one owner of the
// stored keys (the server settings record aside): every value is written to the preference store the moment
// it changes, so nothing needs saving at exit. A few values read often are kept in memory after their first
// read.
//
// Sections: balances · identity · settings · progress · offers · cars · levels · reset.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/enums.h"
#include "data/mini_game_prize.h"
#include "platform/engine/event.h"
#include "platform/prefs/preference_store.h"

namespace ks {

class CarData;
class GarageItem;

class DataController {
  public:
    /// The profile of this run of the app, created on first use.
    static DataController& instance();
    /// Drops the profile object; the next instance() builds a fresh one that reads everything from the store
    /// again (what a restart of the app does).
    static void resetInstance();

    DataController();

    /// The catalogue the profile counts owned cars in and checks stored choices against. The app services set
    /// it when they load the catalogue; without one, every stored choice is taken as it is.
    static void setCatalogue(const std::vector<CarData>* cars);
    static const std::vector<CarData>* catalogue();

    // Change events, raised synchronously inside the write that causes them.
    static inline Event<> coinsChanged;
    static inline Event<> ticketsChanged;
    static inline Event<float> sfxVolumeChanged;
    static inline Event<float> musicVolumeChanged;
    static inline Event<float> sensitivityChanged;
    static inline Event<> controlChanged;
    static inline Event<> accelerationChanged;
    static inline Event<> cameraChanged;
    static inline Event<int> qualityChanged;

    // Balances. Neither coin operation checks the sign: spending code checks the balance first. The reason
    // is not kept anywhere.
    int coins();
    int addCoins(int coin, CoinTransactionType coinType);
    int removeCoins(int coin, CoinTransactionType coinType);
    int tickets();
    void setTickets(int value);

    // Identity.
    int user_id();
    void setUser_id(int value);
    std::string pass();
    void setPass(const std::string& value);
    /// "Player" and five digits until the player signs in with the game service.
    std::string username();
    void setUsername(const std::string& value);
    int wins();
    /// Also queues the multiplayer-win achievements the new count earns.
    void setWins(int value);
    int launchCount();
    void setLaunchCount(int value);
    bool tokenSent();
    void setTokenSent(int value);
    std::string pushToken();
    void setPushToken(const std::string& value);
    void setReferrer(const std::string& value);
    /// UTC seconds of the first read, fixed at that read.
    int64_t installTimeStamp();
    int pushID1() { return pushID(1); }
    int pushID2() { return pushID(2); }
    int pushID3() { return pushID(3); }
    int pushID4() { return pushID(4); }
    int pushID5() { return pushID(5); }
    void setPushID1(int v) { setPushID(1, v); }
    void setPushID2(int v) { setPushID(2, v); }
    void setPushID3(int v) { setPushID(3, v); }
    void setPushID4(int v) { setPushID(4, v); }
    void setPushID5(int v) { setPushID(5, v); }
    int pushID(int n);  // n = 1..5
    void setPushID(int n, int value);
    /// The player turned the game-service sign-in down (signed out).
    bool rejectedSignIn();
    void setRejectedSignIn(bool value);

    // Settings.
    int qualityLevel();
    void setQualityLevel(int value);
    ControlMode controlMode();
    void setControlMode(ControlMode value);
    AccelerationMode accelerationMode();
    void setAccelerationMode(AccelerationMode value);
    CameraMode cameraMode();
    void setCameraMode(CameraMode value);
    /// The language the player chose in the settings (a code such as "de"); empty until one is chosen, so
    /// the game follows the system's language.
    std::string language();
    void setLanguage(const std::string& code);
    float sfxVolume();
    void setSfxVolume(float value);
    float musicVolume();
    void setMusicVolume(float value);
    float sensitivity();
    void setSensitivity(float value);
    float freeModeDensity();
    void setFreeModeDensity(float value);
    float freeModeSpeed();
    void setFreeModeSpeed(float value);
    /// "windowMode" (int, default 0): 0 a window, 1 fullscreen, as chosen in the settings; --fullscreen
    /// overrides it for one run. The full reset returns it (and the language) to the default.
    int windowMode();
    void setWindowMode(int value);
    /// "keyBinding_" + action name (int, default: the race's own key for the action, as a Key value): the
    /// keyboard key the player bound to a race action (KeyBindings). The full reset returns them to the
    /// defaults.
    int keyBinding(const std::string& action, int defaultKey);
    void setKeyBinding(const std::string& action, int key);
    /// "padBinding_" + action name (int, default: the pad button that drives the action before any binding,
    /// as a PadButton value): the gamepad button the player bound to a race action (KeyBindings). The full
    /// reset returns them to the defaults.
    int padBinding(const std::string& action, int defaultButton);
    void setPadBinding(const std::string& action, int button);

    // Progress. The high-score writes keep the larger of the stored and the given value.
    int highscoreForOneWay();
    void setHighscoreForOneWay(int value);
    int highscoreForTwoWay();
    void setHighscoreForTwoWay(int value);
    int highscoreForTimeAttack();
    void setHighscoreForTimeAttack(int value);
    float highscoreForMaxDistance();
    void setHighscoreForMaxDistance(float value);
    /// The best-score modes kept per level: "oneway", "twoway" and "timeattack"; empty for a race kind that
    /// keeps no best score (free ride, multiplayer).
    static std::string highscoreMode(GameType type, LaneType lanes);
    /// "highscore_" + level id + "_" + mode (int, default 0): the best score of one level in one mode. The
    /// all-levels bests above stay as they are; a profile from before these keys had only them, and the
    /// first read credits each of them to the level the player last chose (flag "levelHighscoresMigrated"),
    /// so a best score set then still shows on its level.
    int levelHighscore(const std::string& levelId, const std::string& mode);
    /// Keeps the larger of the stored and the given score; says whether the given one was larger.
    bool setLevelHighscore(const std::string& levelId, const std::string& mode, int value);
    /// Best (lowest) time in seconds for a multiplayer race of km kilometres; 0 = none yet.
    float getHighScoreForDistance(int km);
    /// Stores the time when it beats the stored one (or there is none); says whether it did.
    bool setHighScoreForDistance(int km, float time);
    // The controls and high-speed tutorials share one stored flag: finishing either marks both seen.
    bool shouldDisplayTutorialForControls();
    void setShouldDisplayTutorialForControls(bool value);
    bool shouldDisplayTutorialForHighSpeed();
    void setShouldDisplayTutorialForHighSpeed(bool value);
    bool shouldDisplayTutorialForSlowMotion();
    void setShouldDisplayTutorialForSlowMotion(bool value);
    bool shouldDisplayTutorialForNitro();
    void setShouldDisplayTutorialForNitro(bool value);
    int miniGameSpinCount();
    void setMiniGameSpinCount(int value);
    bool guaranteedCarWon();
    void setGuaranteedCarWon(bool value);
    int lastClaimedDailyBonusDayNumber();
    void setLastClaimedDailyBonusDayNumber(int value);
    /// The local calendar date from which the next daily bonus can be claimed. None on first use, and none
    /// when the stored text is not a date (logged as "wrong time: " and the text, then forgotten): either way
    /// the player starts again at day 1 and can claim at once.
    std::optional<std::chrono::year_month_day> nextBonusDate();
    void setNextBonusDate(std::chrono::year_month_day date);
    /// The prize a spin drew and has not paid yet: stored with the ticket the spin took, in the same write,
    /// under "miniGamePendingPrize", and cleared by the payment (and by a full reset). A damaged entry is
    /// logged and dropped.
    std::optional<MiniGamePrize> pendingMiniGamePrize();
    // Local-clock times (Utilities::currentTimestamp) of the last showing of a highlight or prompt.
    int64_t featureUsageDailyBonus();
    void setFeatureUsageDailyBonus(int64_t value);
    int64_t featureUsageShareCar();
    void setFeatureUsageShareCar(int64_t value);
    int64_t lastVersionRemindTime();
    void setLastVersionRemindTime(int64_t value);
    /// The model chosen last in the garage; the first catalogue car when the stored one is not in the
    /// catalogue.
    std::string lastSelectedCarModel();
    void setLastSelectedCarModel(const std::string& value);
    std::string lastSelectedLevel();
    void setLastSelectedLevel(const std::string& value);
    std::string lastSelectedGameMode();
    void setLastSelectedGameMode(const std::string& value);

    // Offers.
    bool offerFacebookCompleted();
    void setOfferFacebookCompleted(bool value);
    bool offerTwitterCompleted();
    void setOfferTwitterCompleted(bool value);
    bool offerSigninCompleted();
    void setOfferSigninCompleted(bool value);
    bool offerRateCompleted();
    void setOfferRateCompleted(bool value);
    bool offerPlusOneCompleted();
    void setOfferPlusOneCompleted(bool value);
    bool offerMultiplayerCompleted();
    void setOfferMultiplayerCompleted(bool value);
    /// ":"-separated completed app offers.
    std::string offerAppCompleted();
    void setOfferAppCompleted(const std::string& value);
    std::string appLink();
    void setAppLink(const std::string& value);

    // Cars.
    /// The starter car, bought or won cars, and cars inside a free period.
    bool isCarPurchased(const std::string& carModel);
    /// Also queues the cars-owned achievements the new count earns, when signed in.
    void setCarPurchased(const std::string& carModel, bool isPurchased);
    int getPurchasedCarCount();
    void setCarFreeUntil(const std::string& carModel, int64_t untilTimeStamp);
    /// Whole hours left of the car's free period, rounded up; 0 (and the period forgotten) once it is over.
    int hoursLeftForFreeCar(const std::string& carModel);
    int getMaxSpeedUpgradeLevelForCar(const std::string& carModel);
    int getBrakingUpgradeLevelForCar(const std::string& carModel);
    int getHandlingUpgradeLevelForCar(const std::string& carModel);
    int getAccelerationUpgradeLevelForCar(const std::string& carModel);
    int getNitroUpgradeLevelForCar(const std::string& carModel);
    void increaseMaxSpeedUpgradeLevel(const std::string& carModel);
    void increaseBrakingSpeedUpgradeLevel(const std::string& carModel);
    void increaseStrafeSpeedUpgradeLevel(const std::string& carModel);
    void increaseAccelerationUpgradeLevel(const std::string& carModel);
    void increaseNitroUpgradeLevel(const std::string& carModel);
    // Selected item indices; an index that does not fit the car's list reads as 0, the standard item.
    int getLastSelectedColorForCar(const std::string& carModel);
    void setLastSelectedColorForCar(const std::string& carModel, int index);
    int getLastSelectedDecalForCar(const std::string& carModel);
    void setLastSelectedDecalForCar(const std::string& carModel, int index);
    int getLastSelectedTiresForCar(const std::string& carModel);
    void setLastSelectedTiresForCar(const std::string& carModel, int index);
    /// "TARNWICK" until the player sets a plate; an empty plate stays empty.
    std::string getPlateForCar(const std::string& carModel);
    void setPlateForCar(const std::string& carModel, const std::string& newPlate);
    /// The item at index 0 of every kind is always owned.
    bool isGarageItemPurchased(const std::string& carModel, const GarageItem& item);
    void setGarageItemPurchased(const std::string& carModel, const GarageItem& item);

    // Levels. "village" and "winter" are free.
    bool isLevelUnlocked(const std::string& levelID);
    void unlockLevel(const std::string& levelID);

    /// Several profile changes that reach the store as one write: coins or tickets with whatever says they
    /// were paid (an offer's flag, a daily claim's date and streak day, a prize leaving the pending slot), so
    /// a kill of the game keeps all of them or none. Nothing is stored before commit(); the change events
    /// fire after it, once per balance touched.
    class Payment {
      public:
        explicit Payment(DataController& profile) : profile_(profile) {}
        Payment& addCoins(int coin, CoinTransactionType coinType);
        /// Negative spends.
        Payment& addTickets(int count);
        Payment& setCarPurchased(const std::string& carModel);
        Payment& setLastSelectedCarModel(const std::string& carModel);
        Payment& setLastSelectedTiresForCar(const std::string& carModel, int index);
        Payment& setGarageItemPurchased(const std::string& carModel, const GarageItem& item);
        /// The item as the car's stored choice of its kind (colour, decal or rims).
        Payment& setLastSelectedItemForCar(const std::string& carModel, const GarageItem& item);
        /// One more level of a stat: "maxSpeed", "acceleration", "handling", "braking", anything else nitro.
        Payment& raiseUpgradeLevel(const std::string& carModel, const std::string& upgradeType);
        Payment& setMiniGameSpinCount(int value);
        Payment& setGuaranteedCarWon(bool value);
        Payment& setPendingMiniGamePrize(const MiniGamePrize& prize);
        Payment& clearPendingMiniGamePrize();
        Payment& setLastClaimedDailyBonusDayNumber(int value);
        Payment& setNextBonusDate(std::chrono::year_month_day date);
        /// Marks multiplayer game `gameId` with `flag` ('b' bet taken, 'p' pot paid) in the settled games.
        Payment& markMultiplayerSettled(int gameId, char flag);
        /// FBLIKE, SIGNIN, RATE and TWITTER have a flag; other kinds have none and are ignored.
        Payment& setOfferCompleted(FreeOfferType offerType);
        void commit();

      private:
        DataController& profile_;
        PreferenceBatch batch_;
        std::optional<int> coinDelta_, ticketDelta_;
        bool carBought_ = false;
    };
    Payment payment() { return Payment(*this); }

    // Multiplayer games settled on this profile: the bet taken and the pot paid once per game id, whatever
    // retries, rematches or restarts bring. The last 100 games are kept under "multiplayerSettledGames" as
    // "ID:FLAGS" entries joined by commas, newest last (FLAGS: b = bet taken, p = pot paid); the full
    // reset clears it.
    static constexpr size_t settledGamesKept = 100;
    /// Takes the bet of game `gameId` once: false (nothing taken) when it was taken before, when the bet
    /// is not positive or the coins do not cover it. The coins and the game's mark are one write.
    bool takeMultiplayerBet(int gameId, int bet);
    /// Pays the pot of game `gameId` once: false (nothing paid) when it was paid before or `pot` is not
    /// positive.
    bool payMultiplayerPot(int gameId, int pot);
    bool isMultiplayerBetTaken(int gameId);
    bool isMultiplayerPotPaid(int gameId);

    /// Multiplayer uploads not yet acknowledged by the game server, as the matchmaking client writes them
    /// (under "multiplayerPendingUploads"); the full reset keeps them, as it keeps the server identity.
    std::string pendingMultiplayerUploads();
    void setPendingMultiplayerUploads(const std::string& value);

    /// Back to a fresh profile, keeping the server identity and its unsent multiplayer uploads, the
    /// daily-bonus calendar, the offers already rewarded and the tutorials already seen. The caller reloads
    /// the scene.
    void clearAll();

  private:
    PreferenceStore& store();
    void dropCaches();
    void queueCarAchievements();
    const CarData* findCar(const std::string& carModel) const;
    int upgradeLevel(const char* prefix, const std::string& carModel);
    /// The stored flags of a settled game ("" when unknown) and the ledger text with `flag` added for it.
    std::string settledFlags(int gameId);
    std::string settledWith(int gameId, char flag);
    void increaseUpgradeLevel(const char* prefix, const std::string& carModel);
    int selectedItemIndex(const char* prefix, const std::string& carModel, size_t listSize);
    void setInt64(const std::string& key, int64_t value);
    void migrateLevelHighscores();
    bool readTutorialControls(std::optional<bool>& copy);
    void writeTutorialControls(std::optional<bool>& copy, bool value);

    // In-memory copies; negative (or empty) means not read yet.
    int coins_ = -1;
    int tickets_ = -1;
    int launchCount_ = -1;
    int tokenSent_ = -1;
    std::optional<std::string> pushToken_;
    std::array<int, 5> pushIDs_{-1, -1, -1, -1, -1};
    int64_t installTimeStamp_ = -1;
    std::optional<bool> shouldDisplayTutorialForControls_;
    std::optional<bool> shouldDisplayTutorialForHighSpeed_;
    int qualityLevel_ = -1;
    float sfxVolume_ = -1;
    float sensitivity_ = -1;
    float musicVolume_ = -1;
    bool levelHighscoresMigrated_ = false;
};

}  // namespace ks
