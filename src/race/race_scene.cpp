#include "race/race_scene.h"

#include <map>

#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "race/camera_controller.h"
#include "race/extra_life_ui_controller.h"
#include "race/extra_time_controller.h"
#include "race/flat_road.h"
#include "race/game_controller.h"
#include "race/game_over_controller.h"
#include "race/in_game_controller.h"
#include "race/input_controller.h"
#include "race/pause_controller.h"
#include "race/race_data.h"
#include "race/race_feedback_effects.h"
#include "race/race_random.h"
#include "race/tutorial_controller.h"

namespace ks {

namespace {

std::map<std::string, LevelBuilder>& builders() {
    static std::map<std::string, LevelBuilder> b;
    return b;
}
std::optional<int32_t>& seedSetting() {
    static std::optional<int32_t> s;
    return s;
}

template <class T>
T& single(const char* name) {
    return GameObject::create(name).addComponent<T>();
}

void buildRaceScene(const std::string& levelId, const LevelBuilder& builder) {
    // Seeded before anything of the race draws a number, so draws made earlier (menus, start-up) do not
    // shift the race. Without a seed of its own the race takes one from the process-wide stream.
    const int32_t raceSeed = seedSetting() ? *seedSetting() : static_cast<int32_t>(Random::next());
    if (seedSetting()) Random::initState(raceSeed);
    RaceRandom::seedAll(raceSeed);
    // The scene before (the menu's dark backdrop) leaves its sky and fog behind: a race starts from the
    // daylight defaults, and a level with a look of its own sets it over them.
    RenderSettings::current() = RenderSettings{};
    RaceScene::buildRaceObjects();
    if (builder)
        builder(levelId);
    else
        RaceScene::buildFlatRoad(levelId);
}

}  // namespace

void RaceScene::registerRaceScene(const std::string& levelId, LevelBuilder levelBuilder) {
    if (levelBuilder) builders()[levelId] = levelBuilder;
    SceneManager::registerScene(levelId, [levelId] {
        auto it = builders().find(levelId);
        buildRaceScene(levelId, it == builders().end() ? LevelBuilder{} : it->second);
    });
}

void RaceScene::setLevelBuilder(const std::string& levelId, LevelBuilder levelBuilder) {
    builders()[levelId] = std::move(levelBuilder);
}

void RaceScene::registerAllLevels() {
    for (const std::string& id : RaceData::levelIds()) registerRaceScene(id);
}

void RaceScene::setSeed(std::optional<int32_t> seed) { seedSetting() = seed; }
std::optional<int32_t> RaceScene::seed() { return seedSetting(); }

void RaceScene::buildRaceObjects() {
    // Input first: the race controller and the car read this frame's controls.
    single<InputController>("InputController");
    single<InGameController>("HUD");
    single<TutorialController>("Tutorial");
    single<RaceFeedbackEffects>("RaceFeedback");
    single<GameOverController>("GameOver");
    single<PauseController>("Pause");
    single<ExtraLifeUIController>("ExtraLife").setEnabled(false);
    single<ExtraTimeController>("ExtraTimeController");
    buildSoundAndWindows();

    GameObject& container = GameObject::create("CameraContainer");
    auto& cc = container.addComponent<CameraController>();
    container.transform().setPosition({0, cc.currentCameraSettings.height, cc.currentCameraSettings.offsetZ});
    GameObject& camObject = GameObject::create("MainCamera");
    camObject.transform().setParent(&container.transform(), false);
    auto& cam = camObject.addComponent<Camera>();
    cam.isMain = true;
    cam.farClip = 400;
    cc.cam = &cam;

    // Last of the shared objects: it takes the screens and the camera it drives when it is created.
    single<GameController>("GameController");
}

void RaceScene::buildFlatRoad(const std::string& /*levelId*/) {
    GameObject& road = GameObject::create("FlatRoad");
    auto& r = road.addComponent<FlatRoad>();
    r.layout = RaceData::laneType();
    r.build();
}

void RaceScene::resetForTests() {
    builders().clear();
    seedSetting().reset();
}

}  // namespace ks
