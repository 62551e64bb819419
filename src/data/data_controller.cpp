/*
 * Keeps the player's profile: typed getters and setters become reads and writes of string keys in
 * the preference store, with the rules for balances, best scores, ownership and multiplayer
 * settlement on top. Some values, such as coins, tickets, volumes and push ids, also have a copy
 * in memory that loads on first read and is written together with the store. Callers share one
 * object through instance(), while the catalogue pointer lives beside it and is set separately.
 * Changes that belong together are collected in a Payment and reach the store, the copies and the
 * listeners at commit(). clearAll() reads the values that outlive a reset, empties the store,
 * drops the copies and writes those values back, in that order.
 */
#include "data/data_controller.h"

// Sections: instance and catalogue · balances · identity · settings · progress (bonus date) · offers · cars ·
// levels · reset.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <random>

#include "data/achievements.h"
#include "data/car_data.h"
#include "data/constants.h"
#include "data/garage_item.h"
#include "data/utilities.h"
#include "platform/engine/log.h"
#include "platform/prefs/preference_store.h"

namespace ks {

namespace {

// The slot is a static inside a function, so it exists from the first call on, even when that call
// comes from another file's static initialiser.
std::unique_ptr<DataController>& instanceSlot() {
    static std::unique_ptr<DataController> slot;
    return slot;
}

// Not owned, and null until setCatalogue() is called. It sits outside the object, so
// resetInstance() leaves it in place.
const std::vector<CarData>* catalogue_ = nullptr;

// This model counts as owned without any stored flag, and it is the selected car of a profile that
// has not chosen one.
constexpr const char* starterCar = "golf_r4";
// Stands for "no plate stored yet" when getPlateForCar() reads the store; a plate with exactly
// this text would be replaced by the default one.
constexpr const char* emptyPlate = "_EMPTY_";
constexpr const char* defaultPlate = "TARNWICK";

// Keys of the cached values and of values clearAll keeps.
constexpr const char* kCoins = "coins";
constexpr const char* kTickets = "ticketCount";
constexpr const char* kLaunchCount = "launchCount";
constexpr const char* kTokenSent = "tokenSent";
constexpr const char* kPushToken = "pushToken";
constexpr const char* kInstallTimeStamp = "installTimeStamp";
constexpr const char* kTutorialControls = "tutorialControls";
constexpr const char* kTutorialSlowMotion = "tutorialSlowMotion";
constexpr const char* kTutorialNitro = "tutorialNitro";
constexpr const char* kQualityLevel = "qualityLevel";
constexpr const char* kSfx = "sfx";
constexpr const char* kMusic = "music";
constexpr const char* kSensitivity = "sensitivity";
constexpr const char* kUserId = "user_id";
constexpr const char* kPass = "pass";
constexpr const char* kNextBonusDate = "nextBonusDate";
constexpr const char* kLastClaimedDay = "lastClaimedDailyBonusDayNumber";
constexpr const char* kOfferFacebook = "offerFBComplete";
constexpr const char* kOfferTwitter = "offerTwitterComplete";
constexpr const char* kOfferSignin = "offerGoogleComplete";
constexpr const char* kOfferRate = "offerRateComplete";
constexpr const char* kOfferPlusOne = "offerPlusOneComplete";
constexpr const char* kOfferApp = "offerApp";
constexpr const char* kPendingPrize = "miniGamePendingPrize";
constexpr const char* kSettledGames = "multiplayerSettledGames";
constexpr const char* kPendingUploads = "multiplayerPendingUploads";
constexpr const char* kSpinCount = "miniGameSpinCount";
constexpr const char* kGuaranteedCarWon = "guaranteedCarWon";
constexpr const char* kLastSelectedCar = "lastSelectedCarModel";

// Per-car key prefixes; the car's model follows.
constexpr const char* kCarMaxSpeed = "carMaxSpeed_";
constexpr const char* kCarBraking = "carBrakingSpeed_";
// Handling levels live under this prefix. The text is part of the stored key, so changing it would
// make existing levels read as 0.
constexpr const char* kCarStrafe = "carStrafeSpeed_";
constexpr const char* kCarAcceleration = "carAcceleration_";
constexpr const char* kCarNitro = "carNitro_";
constexpr const char* kCarColor = "carLastSelectedColor_";
constexpr const char* kCarDecal = "carLastSelectedDecal_";
constexpr const char* kCarTires = "carLastSelectedTires_";

// Gives "pushID1" to "pushID5" for the numbers that pushID() and setPushID() let through.
std::string pushIDKey(int n) { return "pushID" + std::to_string(n); }

// ---- Bonus dates
// -------------------------------------------------------------------------------------------

std::string isoDate(std::chrono::year_month_day d) {
    char buf[32];
    // Zero padding gives 7 March 2026 as "2026-03-07". The four-digit first part is what makes
    // parseBonusDate() read the text back year first.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buf;
}

std::optional<std::chrono::year_month_day> makeDate(int y, int m, int d) {
    // The ranges are tested before the casts to unsigned below. The lower bound also turns away
    // three-digit years, which the parser passes on as they are.
    if (y < 1970 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                     std::chrono::day{static_cast<unsigned>(d)}};
    // Catches days that the ranges above let through but the month does not have, such as 31 April
    // or 29 February 2025.
    if (!date.ok()) return std::nullopt;
    return date;
}

// "yyyy-MM-dd" as written now; older profiles hold the device's short date of the day they were written:
// "M/d/yyyy" (US), "d/M/yyyy" (most of Europe), "d.M.yyyy", "d-M-yyyy", "yyyy/M/d", "yyyy. M. d." and
// two-digit years, sometimes with a time after the date. A slash date whose first part cannot be a month is
// read day first; otherwise month first, as the old default culture wrote it.
std::optional<std::chrono::year_month_day> parseBonusDate(const std::string& text) {
    // The text is cut into runs of digits here; which run is the day, month or year is decided
    // only once all three are known.
    std::vector<std::string> parts;
    std::string cur;
    // Zero means that no separator has been seen; the first one found fixes the character the rest
    // of the date must use.
    char separator = 0;
    bool afterSeparator = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            cur += c;
            afterSeparator = false;
        } else if (c == '-' || c == '/' || c == '.') {
            // A separator needs digits before it, so "-2026" and "12//3" are refused and no empty
            // part ever reaches the number conversion.
            if (cur.empty()) return std::nullopt;
            if (separator == 0)
                separator = c;
            else if (c != separator)
                return std::nullopt;
            // The part is closed by its separator, so a trailing dot as in "2026. 12. 24." closes
            // the third part and leaves nothing over for the end of the loop.
            parts.push_back(cur);
            cur.clear();
            afterSeparator = true;
        } else if (c == ' ' && afterSeparator && parts.size() < 3) {
            continue;  // "2026. 12. 24."
        } else if (c == ' ' && parts.size() >= 2) {
            // In "24.12.2026 10:30" two parts are closed at the space and "2026" is still in cur;
            // the push after the loop makes it the third.
            break;  // a time after the date
        } else {
            return std::nullopt;
        }
    }
    // A date normally ends without a separator, so its last part is still waiting here.
    if (!cur.empty()) parts.push_back(cur);
    if (parts.size() != 3) return std::nullopt;
    // Four digits at most keeps std::stoi below from ever running out of range on a damaged text.
    for (auto& p : parts)
        if (p.size() > 4) return std::nullopt;
    // Cannot throw: every part is non-empty, holds digits only and is at most four long.
    auto num = [&](int i) { return std::stoi(parts[static_cast<size_t>(i)]); };
    if (parts[0].size() == 4) return makeDate(num(0), num(1), num(2));  // year first
    // One or two digits count from 2000, so 26 becomes 2026. A three-digit year stays as it is and
    // is refused by makeDate().
    int year = parts[2].size() <= 2 ? 2000 + num(2) : num(2);
    // "24.12.2026" gives year 2026, month 12, day 24. Dots and dashes are never tried month first,
    // so "12-24-2026" fails on month 24.
    if (separator == '.' || separator == '-') return makeDate(year, num(1), num(0));  // d.M.yyyy, d-M-yyyy
    // Only slash dates get here. "24/12/2026" cannot start with a month, so it is read as 24
    // December.
    if (num(0) > 12) return makeDate(year, num(1), num(0));
    // An ambiguous date falls to month first: "3/4/2026" becomes 4 March.
    return makeDate(year, num(0), num(1));
}

}  // namespace

