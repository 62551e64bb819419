// The parts of every race scene that are not the race's own: its sound and the windows of the menus it
// opens through its requests. The race code knows neither; this library puts them in.
#include "menus/free_mode_settings_controller.h"
#include "menus/game_service_screen.h"
#include "menus/loading_controller.h"
#include "menus/menu_focus.h"
#include "menus/popup_controller.h"
#include "menus/settings_controller.h"
#include "platform/engine/scene.h"
#include "race/race_scene.h"
#include "sound/skid_sound_controller.h"
#include "sound/sound_controller.h"

namespace ks {

namespace {
template <class T>
void single(const char* name) {
    GameObject::create(name).addComponent<T>();
}
}  // namespace

void RaceScene::buildSoundAndWindows() {
    single<SoundController>("SoundController");
    single<SkidSoundController>("SkidSound");
    single<PopupController>("Popup");
    single<LoadingController>("Loading");
    single<SettingsController>("Settings");
    single<FreeModeSettingsController>("FreeModeSettings");
    // The race's windows answer the arrows, the d-pad and Return with the menus' focus frame.
    GameObject::create("MenuFocus").addComponent<MenuFocus>().raceWindowsOnly = true;
    GameObject::create("HighScores").addComponent<GameServiceScreen>().kind =
        GameServiceScreen::Kind::HighScores;
}

}  // namespace ks
