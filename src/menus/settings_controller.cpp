#include "menus/settings_controller.h"

#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "platform/engine/scene.h"

namespace ks {

namespace {
using H = HudWidgets;
}

SettingsController* SettingsController::instance() { return cachedInstance<SettingsController>(instance_); }

void SettingsController::build() {
    Widget& root = screen_.build("settingsWindow");
    container = &root;
    Panel& panel = MenuLook::window(root, "window", {860, 620}, "settings");
    H::button(panel, "settingsCloseButton", "close", H::accent, H::accentDark, {0.5f, 0}, {0, 50}, {240, 70},
              [this] { buttonCloseClicked(); });
    root.setActive(false);
}

void SettingsController::awake() {
    instance_ = Ref<SettingsController>(this);
    build();
    raceAnswer_ = RaceRequests::showSettings.answerWith([] { display(); });
}

void SettingsController::onDestroy() {
    raceAnswer_.reset();
    screen_.release();
    container = nullptr;
}

void SettingsController::display() {
    SettingsController* s = instance();
    if (!s) return;
    if (s->pendingShow_.isRunning()) return;
    s->pendingShow_ = s->startRoutine(s->showNextFrame());
}

Routine SettingsController::showNextFrame() {
    co_await NextFrame{};
    isOpen = true;
    if (container) container->setActive(true);
    screen_.bringToFront();
    MenuEvents::screenChanged.raise();
}

void SettingsController::hide() {
    isOpen = false;
    if (container) container->setActive(false);
    MenuEvents::screenChanged.raise();
}

void SettingsController::buttonCloseClicked() {
    MenuEvents::click();
    hide();
}

}  // namespace ks