// ---- Instance and catalogue ------------------------------------------------------------------------------

DataController& DataController::instance() {
    auto& slot = instanceSlot();
    // The object is built on the first call, and again on the first call after resetInstance().
    if (!slot) slot = std::make_unique<DataController>();
    return *slot;
}

// Destroys the object with its copies in memory but leaves the store alone. References taken from
// instance() earlier are dead after this; the next instance() starts with nothing loaded.
void DataController::resetInstance() { instanceSlot().reset(); }

DataController::DataController() = default;

// Keeps just the pointer, so the caller must keep the vector alive and must not resize it while a
// pointer from findCar() is in use.
void DataController::setCatalogue(const std::vector<CarData>* cars) { catalogue_ = cars; }
const std::vector<CarData>* DataController::catalogue() { return catalogue_; }

PreferenceStore& DataController::store() { return preferences(); }

// Compares models exactly, from the front, so the first car wins if two share a model. Null means
// that no catalogue is set or that the model is not in it.
const CarData* DataController::findCar(const std::string& carModel) const {
    if (!catalogue_) return nullptr;
    for (const CarData& car : *catalogue_)
        if (car.model == carModel) return &car;
    return nullptr;
}

void DataController::setInt64(const std::string& key, int64_t value) {
    // The value is narrowed and stored with setInt, which is why the getters that pair with this
    // read with getInt. Free-car periods do not go through here because they need the full 64
    // bits.
    store().setInt(key, Utilities::clampToInt32(value));
}

// ---- Balances --------------------------------------------------------------------------------------------

int DataController::coins() {
    // A negative copy means not loaded yet. The starting coins are just the default of the read
    // and are not written until the balance first changes.
    if (coins_ < 0) coins_ = store().getInt(kCoins, Constants::startingCoins);
    return coins_;
}

// Starts from coins() so that the stored balance is loaded before the sum. The copy and the store
// are both written before the event, so a listener that asks for the balance gets the new one.
int DataController::addCoins(int coin, CoinTransactionType /*coinType*/) {
    int value = coins() + coin;
    coins_ = value;
    store().setInt(kCoins, value);
    coinsChanged.raise();
    return value;
}

// Subtracts without comparing with the balance; the caller has to know that the coins are there,
// as takeMultiplayerBet() finds out before it charges.
int DataController::removeCoins(int coin, CoinTransactionType /*coinType*/) {
    int value = coins() - coin;
    coins_ = value;
    store().setInt(kCoins, value);
    coinsChanged.raise();
    return value;
}

int DataController::tickets() {
    if (tickets_ < 0) tickets_ = store().getInt(kTickets, 0);
    return tickets_;
}

// Replaces the whole count rather than adding to it; Payment::addTickets() is the way to add.
void DataController::setTickets(int value) {
    tickets_ = value;
    store().setInt(kTickets, value);
    ticketsChanged.raise();
}

// ---- Identity --------------------------------------------------------------------------------------------

int DataController::user_id() { return store().getInt(kUserId, 0); }
void DataController::setUser_id(int value) { store().setInt(kUserId, value); }
std::string DataController::pass() { return store().getString(kPass, ""); }
void DataController::setPass(const std::string& value) { store().setString(kPass, value); }

std::string DataController::username() {
    // The marker cannot be a name: a missing name and one the store could not read back both get a new one.
    const std::string missing(1, '\0');
    if (std::string stored = store().getString("name", missing); stored != missing) return stored;
    // Not a race draw: the game's generator is left alone so seeded traffic stays as the server laid it out.
    std::random_device device;
    // The remainder runs from 0 to 89999, so the names run from Player10000 to Player99999 and
    // have five digits throughout.
    std::string name = "Player" + std::to_string(10000 + static_cast<int>(device() % 90000u));
    // Stored at once, or the next call would draw a different name.
    store().setString("name", name);
    return name;
}
void DataController::setUsername(const std::string& value) { store().setString("name", value); }

int DataController::wins() { return store().getInt("wins", 0); }

// The tiers are nested because their thresholds rise (3, 10, 30): 12 wins queue bronze and silver.
// Every write at or above a threshold queues its tier again, not just the write that crosses it.
void DataController::setWins(int value) {
    store().setInt("wins", value);
    if (value >= Constants::achievementRacerBronzeCount) {
        Achievements::prepareAchievementForUnlock(Constants::achievementRacerBronze);
        if (value >= Constants::achievementRacerSilverCount) {
            Achievements::prepareAchievementForUnlock(Constants::achievementRacerSilver);
            if (value >= Constants::achievementRacerGoldCount)
                Achievements::prepareAchievementForUnlock(Constants::achievementRacerGold);
        }
    }
    // Runs whatever the number of wins, so achievements queued elsewhere are sent on from here as
    // well.
    Achievements::unlockPendingAchievements();
}

int DataController::launchCount() {
    if (launchCount_ < 0) launchCount_ = store().getInt(kLaunchCount, 0);
    return launchCount_;
}
void DataController::setLaunchCount(int value) {
    launchCount_ = value;
    store().setInt(kLaunchCount, value);
}

bool DataController::tokenSent() {
    // The copy is an int rather than a bool so that -1 can mean not loaded; a stored value above 0
    // counts as sent.
    if (tokenSent_ < 0) tokenSent_ = store().getInt(kTokenSent, 0);
    return tokenSent_ > 0;
}
void DataController::setTokenSent(int value) {
    tokenSent_ = value;
    store().setInt(kTokenSent, value);
}

