// The "mainmenu" scene put together: the menu's own screens with those of the garage, the prize game and
// the menu sound, which live in folders of their own; the menu code knows none of them.
#include "garage/garage_camera_controller.h"
#include "garage/garage_controller.h"
#include "garage/highlight_controller.h"
#include "menus/daily_bonus_controller.h"
#include "menus/exit_controller.h"
#include "menus/free_car_popup_controller.h"
#include "menus/game_service_screen.h"
#include "menus/level_menu_controller.h"
#include "menus/loading_controller.h"
#include "menus/main_menu_scene.h"
#include "menus/menu_backdrop.h"
#include "menus/menu_controller.h"
#include "menus/menu_focus.h"
#include "menus/mode_select_controller.h"
#include "menus/popup_controller.h"
#include "menus/settings_controller.h"
#include "menus/share_controller.h"
#include "menus/shared_menus_controller.h"
#include "menus/store_controller.h"
#include "menus/ui_manager.h"
#include "minigame/mini_game_controller.h"
#include "multiplayer/multi_player_matching_controller.h"
#include "multiplayer/multi_player_rooms_controller.h"
#include "platform/engine/scene.h"
#include "race/hud_widgets.h"
#include "race/race_scene.h"
#include "sound/menu_sound_controller.h"

namespace ks {

namespace {
template <class T>
T& single(const char* name) {
    return GameObject::create(name).addComponent<T>();
}

// The menu camera glides between the menu's views and orbits the car in the garage.
void addGarageCamera(MenuBackdrop& backdrop) {
    if (!backdrop.cameraObject) return;
    backdrop.turning = false;  // the car stands still; the player turns the view
    auto& cam = backdrop.cameraObject->addComponent<GarageCameraController>();
    cam.target = backdrop.carCentre;
    cam.setCameraType(CameraType::PLAYNOW);
}

}  // namespace

void MainMenuScene::buildScreens() {
    HudWidgets::ensureTranslator();
    // Screens first, the top bar over them, then the windows, the popup and the overlay: each later root
    // lies over the earlier ones on the canvas.
    // The app's one interface sound player: made by the first menu scene, kept after; a later menu scene's
    // copy hands over to it and the menu music starts again.
    single<MenuSoundController>("MenuSoundController");
    single<MenuController>("MenuController");
    single<GarageController>("Garage");
    single<LevelMenuController>("LevelMenu");
    single<ModeSelectController>("ModeSelect");
    single<MultiPlayerRoomsController>("MultiPlayerRooms");
    single<MultiPlayerMatchingController>("MultiPlayerMatching");
    single<SharedMenusController>("SharedMenus");
    single<StoreController>("Store");
    single<DailyBonusController>("DailyBonus");
    single<MiniGameController>("MiniGame");
    GameObject::create("HighScores").addComponent<GameServiceScreen>().kind =
        GameServiceScreen::Kind::HighScores;
    GameObject::create("Achievements").addComponent<GameServiceScreen>().kind =
        GameServiceScreen::Kind::Achievements;
    single<SettingsController>("Settings");
    single<ExitController>("Exit");
    single<FreeCarPopupController>("FreeCarPopup");
    single<ShareController>("Share");
    single<HighlightController>("Highlight");
    single<UiManager>("UiManager");
    single<PopupController>("Popup");
    single<LoadingController>("Loading");
    single<MenuFocus>("MenuFocus");
}

void MainMenuScene::registerScene() {
    RaceScene::registerAllLevels();
    SceneManager::registerScene(sceneName, [] {
        // The backdrop is built with the menu, not at start-up: a race never pays for it.
        MenuBackdrop& backdrop = MenuBackdrop::build();
        addGarageCamera(backdrop);
        buildScreens();
    });
}

}  // namespace ks
