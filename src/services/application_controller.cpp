#include "services/application_controller.h"

#include "data/achievements.h"
#include "data/car_catalogue.h"
#include "data/data_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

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
    DataController& profile = DataController::instance();
    const int quality = profile.qualityLevel();
    if (Engine::exists()) {
        Engine& engine = Engine::get();
        if (engine.settings.qualityLevel != quality) engine.setQualityLevel(quality);
        // At low quality the game runs at the engine's own default rate instead of asking for 60.
        engine.settings.targetFrameRate = quality > 0 ? 60 : EngineSettings{}.targetFrameRate;
    }
    if (profile.launchCount() == 1) {
        isFirstLaunch = true;
        Log::info("FIRST_LAUNCH");
    }
    assignIndices();
    // Sign-in (reporting an already signed-in player, or starting login()) and keeping the screen awake come
    // with the game-service side of this object.
}

void ApplicationController::resetClassState() {
    didInitExecute = false;
    isLoggedIn = false;
    selectedCar = "viper_gts";
    selectedLevel = "desert";
    gameType = GameType::ENDLESS;
    laneType = LaneType::FOURLANES;
    shouldForwardToRooms = false;
    shouldForwardToStore = false;
    isFirstLaunch = false;
    instance_.reset();
}

}  // namespace ks