std::string DataController::pushToken() {
    // An optional is used because the empty string is a real value here, no token, and could not
    // also mean not loaded.
    if (!pushToken_) pushToken_ = store().getString(kPushToken, "");
    return *pushToken_;
}
void DataController::setPushToken(const std::string& value) {
    pushToken_ = value;
    store().setString(kPushToken, value);
}

void DataController::setReferrer(const std::string& value) { store().setString("referrer", value); }

// The first call on a new profile fixes the time: now is the default of the read and is written
// straight back. Later calls, in this session or another, return that stored value.
int64_t DataController::installTimeStamp() {
    if (installTimeStamp_ < 0) {
        int now = Utilities::clampToInt32(Utilities::currentUtcTimestamp());
        installTimeStamp_ = store().getInt(kInstallTimeStamp, now);
        store().setInt(kInstallTimeStamp, static_cast<int>(installTimeStamp_));
    }
    return installTimeStamp_;
}

int DataController::pushID(int n) {
    // Numbers outside 1 to 5 have no slot in the array. They read as 0, the same as an id that was
    // never set, and setPushID() ignores them.
    if (n < 1 || n > 5) return 0;
    // Bound by reference so that the load on the next line fills the array: pushID(3) uses slot 2
    // and key "pushID3".
    int& copy = pushIDs_[static_cast<size_t>(n - 1)];
    if (copy < 0) copy = store().getInt(pushIDKey(n), 0);
    return copy;
}
void DataController::setPushID(int n, int value) {
    if (n < 1 || n > 5) return;
    pushIDs_[static_cast<size_t>(n - 1)] = value;
    store().setInt(pushIDKey(n), value);
}

bool DataController::rejectedSignIn() { return store().getBool("rejectedSignIn", false); }
void DataController::setRejectedSignIn(bool value) { store().setBool("rejectedSignIn", value); }

// ---- Settings --------------------------------------------------------------------------------------------

int DataController::qualityLevel() {
    // The level worked out for the device is used as the default and not stored here, so without a
    // stored choice it is worked out again in the next session.
    if (qualityLevel_ < 0)
        qualityLevel_ = store().getInt(kQualityLevel, Utilities::calculateDeviceQualityLevel());
    return qualityLevel_;
}
void DataController::setQualityLevel(int value) {
    // A value equal to the copy is neither written nor announced. Before the first read the copy
    // is -1, so a valid level then goes through even if the store already holds it.
    if (value == qualityLevel_) return;
    qualityLevel_ = value;
    store().setInt(kQualityLevel, value);
    qualityChanged.raise(value);
}

// The three modes are read from the store every time and every write announces itself, equal or not: the
// settings screen relies on a press always refreshing the race's controls.
ControlMode DataController::controlMode() {
    return static_cast<ControlMode>(
        store().getInt("controlMode", static_cast<int>(Utilities::defaultControlMode())));
}
void DataController::setControlMode(ControlMode value) {
    store().setInt("controlMode", static_cast<int>(value));
    controlChanged.raise();
}
AccelerationMode DataController::accelerationMode() {
    return static_cast<AccelerationMode>(
        store().getInt("accelerationMode", static_cast<int>(AccelerationMode::MANUEL)));
}
void DataController::setAccelerationMode(AccelerationMode value) {
    store().setInt("accelerationMode", static_cast<int>(value));
    accelerationChanged.raise();
}
// Any number other than 1 is treated as 0, on reading and on writing alike, so callers see just
// these two modes.
int DataController::windowMode() { return store().getInt("windowMode", 0) == 1 ? 1 : 0; }
void DataController::setWindowMode(int value) { store().setInt("windowMode", value == 1 ? 1 : 0); }
// The default comes from the caller and is not stored, so a changed default reaches every player
// who has not rebound that action.
int DataController::keyBinding(const std::string& action, int defaultKey) {
    return store().getInt("keyBinding_" + action, defaultKey);
}
void DataController::setKeyBinding(const std::string& action, int key) {
    store().setInt("keyBinding_" + action, key);
}

int DataController::padBinding(const std::string& action, int defaultButton) {
    return store().getInt("padBinding_" + action, defaultButton);
}
void DataController::setPadBinding(const std::string& action, int button) {
    store().setInt("padBinding_" + action, button);
}

CameraMode DataController::cameraMode() {
    return static_cast<CameraMode>(store().getInt("cameraMode", static_cast<int>(CameraMode::TOP)));
}
void DataController::setCameraMode(CameraMode value) {
    store().setInt("cameraMode", static_cast<int>(value));
    cameraChanged.raise();
}
std::string DataController::language() { return store().getString("language", ""); }
void DataController::setLanguage(const std::string& code) { store().setString("language", code); }

float DataController::sfxVolume() {
    // The marker is -1 because 0 is a valid volume, silence. Comparing floats exactly works here
    // since the marker is assigned, never calculated.
    if (sfxVolume_ == -1) sfxVolume_ = store().getFloat(kSfx, 1);
    return sfxVolume_;
}
void DataController::setSfxVolume(float value) {
    // Stops repeated writes and events while the value stays the same. The music volume and the
    // sensitivity follow the same pattern.
    if (value == sfxVolume_) return;
    sfxVolume_ = value;
    store().setFloat(kSfx, value);
    sfxVolumeChanged.raise(value);
}
float DataController::musicVolume() {
    if (musicVolume_ == -1) musicVolume_ = store().getFloat(kMusic, 1);
    return musicVolume_;
}
void DataController::setMusicVolume(float value) {
    if (value == musicVolume_) return;
    musicVolume_ = value;
    store().setFloat(kMusic, value);
    musicVolumeChanged.raise(value);
}
float DataController::sensitivity() {
    if (sensitivity_ == -1) sensitivity_ = store().getFloat(kSensitivity, 6);
    return sensitivity_;
}
void DataController::setSensitivity(float value) {
    if (value == sensitivity_) return;
    sensitivity_ = value;
    store().setFloat(kSensitivity, value);
    sensitivityChanged.raise(value);
}

float DataController::freeModeDensity() { return store().getFloat("freeModeDensity", 0.5f); }
void DataController::setFreeModeDensity(float value) { store().setFloat("freeModeDensity", value); }
float DataController::freeModeSpeed() { return store().getFloat("freeModeSpeed", 0.5f); }
void DataController::setFreeModeSpeed(float value) { store().setFloat("freeModeSpeed", value); }

// ---- Progress --------------------------------------------------------------------------------------------

