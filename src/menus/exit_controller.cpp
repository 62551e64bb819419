/*
 * Asks whether to leave the game. awake() builds the dialog closed, display() brings it to the
 * front, and its two buttons either close it or ask the engine to quit. Showing and hiding both
 * raise screenChanged.
 */
#include "menus/exit_controller.h"

#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace ks {

namespace {
using H = HudWidgets;
}

ExitController* ExitController::instance() { return cachedInstance<ExitController>(instance_); }

void ExitController::build() {
    Widget& root = screen_.build("exitDialog");
    container = &root;
    Panel& panel = MenuLook::window(root, "window", {620, 320}, "exitgame");
    Text& q = H::termLabel(panel, "exitQuestion", "exitquestion", 28, H::textDim, false);
    q.wrap = true;
    q.sizeDelta = {-80, -150};
    q.anchoredPosition = {0, 16};
    H::button(
        panel, "exitCancelButton", "no", H::secondary, H::secondaryDark, {0.5f, 0}, {-130, 60}, {220, 72},
        [this] { buttonCancelClicked(); }, H::textLight);
    H::button(panel, "exitYesButton", "yes", H::accent, H::accentDark, {0.5f, 0}, {130, 60}, {220, 72},
              [this] { buttonExitClicked(); });
    // Created empty and inactive; display() and updateApps() switch it off again, and nothing here
    // switches it on.
    Widget& apps = panel.add<Widget>("exitAppsContainer");
    apps.setActive(false);
    exitAppsContainer = &apps;
    root.setActive(false);
}

void ExitController::awake() {
    instance_ = Ref<ExitController>(this);
    build();
}

// Once container is null, isOpen() is false and display() returns early.
void ExitController::onDestroy() {
    screen_.release();
    container = nullptr;
}

void ExitController::display() {
    ExitController* e = instance();
    if (!e || !e->container) return;
    e->exitAppsContainer->setActive(false);
    e->container->setActive(true);
    e->screen_.bringToFront();
    MenuEvents::screenChanged.raise();
}

// The event is raised even if the dialog was already closed, so listeners must cope with a repeat.
void ExitController::hide() {
    if (container) container->setActive(false);
    MenuEvents::screenChanged.raise();
}

void ExitController::buttonExitClicked() {
    MenuEvents::click();
    Log::info("Leaving the game");
    // Every profile value was written when it changed; the frame loop ends after this frame.
    if (Engine::exists()) Engine::get().requestQuit();
}

void ExitController::buttonCancelClicked() {
    MenuEvents::click();
    hide();
}

void ExitController::updateApps() {
    if (exitAppsContainer) exitAppsContainer->setActive(false);
}

}  // namespace ks
