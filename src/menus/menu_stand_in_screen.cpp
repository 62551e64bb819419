/*
 * Shows a placeholder panel for a menu screen, chosen by kind: a title, a note and a Back button.
 * The widgets are built once, by start() or by an earlier display(), and afterwards only switched
 * on and off. display() records the matching MenuState and raises screenChanged, while Back asks
 * MenuController to go to the previous state. The kind must be set before the first build, because
 * the texts and names are read from it only then.
 */
#include "menus/menu_stand_in_screen.h"

#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/shared_menus_controller.h"
#include "platform/engine/scene.h"

namespace ks {

namespace {
using H = HudWidgets;

struct KindLook {
    const char* name;
    const char* titleTerm;
    const char* noteTerm;
};

// The strings are literals, so the returned pointers, and the one nameOf() hands out, stay valid
// for the whole run. The last return covers a value that matches no case.
KindLook lookOf(MenuStandInScreen::Kind k) {
    switch (k) {
        case MenuStandInScreen::Kind::Rooms:
            return {"roomsScreen", "multiplayerrooms", "standin_rooms"};
        case MenuStandInScreen::Kind::Matching:
            return {"matchingScreen", "matching", "standin_matching"};
    }
    return {"standInScreen", "verysoon", "verysoon"};
}
}  // namespace

const char* MenuStandInScreen::nameOf(Kind k) { return lookOf(k).name; }

// Returns the first match, so a second component of the same kind would not be reached through
// here.
MenuStandInScreen* MenuStandInScreen::of(Kind kind) {
    for (MenuStandInScreen* s : findObjectsOfType<MenuStandInScreen>())
        if (s->kind == kind) return s;
    return nullptr;
}

void MenuStandInScreen::build() {
    const KindLook look = lookOf(kind);
    Widget& root = screen_.build(look.name);
    containerGO = &root;
    Panel& panel = MenuLook::window(root, "window", {760, 400}, look.titleTerm);
    if (isMenuScreen()) {
        // A menu screen keeps the top bar usable: the window does not cover it.
        if (Widget* dim = panel.parent()) dim->color.a = 0.35f;
    }
    Text& note = H::termLabel(panel, "note", look.noteTerm, 26, H::textDim, false);
    note.wrap = true;
    note.sizeDelta = {-80, -160};
    note.anchoredPosition = {0, 10};
    H::button(
        panel, std::string(look.name) + "BackButton", isMenuScreen() ? "back" : "close", H::secondary,
        H::secondaryDark, {0.5f, 0}, {0, 56}, {240, 72},
        [this] {
            // H::button is used directly here, without MenuLook's click wrapper, so the handler
            // asks for the sound itself.
            MenuEvents::click();
            buttonBackClicked();
        },
        H::textLight);
    // Starts hidden; only display() switches it on.
    root.setActive(false);
}

void MenuStandInScreen::start() {
    // display() may have run first and built the screen already; a second build would repeat it.
    if (!containerGO) build();
}

void MenuStandInScreen::onDestroy() {
    screen_.release();
    // The pointer belongs to the released tree; once cleared, isOpen() answers false and hide()
    // returns early.
    containerGO = nullptr;
}

void MenuStandInScreen::display() {
    if (!containerGO) build();
    switch (kind) {
        case Kind::Rooms:
            MenuController::menuState = MenuState::ROOMSELECT;
            break;
        case Kind::Matching:
            MenuController::menuState = MenuState::MATCHING;
            break;
    }
    containerGO->setActive(true);
    screen_.bringToFront();
    // The top bar stays over the menu screens; windows lie over it.
    if (isMenuScreen())
        if (SharedMenusController* bar = SharedMenusController::instance()) bar->bringToFront();
    // Raised last, so listeners find menuState and the visible widgets already changed.
    MenuEvents::screenChanged.raise();
}

void MenuStandInScreen::hide() {
    // Hiding a screen that is not shown raises no event, so listeners hear only real changes.
    // menuState is left as it is.
    if (!containerGO || !containerGO->activeSelf()) return;
    containerGO->setActive(false);
    MenuEvents::screenChanged.raise();
}

// Only requests the new state and does not call hide() itself. Without a MenuController the press
// has no effect beyond its click.
void MenuStandInScreen::buttonBackClicked() {
    MenuController* menu = MenuController::instance();
    switch (kind) {
        case Kind::Rooms:
            if (menu) menu->goTo(MenuState::CARSELECT);
            break;
        case Kind::Matching:
            if (menu) menu->goTo(MenuState::ROOMSELECT);
            break;
    }
}

}  // namespace ks