int DataController::highscoreForOneWay() { return store().getInt("highscoreForOneWay", 0); }
// Keeps the larger score: with 900 stored, 700 changes nothing. The order matters, because a new
// best written before the move would be credited to the last selected level, wherever it was set.
void DataController::setHighscoreForOneWay(int value) {
    migrateLevelHighscores();  // the old best goes to its level before a new one can join it
    store().setInt("highscoreForOneWay", std::max(highscoreForOneWay(), value));
}
int DataController::highscoreForTwoWay() { return store().getInt("highscoreForTwoWay", 0); }
void DataController::setHighscoreForTwoWay(int value) {
    migrateLevelHighscores();  // the old best goes to its level before a new one can join it
    store().setInt("highscoreForTwoWay", std::max(highscoreForTwoWay(), value));
}
int DataController::highscoreForTimeAttack() { return store().getInt("highscoreForTimeAttack", 0); }
void DataController::setHighscoreForTimeAttack(int value) {
    migrateLevelHighscores();  // the old best goes to its level before a new one can join it
    store().setInt("highscoreForTimeAttack", std::max(highscoreForTimeAttack(), value));
}
float DataController::highscoreForMaxDistance() { return store().getFloat("highscoreForMaxDistance", 0); }
// Has no migration step because distances are not among the bests that move to a level.
void DataController::setHighscoreForMaxDistance(float value) {
    store().setFloat("highscoreForMaxDistance", std::max(highscoreForMaxDistance(), value));
}

std::string DataController::highscoreMode(GameType type, LaneType lanes) {
    if (type == GameType::TIME_ATTACK) return "timeattack";
    // Every lane type other than FOURLANES counts as two-way.
    if (type == GameType::ENDLESS) return lanes == LaneType::FOURLANES ? "oneway" : "twoway";
    // Other game types have no best per level; setLevelHighscore() refuses this empty name.
    return "";
}

// Copies the single best of each mode to one level, once per profile. The member flag saves the
// store lookup for the rest of the session, while the stored flag keeps later sessions from
// repeating the copy.
void DataController::migrateLevelHighscores() {
    if (levelHighscoresMigrated_) return;
    levelHighscoresMigrated_ = true;
    if (store().getBool("levelHighscoresMigrated", false)) return;
    // The level the old single bests were most likely set on; a player who never chose one raced the
    // level a race runs on before any choice.
    std::string level = lastSelectedLevel();
    if (level.empty()) level = Constants::defaultLevel;
    const std::pair<const char*, int> old[] = {{"oneway", highscoreForOneWay()},
                                               {"twoway", highscoreForTwoWay()},
                                               {"timeattack", highscoreForTimeAttack()}};
    for (const auto& [mode, best] : old) {
        const std::string key = "highscore_" + level + "_" + mode;
        // With level "desert" a one-way best of 800 goes to "highscore_desert_oneway", unless that
        // key already holds 800 or more. The old single bests stay where they are.
        if (best > store().getInt(key, 0)) store().setInt(key, best);
    }
    // Written last, so a migration cut short runs again next time; the comparison above makes the
    // repeat harmless.
    store().setBool("levelHighscoresMigrated", true);
}

int DataController::levelHighscore(const std::string& levelId, const std::string& mode) {
    // Runs before the read, or a best from an older profile would look like 0 and could be beaten
    // by a lower score.
    migrateLevelHighscores();
    return store().getInt("highscore_" + levelId + "_" + mode, 0);
}

bool DataController::setLevelHighscore(const std::string& levelId, const std::string& mode, int value) {
    if (levelId.empty() || mode.empty()) return false;
    // An equal score is not a new best, and since a missing one reads as 0, a score of 0 is never
    // stored. The lookup also brings in any old best first.
    if (value <= levelHighscore(levelId, mode)) return false;
    store().setInt("highscore_" + levelId + "_" + mode, value);
    return true;
}

float DataController::getHighScoreForDistance(int km) {
    return store().getFloat("highScoreMultiplayer" + std::to_string(km), 0);
}
bool DataController::setHighScoreForDistance(int km, float time) {
    float stored = getHighScoreForDistance(km);
    // These are times, so lower is better, and 0 means none yet. With 61.5 stored, 60 replaces it
    // and 70 does not; with 0 stored, any time does.
    bool better = time < stored || stored == 0;
    if (better) store().setFloat("highScoreMultiplayer" + std::to_string(km), time);
    return better;
}

bool DataController::readTutorialControls(std::optional<bool>& copy) {
    if (!copy) copy = store().getBool(kTutorialControls, true);
    // The copy is filled by now, so the false here is never what comes back; an unset key has
    // already become true.
    return copy.value_or(false);
}
void DataController::writeTutorialControls(std::optional<bool>& copy, bool value) {
    // Compares with the copy passed in, which is one of the two members set below. A copy that was
    // never read is empty and so does not stop the write.
    if (copy && *copy == value) return;
    // Both properties read this one key: the other's copy follows, or a player who has just finished the
    // controls tutorial would still get the high-speed one in this session (and never after a restart).
    shouldDisplayTutorialForControls_ = value;
    shouldDisplayTutorialForHighSpeed_ = value;
    store().setBool(kTutorialControls, value);
}
bool DataController::shouldDisplayTutorialForControls() {
    return readTutorialControls(shouldDisplayTutorialForControls_);
}
void DataController::setShouldDisplayTutorialForControls(bool value) {
    writeTutorialControls(shouldDisplayTutorialForControls_, value);
}
bool DataController::shouldDisplayTutorialForHighSpeed() {
    return readTutorialControls(shouldDisplayTutorialForHighSpeed_);
}
void DataController::setShouldDisplayTutorialForHighSpeed(bool value) {
    writeTutorialControls(shouldDisplayTutorialForHighSpeed_, value);
}
bool DataController::shouldDisplayTutorialForSlowMotion() {
    // Unset means true, so the tutorial keeps being offered until someone stores false. There is
    // no copy in memory to keep in step, unlike the controls flag.
    return store().getBool(kTutorialSlowMotion, true);
}
void DataController::setShouldDisplayTutorialForSlowMotion(bool value) {
    store().setBool(kTutorialSlowMotion, value);
}
bool DataController::shouldDisplayTutorialForNitro() { return store().getBool(kTutorialNitro, true); }
void DataController::setShouldDisplayTutorialForNitro(bool value) { store().setBool(kTutorialNitro, value); }

int DataController::miniGameSpinCount() { return store().getInt(kSpinCount, 0); }
void DataController::setMiniGameSpinCount(int value) { store().setInt(kSpinCount, value); }
bool DataController::guaranteedCarWon() { return store().getBool(kGuaranteedCarWon, false); }
void DataController::setGuaranteedCarWon(bool value) { store().setBool(kGuaranteedCarWon, value); }

