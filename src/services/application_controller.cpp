#include "services/application_controller.h"

#include <climits>
#include <optional>

#include "data/achievements.h"
#include "data/car_catalogue.h"
#include "data/data_controller.h"
#include "data/utilities.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/gameservice/game_service.h"
#include "platform/json/json_record.h"
#include "platform/os/launch_notifications.h"
#include "services/synced_data.h"

namespace ks {

ApplicationController* ApplicationController::instance() {
    return cachedInstance<ApplicationController>(instance_);
}

CarData* ApplicationController::getCarWithModel(const std::string& model) {
    ApplicationController* app = instance();
    if (!app) return nullptr;
    for (CarData& car : app->cars)
        if (car.model == model) return &car;
    return nullptr;
}

void ApplicationController::awake() {
    if (ApplicationController* first = instance_.get(); first && first != this) {
        // A scene that brings its own copy (every scene does, so each can be started on its own while
        // developing) must not replace the one holding this run's state.
        GameObject::destroy(gameObject());
        return;
    }
    instance_ = Ref<ApplicationController>(this);
    GameObject::dontDestroyOnLoad(gameObject());
    Achievements::isSignedIn = [] { return isLoggedIn; };
    // Earned achievements reach the game service once the player is signed in.
    Achievements::reportProgress = [](const std::string& id, double percent) {
        gameService().reportAchievementProgress(id, percent);
    };
    if (cars.empty())
        loadCatalogue(CarCatalogue::defaultFile().string());
    else
        assignIndices();
}

void ApplicationController::onEnable() {
    if (instance_.get() != this || didInitExecute) return;
    didInitExecute = true;
    initialise();
}

void ApplicationController::onDestroy() {
    if (instance_.get() != this) return;
    // The profile must not keep counting cars in a catalogue that is gone (engine shut down in tests).
    if (DataController::catalogue() == &cars) DataController::setCatalogue(nullptr);
}

bool ApplicationController::loadCatalogue(const std::string& file) {
    CarCatalogue::Result result = CarCatalogue::loadFile(file);
    if (result.ok()) result.error = CarCatalogue::checkRequiredModels(result.cars, file);
    if (!result.ok()) {
        catalogueError = result.error;
        cars.clear();
        Log::error("car catalogue: " + result.error);
        DataController::setCatalogue(&cars);
        return false;
    }
    catalogueError.clear();
    cars = std::move(result.cars);
    assignIndices();
    return true;
}

void ApplicationController::assignIndices() {
    CarCatalogue::assignIndices(cars);
    DataController::setCatalogue(&cars);
}

void ApplicationController::initialise() {
    // A player the service already knows gets the whole signed-in state (name, picture), not just the event.
    if (!isLoggedIn && gameService().isSignedIn()) processAuthentication(true);
    DataController& profile = DataController::instance();
    const int quality = profile.qualityLevel();
    if (Engine::exists()) {
        Engine& engine = Engine::get();
        if (engine.settings.qualityLevel != quality) engine.setQualityLevel(quality);
        // At low quality the game runs at the engine's own default rate instead of asking for 60.
        engine.settings.targetFrameRate = quality > 0 ? 60 : EngineSettings{}.targetFrameRate;
    }
    // The screen never dims while the game runs: SDL keeps the screen saver off while its window is open.
    if (profile.launchCount() == 1) {
        isFirstLaunch = true;
        Log::info("FIRST_LAUNCH");
    }
    assignIndices();
    if (!gameService().isSignedIn()) login();
    launchNotificationsPending_ = true;
}

void ApplicationController::update() {
    if (!launchNotificationsPending_) return;
    // Push popups need the menu's popup, so the launch's notifications wait until boot has handed over.
    if (SceneManager::isLoadPending() || SceneManager::activeSceneName() == "boot") return;
    launchNotificationsPending_ = false;
    deliverLaunchNotifications();
}

void ApplicationController::deliverLaunchNotifications() {
    const LaunchNotifications& n = launchNotifications();
    if (n.pushToken) pushRegistrationComplete(*n.pushToken);
    if (n.referrer) referrerReceived(*n.referrer);
    if (n.signedOut) {
        gameService().signOut();
        userSignedOut();
    }
    if (n.profileChanged) onProfileChanged();
    if (n.pushPayload) pushNotificationReceived(*n.pushPayload);
}

// ---- Sign-in ----

void ApplicationController::login() {
    gameService().signIn([](bool success) { processAuthentication(success); });
}

void ApplicationController::PGSSignin() {
    gameService().signIn([](bool) {});
}

void ApplicationController::processAuthentication(bool success) {
    if (!success) return;
    GameService& service = gameService();
    authenticationSucceeded.raise();
    // A service without a name for the player keeps the profile's: the server refuses an empty name.
    if (std::string name = service.playerName(); !name.empty()) DataController::instance().setUsername(name);
    isLoggedIn = true;
    profileChanged.raise();
    playerImageTexture = service.playerPictureUrl();
    profileImageChanged.raise();
}

void ApplicationController::userSignedOut() {
    isLoggedIn = false;
    DataController::instance().setRejectedSignIn(true);
    profileChanged.raise();
}

// ---- Notifications ----

void ApplicationController::requestSync() {
    if (SyncedData* settings = SyncedData::live())
        settings->SyncWithWeb();
    else
        Log::warning("sync requested before the settings were restored; skipped");
}

void ApplicationController::onProfileChanged() { requestSync(); }

void ApplicationController::pushRegistrationComplete(const std::string& token) {
    DataController::instance().setPushToken(token);
    requestSync();  // the sync form carries the token
}

void ApplicationController::referrerReceived(const std::string& referrer) {
    DataController::instance().setReferrer(referrer);
    requestSync();
}

void ApplicationController::openedFromNotification(const std::string& /*extraData*/) {}

namespace {

// A whole number in plain decimal that fits 64 bits; "3.0", "1e3", "" and "12abc" are not.
std::optional<int64_t> wholeNumber(const std::string& text) {
    size_t i = text.starts_with('-') ? 1 : 0;
    if (i == text.size() || text.size() - i > 18) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    return std::stoll(text);
}

// A grant the payload asks for: a whole number from 1 to the cap, or nothing (logged).
std::optional<int64_t> grantAmount(const std::map<std::string, std::string>& payload, const char* key,
                                   int64_t cap) {
    const std::string& text = payload.at(key);
    std::optional<int64_t> n = wholeNumber(text);
    if (!n)
        Log::warning(std::string("push payload: ") + key + " is not a whole number; ignored");
    else if (*n < 1 || *n > cap)
        Log::warning(std::string("push payload: ") + key + " " + text + " is outside 1.." +
                     std::to_string(cap) + "; ignored");
    else
        return n;
    return std::nullopt;
}

// Balances are 32-bit: a grant stops at the top instead of wrapping the balance negative.
int headroom(int balance, int64_t grant) {
    return static_cast<int>(std::min<int64_t>(grant, static_cast<int64_t>(INT_MAX) - std::max(balance, 0)));
}

}  // namespace

void ApplicationController::pushNotificationReceived(const std::string& jsonData) {
    Log::info("json: " + jsonData);
    Result<std::map<std::string, std::string>> read = readKeyValueMap(jsonData);
    if (!read) {
        Log::warning("push payload is not a JSON object: " + read.error());
        return;
    }
    const std::map<std::string, std::string>& payload = *read;
    DataController& profile = DataController::instance();
    // A value that cannot be granted ends the payload's handling there, as an unreadable one does.
    if (payload.contains("freeTicket")) {
        std::optional<int64_t> n = grantAmount(payload, "freeTicket", maxPushTickets);
        if (!n) return;
        const int tickets = headroom(profile.tickets(), *n);
        profile.setTickets(profile.tickets() + tickets);
        if (pushPopups.freeTickets) pushPopups.freeTickets(tickets);
    }
    if (payload.contains("freeCoin")) {
        std::optional<int64_t> n = grantAmount(payload, "freeCoin", maxPushCoins);
        if (!n) return;
        profile.addCoins(headroom(profile.coins(), *n), CoinTransactionType::PUSH);
        if (pushPopups.freeCoins) pushPopups.freeCoins();
    }
    if (payload.contains("freeCar") && payload.contains("freeDuration")) {
        const std::string& model = payload.at("freeCar");
        if (!getCarWithModel(model)) {
            Log::warning("push payload: freeCar names no car of the catalogue; ignored");
            return;
        }
        std::optional<int64_t> seconds = grantAmount(payload, "freeDuration", maxPushFreeSeconds);
        if (!seconds) return;
        profile.setCarFreeUntil(model, Utilities::currentUtcTimestamp() + *seconds);
        // Whole hours as the popup says them: 2.5 h reads 2, 3.5 h reads 4.
        const int hours = roundHalfEvenToInt(static_cast<float>(*seconds) / 3600.0f);
        if (pushPopups.freeCar) pushPopups.freeCar(model, hours);
    }
}

void ApplicationController::resetClassState() {
    didInitExecute = false;
    isLoggedIn = false;
    selectedCar = "viper_gts";
    selectedLevel = Constants::defaultLevel;
    gameType = GameType::ENDLESS;
    laneType = LaneType::FOURLANES;
    shouldForwardToRooms = false;
    shouldForwardToStore = false;
    isFirstLaunch = false;
    playerImageTexture.clear();
    pushPopups = {};
    instance_.reset();
}

}  // namespace ks