// Reading leaves a valid prize in the store; it goes when a payment calls
// clearPendingMiniGamePrize(). A text that cannot be read is deleted, so its warning is logged
// once.
std::optional<MiniGamePrize> DataController::pendingMiniGamePrize() {
    if (!store().hasKey(kPendingPrize)) return std::nullopt;
    std::string text = store().getString(kPendingPrize, "");
    if (auto prize = MiniGamePrize::fromText(text)) return prize;
    Log::warning("prize game: the unpaid prize \"" + text + "\" cannot be read; it is dropped");
    store().deleteKey(kPendingPrize);
    return std::nullopt;
}
int DataController::lastClaimedDailyBonusDayNumber() { return store().getInt(kLastClaimedDay, 0); }
void DataController::setLastClaimedDailyBonusDayNumber(int value) { store().setInt(kLastClaimedDay, value); }

// An empty result covers two cases, a player who has never had a date and a stored text that could
// not be read.
std::optional<std::chrono::year_month_day> DataController::nextBonusDate() {
    if (!store().hasKey(kNextBonusDate)) return std::nullopt;  // first use
    std::string text = store().getString(kNextBonusDate, "");
    if (auto date = parseBonusDate(text)) {
        // A date in an older form is rewritten once, so the calendar no longer depends on how it was read.
        std::string iso = isoDate(*date);
        // "12/24/2026" is replaced by "2026-12-24"; a date already in that form causes no write.
        if (iso != text) store().setString(kNextBonusDate, iso);
        return *date;
    }
    // Forgotten once logged: the player is treated as new to the bonus rather than locked out of it.
    Log::warning("wrong time: " + text);
    store().deleteKey(kNextBonusDate);
    return std::nullopt;
}
void DataController::setNextBonusDate(std::chrono::year_month_day date) {
    store().setString(kNextBonusDate, isoDate(date));
}

int64_t DataController::featureUsageDailyBonus() { return store().getInt("featureUsageDailyBonus", 0); }
void DataController::setFeatureUsageDailyBonus(int64_t value) { setInt64("featureUsageDailyBonus", value); }
int64_t DataController::featureUsageShareCar() { return store().getInt("featureUsageShareCar", 0); }
void DataController::setFeatureUsageShareCar(int64_t value) { setInt64("featureUsageShareCar", value); }
int64_t DataController::lastVersionRemindTime() { return store().getInt("lastVersionRemindTime", 0); }
void DataController::setLastVersionRemindTime(int64_t value) { setInt64("lastVersionRemindTime", value); }

// The replacement is returned but not stored, so the player's own choice comes back if its car
// does. Without a catalogue, or with an empty one, the stored model is returned as it is.
std::string DataController::lastSelectedCarModel() {
    std::string model = store().getString(kLastSelectedCar, starterCar);
    // A car removed from the catalogue (or an edited store) must not leave the garage without a car to show.
    if (catalogue_ && !catalogue_->empty() && !findCar(model)) return catalogue_->front().model;
    return model;
}
void DataController::setLastSelectedCarModel(const std::string& value) {
    store().setString(kLastSelectedCar, value);
}
std::string DataController::lastSelectedLevel() { return store().getString("lastSelectedLevel", ""); }
void DataController::setLastSelectedLevel(const std::string& value) {
    store().setString("lastSelectedLevel", value);
}
std::string DataController::lastSelectedGameMode() { return store().getString("lastSelectedGameMode", ""); }
void DataController::setLastSelectedGameMode(const std::string& value) {
    store().setString("lastSelectedGameMode", value);
}

// ---- Offers ----------------------------------------------------------------------------------------------

bool DataController::offerFacebookCompleted() { return store().getBool(kOfferFacebook, false); }
void DataController::setOfferFacebookCompleted(bool value) { store().setBool(kOfferFacebook, value); }
bool DataController::offerTwitterCompleted() { return store().getBool(kOfferTwitter, false); }
void DataController::setOfferTwitterCompleted(bool value) { store().setBool(kOfferTwitter, value); }
bool DataController::offerSigninCompleted() { return store().getBool(kOfferSignin, false); }
void DataController::setOfferSigninCompleted(bool value) { store().setBool(kOfferSignin, value); }
bool DataController::offerRateCompleted() { return store().getBool(kOfferRate, false); }
void DataController::setOfferRateCompleted(bool value) { store().setBool(kOfferRate, value); }
bool DataController::offerPlusOneCompleted() { return store().getBool(kOfferPlusOne, false); }
void DataController::setOfferPlusOneCompleted(bool value) { store().setBool(kOfferPlusOne, value); }
bool DataController::offerMultiplayerCompleted() {
    return store().getBool("offerMultiplayerCompleted", false);
}
void DataController::setOfferMultiplayerCompleted(bool value) {
    store().setBool("offerMultiplayerCompleted", value);
}
std::string DataController::offerAppCompleted() { return store().getString(kOfferApp, ""); }
void DataController::setOfferAppCompleted(const std::string& value) { store().setString(kOfferApp, value); }
std::string DataController::appLink() { return store().getString("appLink", ""); }
void DataController::setAppLink(const std::string& value) { store().setString("appLink", value); }

// ---- Cars ------------------------------------------------------------------------------------------------

bool DataController::isCarPurchased(const std::string& carModel) {
    // Answered before the store is asked, so a new or damaged profile still owns one car.
    if (carModel == starterCar) return true;
    if (store().getBool("carPurchased_" + carModel, false)) return true;
    // A lent car counts as owned while its period lasts. This call can also delete the key of a
    // period that has ended.
    return hoursLeftForFreeCar(carModel) > 0;
}

void DataController::setCarPurchased(const std::string& carModel, bool isPurchased) {
    // The flag goes to the store first because the count behind the achievements reads it back
    // from there.
    store().setBool("carPurchased_" + carModel, isPurchased);
    if (isPurchased) queueCarAchievements();
}

void DataController::queueCarAchievements() {
    // Without a sign-in nothing is counted or queued; the tiers are worked out again from the
    // whole collection at the next purchase.
    if (!Achievements::signedIn()) return;
    // The tiers are tested separately against the same count: 5 cars queue bronze and silver.
    int owned = getPurchasedCarCount();
    if (owned >= Constants::achievementRichieRichBronzeCount)
        Achievements::prepareAchievementForUnlock(Constants::achievementRichieRichBronze);
    if (owned >= Constants::achievementRichieRichSilverCount)
        Achievements::prepareAchievementForUnlock(Constants::achievementRichieRichSilver);
    if (owned >= Constants::achievementRichieRichGoldCount)
        Achievements::prepareAchievementForUnlock(Constants::achievementRichieRichGold);
    Achievements::unlockPendingAchievements();
}

int DataController::getPurchasedCarCount() {
    if (!catalogue_) return 0;
    // Each car answers for itself, so free, VIP and lent cars are counted along with the bought
    // ones. Their answers come through instance().
    return static_cast<int>(std::count_if(catalogue_->begin(), catalogue_->end(),
                                          [](const CarData& car) { return car.isPurchased(); }));
}

// Kept in 64 bits: a free period that ends after 2038 must not wrap or be cut short.
void DataController::setCarFreeUntil(const std::string& carModel, int64_t untilTimeStamp) {
    store().setInt64("carFree_" + carModel, untilTimeStamp);
}

int DataController::hoursLeftForFreeCar(const std::string& carModel) {
    const std::string key = "carFree_" + carModel;
    int64_t until = store().getInt64(key, 0);
    // Zero doubles as "no free period", the same as a missing key.
    if (until == 0) return 0;
    int64_t now = Utilities::currentUtcTimestamp();
    // Rounds up to whole hours: 1 second left gives 1, 3600 seconds give 1 and 3601 give 2. At the
    // exact end the result is 0, so the car is no longer lent.
    if (until >= now) return static_cast<int>((until - now + 3599) / 3600);
    // An ended period is removed when it is next asked about, and from then on the early return
    // above answers.
    store().deleteKey(key);
    return 0;
}

// The key is prefix plus model, for example "carNitro_golf_r4"; a car that was never upgraded
// reads as 0.
int DataController::upgradeLevel(const char* prefix, const std::string& carModel) {
    return store().getInt(prefix + carModel, 0);
}
// Takes no coins and does not look at the car's upgrade limits. Payment::raiseUpgradeLevel() is
// the form that stores the new level together with its price.
void DataController::increaseUpgradeLevel(const char* prefix, const std::string& carModel) {
    store().setInt(prefix + carModel, upgradeLevel(prefix, carModel) + 1);
}

int DataController::getMaxSpeedUpgradeLevelForCar(const std::string& m) {
    return upgradeLevel(kCarMaxSpeed, m);
}
int DataController::getBrakingUpgradeLevelForCar(const std::string& m) {
    return upgradeLevel(kCarBraking, m);
}
// Reads the strafe prefix, the same one increaseStrafeSpeedUpgradeLevel() writes; the pair has to
// stay on one prefix.
int DataController::getHandlingUpgradeLevelForCar(const std::string& m) {
    return upgradeLevel(kCarStrafe, m);
}
int DataController::getAccelerationUpgradeLevelForCar(const std::string& m) {
    return upgradeLevel(kCarAcceleration, m);
}
int DataController::getNitroUpgradeLevelForCar(const std::string& m) { return upgradeLevel(kCarNitro, m); }
void DataController::increaseMaxSpeedUpgradeLevel(const std::string& m) {
    increaseUpgradeLevel(kCarMaxSpeed, m);
}
void DataController::increaseBrakingSpeedUpgradeLevel(const std::string& m) {
    increaseUpgradeLevel(kCarBraking, m);
}
void DataController::increaseStrafeSpeedUpgradeLevel(const std::string& m) {
    increaseUpgradeLevel(kCarStrafe, m);
}
void DataController::increaseAccelerationUpgradeLevel(const std::string& m) {
    increaseUpgradeLevel(kCarAcceleration, m);
}
void DataController::increaseNitroUpgradeLevel(const std::string& m) { increaseUpgradeLevel(kCarNitro, m); }

int DataController::selectedItemIndex(const char* prefix, const std::string& carModel, size_t listSize) {
    int index = store().getInt(prefix + carModel, 0);
    if (index < 0) return 0;
    // With 5 stored and a list cut to 4 items the result is 0, the standard item. For a model not
    // in the catalogue the list size means nothing, so the index is returned as stored and
    // CarData's own range check decides.
    if (findCar(carModel) && static_cast<size_t>(index) >= listSize) return 0;
    return index;
}

int DataController::getLastSelectedColorForCar(const std::string& m) {
    const CarData* car = findCar(m);
    // The 0 passed for an unknown car is never compared with, because selectedItemIndex() looks
    // the car up again before it uses the size.
    return selectedItemIndex(kCarColor, m, car ? car->availableColors.size() : 0);
}
void DataController::setLastSelectedColorForCar(const std::string& m, int index) {
    store().setInt(kCarColor + m, index);
}
int DataController::getLastSelectedDecalForCar(const std::string& m) {
    const CarData* car = findCar(m);
    return selectedItemIndex(kCarDecal, m, car ? car->availableDecals.size() : 0);
}
void DataController::setLastSelectedDecalForCar(const std::string& m, int index) {
    store().setInt(kCarDecal + m, index);
}
int DataController::getLastSelectedTiresForCar(const std::string& m) {
    const CarData* car = findCar(m);
    return selectedItemIndex(kCarTires, m, car ? car->availableTires.size() : 0);
}
void DataController::setLastSelectedTiresForCar(const std::string& m, int index) {
    store().setInt(kCarTires + m, index);
}

std::string DataController::getPlateForCar(const std::string& carModel) {
    const std::string key = "carPlate_" + carModel;
    std::string plate = store().getString(key, emptyPlate);
    // The default plate is stored at the first read, so a later change of the default does not
    // alter cars already seen. An empty plate differs from the marker and is returned as it is.
    if (plate == emptyPlate) {
        store().setString(key, defaultPlate);
        return defaultPlate;
    }
    return plate;
}
void DataController::setPlateForCar(const std::string& carModel, const std::string& newPlate) {
    store().setString("carPlate_" + carModel, newPlate);
}

bool DataController::isGarageItemPurchased(const std::string& carModel, const GarageItem& item) {
    // Purchases are kept as one list of indices per car and kind, under a key such as
    // "carItems_golf_r4_color".
    std::vector<int> owned = store().getIntList("carItems_" + carModel + "_" + item.type());
    owned.push_back(0);  // the standard item of every kind is always owned
    return std::find(owned.begin(), owned.end(), item.index) != owned.end();
}
void DataController::setGarageItemPurchased(const std::string& carModel, const GarageItem& item) {
    store().appendToIntList("carItems_" + carModel + "_" + item.type(), item.index);
}

// ---- Levels ----------------------------------------------------------------------------------------------

bool DataController::isLevelUnlocked(const std::string& levelID) {
    // These two are open to every player and need no stored flag.
    if (levelID == "village" || levelID == "winter") return true;
    return store().getBool("levelUnlocked_" + levelID, false);
}
void DataController::unlockLevel(const std::string& levelID) {
    store().setBool("levelUnlocked_" + levelID, true);
}

// ---- Payments --------------------------------------------------------------------------------------------

DataController::Payment& DataController::Payment::addCoins(int coin, CoinTransactionType /*coinType*/) {
    // Holds a change, not a balance: -300 and then +100 leave -200, which commit() applies to the
    // balance of that moment. An empty optional means coins were not touched, while a sum of 0 is
    // still written and announced.
    coinDelta_ = coinDelta_.value_or(0) + coin;
    return *this;
}
DataController::Payment& DataController::Payment::markMultiplayerSettled(int gameId, char flag) {
    // The new list is worked out from the store and not from this batch, so a payment has room for
    // one mark; a second would be built without the first.
    batch_.setString(kSettledGames, profile_.settledWith(gameId, flag));
    return *this;
}
DataController::Payment& DataController::Payment::addTickets(int count) {
    ticketDelta_ = ticketDelta_.value_or(0) + count;
    return *this;
}
DataController::Payment& DataController::Payment::setCarPurchased(const std::string& carModel) {
    batch_.setBool("carPurchased_" + carModel, true);
    // Remembered for commit(), since the car can be counted only after the purchase is in the
    // store.
    carBought_ = true;
    return *this;
}
DataController::Payment& DataController::Payment::setLastSelectedCarModel(const std::string& carModel) {
    batch_.setString(kLastSelectedCar, carModel);
    return *this;
}
DataController::Payment& DataController::Payment::setLastSelectedTiresForCar(const std::string& carModel,
                                                                             int index) {
    batch_.setInt(kCarTires + carModel, index);
    return *this;
}
DataController::Payment& DataController::Payment::setGarageItemPurchased(const std::string& carModel,
                                                                         const GarageItem& item) {
    batch_.appendToIntList("carItems_" + carModel + "_" + item.type(), item.index);
    return *this;
}
DataController::Payment& DataController::Payment::setLastSelectedItemForCar(const std::string& carModel,
                                                                            const GarageItem& item) {
    const std::string kind = item.type();
    // Any kind other than "color" and "decal" is taken to be a tire.
    const char* prefix = kind == "color" ? kCarColor : kind == "decal" ? kCarDecal : kCarTires;
    batch_.setInt(prefix + carModel, item.index);
    return *this;
}
DataController::Payment& DataController::Payment::raiseUpgradeLevel(const std::string& carModel,
                                                                    const std::string& upgradeType) {
    // Maps the upgrade's name to its key prefix; a name that matches none of the four tested here
    // selects nitro.
    const char* prefix = upgradeType == "maxSpeed"       ? kCarMaxSpeed
                         : upgradeType == "acceleration" ? kCarAcceleration
                         : upgradeType == "handling"     ? kCarStrafe
                         : upgradeType == "braking"      ? kCarBraking
                                                         : kCarNitro;
    // The level is read from the store now and written at commit, so raising the same upgrade
    // twice in one payment still gives one level.
    batch_.setInt(prefix + carModel, profile_.upgradeLevel(prefix, carModel) + 1);
    return *this;
}
DataController::Payment& DataController::Payment::setMiniGameSpinCount(int value) {
    batch_.setInt(kSpinCount, value);
    return *this;
}
DataController::Payment& DataController::Payment::setGuaranteedCarWon(bool value) {
    batch_.setBool(kGuaranteedCarWon, value);
    return *this;
}
DataController::Payment& DataController::Payment::setPendingMiniGamePrize(const MiniGamePrize& prize) {
    batch_.setString(kPendingPrize, prize.toText());
    return *this;
}
DataController::Payment& DataController::Payment::clearPendingMiniGamePrize() {
    // Being part of the batch, the removal goes to the store in the same commit as the reward it
    // belongs to.
    batch_.deleteKey(kPendingPrize);
    return *this;
}
DataController::Payment& DataController::Payment::setLastClaimedDailyBonusDayNumber(int value) {
    batch_.setInt(kLastClaimedDay, value);
    return *this;
}
DataController::Payment& DataController::Payment::setNextBonusDate(std::chrono::year_month_day date) {
    batch_.setString(kNextBonusDate, isoDate(date));
    return *this;
}
DataController::Payment& DataController::Payment::setOfferCompleted(FreeOfferType offerType) {
    switch (offerType) {
        case FreeOfferType::FBLIKE:
            batch_.setBool(kOfferFacebook, true);
            break;
        case FreeOfferType::SIGNIN:
            batch_.setBool(kOfferSignin, true);
            break;
        case FreeOfferType::RATE:
            batch_.setBool(kOfferRate, true);
            break;
        case FreeOfferType::TWITTER:
            batch_.setBool(kOfferTwitter, true);
            break;
        // Other offer types have no flag to set here and leave the batch unchanged.
        default:
            break;
    }
    return *this;
}

// Works in a fixed order: new balances, store, copies in memory, events, achievements. Listeners
// and the car count therefore see a profile in which the whole payment has already happened.
void DataController::Payment::commit() {
    DataController& p = profile_;
    // The balances are worked out from the copies in memory, which always match the store.
    std::optional<int> coins, tickets;
    if (coinDelta_) {
        // With 5000 coins and a change of -200 this gives 4800. Going through coins() loads the
        // balance if nobody has read it yet.
        coins = p.coins() + *coinDelta_;
        batch_.setInt(kCoins, *coins);
    }
    if (ticketDelta_) {
        tickets = p.tickets() + *ticketDelta_;
        batch_.setInt(kTickets, *tickets);
    }
    p.store().commit(batch_);
    // The batch and the changes below are emptied so that a second commit() on the same object
    // does not pay again.
    batch_ = PreferenceBatch{};
    // Both copies are updated before either event, so a listener for coins that also reads tickets
    // gets the new count.
    if (coins) p.coins_ = *coins;
    if (tickets) p.tickets_ = *tickets;
    coinDelta_.reset();
    ticketDelta_.reset();
    if (coins) coinsChanged.raise();
    if (tickets) ticketsChanged.raise();
    if (carBought_) {
        // Cleared before the count, so the achievements are queued once for this purchase.
        carBought_ = false;
        p.queueCarAchievements();
    }
}

// ---- Reset -----------------------------------------------------------------------------------------------

void DataController::dropCaches() {
    // -1 is the "not loaded" marker that the getters test for; the next read goes to the store
    // again.
    coins_ = tickets_ = launchCount_ = tokenSent_ = qualityLevel_ = -1;
    installTimeStamp_ = -1;
    pushToken_.reset();
    pushIDs_.fill(-1);
    shouldDisplayTutorialForControls_.reset();
    shouldDisplayTutorialForHighSpeed_.reset();
    sfxVolume_ = sensitivity_ = musicVolume_ = -1;
    // The stored flag is looked up again after this. Once the store has been emptied, the
    // migration runs on zeros and writes nothing but its flag.
    levelHighscoresMigrated_ = false;
}

// An unpaid prize is not among the kept values: the reset takes it with the tickets and the cars.
// ---- multiplayer settlements ----

namespace {

// One multiplayer game in the stored list, written as "id:flags". The flag 'b' marks a bet taken
// and 'p' a pot paid.
struct SettledEntry {
    int gameId;
    std::string flags;
};

// A damaged entry is skipped: the worst it can do is let one old game be settled again.
std::vector<SettledEntry> parseSettled(const std::string& text) {
    // "12:b,15:bp" becomes game 12 with "b" and game 15 with "bp", in the order stored, which is
    // oldest mark first.
    std::vector<SettledEntry> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        // The last entry has no comma after it and runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        // Moved on before the checks, so that each continue below goes to the next entry instead
        // of reading this one for ever.
        start = end + 1;
        const size_t colon = item.find(':');
        // The id needs one to ten digits. Ten is the length of 2147483647, and the limit also
        // keeps std::stoll within its range.
        if (colon == std::string::npos || colon == 0 || colon > 10) continue;
        int id = 0;
        bool digits = true;
        for (size_t i = 0; i < colon; ++i) {
            if (item[i] < '0' || item[i] > '9') digits = false;
        }
        if (!digits) continue;
        // Read as 64 bits because ten digits can exceed an int: 9999999999 is parsed here and then
        // refused by the range test.
        const long long value = std::stoll(item.substr(0, colon));
        if (value <= 0 || value > 2147483647) continue;
        id = static_cast<int>(value);
        entries.push_back({id, item.substr(colon + 1)});
    }
    return entries;
}

}  // namespace

// An empty result means that neither the bet nor the pot of this game is on record.
std::string DataController::settledFlags(int gameId) {
    for (const SettledEntry& e : parseSettled(store().getString(kSettledGames, "")))
        if (e.gameId == gameId) return e.flags;
    return "";
}

// Returns the new list without storing it; the payment puts it in its batch beside the coins. The
// game moves to the end: "12:b,15:b" marked 'p' for game 12 becomes "15:b,12:bp".
std::string DataController::settledWith(int gameId, char flag) {
    std::vector<SettledEntry> entries = parseSettled(store().getString(kSettledGames, ""));
    std::string flags;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->gameId == gameId) {
            flags = it->flags;
            // Erasing invalidates the iterator, so the loop has to end right here.
            entries.erase(it);
            break;
        }
    // A flag is held once, however often the game is marked with it.
    if (flags.find(flag) == std::string::npos) flags.push_back(flag);
    entries.push_back({gameId, flags});
    // The list is cut from the front, where the games marked longest ago stand; the one just
    // marked is at the back. A game that has been cut reads as unsettled.
    if (entries.size() > settledGamesKept)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(settledGamesKept));
    std::string text;
    for (const SettledEntry& e : entries) {
        if (!text.empty()) text.push_back(',');
        text += std::to_string(e.gameId) + ":" + e.flags;
    }
    return text;
}

std::string DataController::pendingMultiplayerUploads() { return store().getString(kPendingUploads, ""); }
void DataController::setPendingMultiplayerUploads(const std::string& value) {
    // An empty text removes the key. Both cases read back as "", and clearAll() likewise writes
    // the value back only when there is one.
    if (value.empty())
        store().deleteKey(kPendingUploads);
    else
        store().setString(kPendingUploads, value);
}

bool DataController::isMultiplayerBetTaken(int gameId) {
    return settledFlags(gameId).find('b') != std::string::npos;
}
bool DataController::isMultiplayerPotPaid(int gameId) {
    return settledFlags(gameId).find('p') != std::string::npos;
}

bool DataController::takeMultiplayerBet(int gameId, int bet) {
    // Refuses a repeated call for the same game and a bet above the balance: with 99 coins a bet
    // of 100 changes nothing and returns false.
    if (gameId <= 0 || bet <= 0 || isMultiplayerBetTaken(gameId) || coins() < bet) return false;
    Payment pay = payment();
    pay.addCoins(-bet, CoinTransactionType::MULTIPLAYERBET);
    // The mark travels in the same batch as the coins, so a later call for this game finds the bet
    // taken and does not charge it twice.
    pay.markMultiplayerSettled(gameId, 'b');
    pay.commit();
    return true;
}

bool DataController::payMultiplayerPot(int gameId, int pot) {
    // The pot has its own flag, so it does not matter here whether a bet was recorded for the
    // game.
    if (gameId <= 0 || pot <= 0 || isMultiplayerPotPaid(gameId)) return false;
    Payment pay = payment();
    pay.addCoins(pot, CoinTransactionType::MULTIPLAYERWIN);
    pay.markMultiplayerSettled(gameId, 'p');
    pay.commit();
    return true;
}

// Everything worth keeping must be read before deleteAll() and written back after it; a value
// missing from either half returns to its default, as coins go back to the starting amount.
void DataController::clearAll() {
    // Read through the parser, so a date in an older form comes back in the current one and an
    // unreadable date is dropped.
    const auto bonusDate = nextBonusDate();
    const int lastClaimedDay = lastClaimedDailyBonusDayNumber();
    // On a profile that never had an install time this call creates one, so there is a value to
    // carry over in any case.
    const int64_t installTime = installTimeStamp();
    const bool plusOne = offerPlusOneCompleted();
    const bool signin = offerSigninCompleted();
    const bool facebook = offerFacebookCompleted();
    const bool twitter = offerTwitterCompleted();
    const bool rate = offerRateCompleted();
    // One stored flag serves both tutorials; a player who has seen either has seen the controls.
    const bool controlsTutorial = shouldDisplayTutorialForControls() && shouldDisplayTutorialForHighSpeed();
    const bool slowMotionTutorial = shouldDisplayTutorialForSlowMotion();
    const bool nitroTutorial = shouldDisplayTutorialForNitro();
    std::array<int, 5> pushIDs{};
    for (int n = 1; n <= 5; ++n) pushIDs[static_cast<size_t>(n - 1)] = pushID(n);
    const std::string appOffers = offerAppCompleted();
    const int userId = user_id();
    const std::string password = pass();
    const std::string pendingUploads = pendingMultiplayerUploads();

    store().deleteAll();
    // Every copy held in memory goes with the store, so the reset values read as their defaults and the kept
    // values below are written whatever the copies held.
    dropCaches();

    // The values go straight to the store and not through the setters, so no change event is
    // raised and the copies stay unloaded until the next read.
    PreferenceStore& s = store();
    // Without a date the key stays missing, which nextBonusDate() takes as first use.
    if (bonusDate) s.setString(kNextBonusDate, isoDate(*bonusDate));
    s.setInt(kInstallTimeStamp, Utilities::clampToInt32(installTime));
    s.setInt(kLastClaimedDay, lastClaimedDay);
    s.setBool(kOfferRate, rate);
    s.setBool(kOfferFacebook, facebook);
    s.setBool(kOfferTwitter, twitter);
    s.setBool(kOfferSignin, signin);
    s.setBool(kOfferPlusOne, plusOne);
    s.setString(kOfferApp, appOffers);
    s.setBool(kTutorialControls, controlsTutorial);
    s.setBool(kTutorialSlowMotion, slowMotionTutorial);
    s.setBool(kTutorialNitro, nitroTutorial);
    // An id that was never set is written as 0, which reads the same as a missing one.
    for (int n = 1; n <= 5; ++n) s.setInt(pushIDKey(n), pushIDs[static_cast<size_t>(n - 1)]);
    s.setInt(kUserId, userId);
    s.setString(kPass, password);
    if (!pendingUploads.empty()) s.setString(kPendingUploads, pendingUploads);
}

}  // namespace ks
