/*
 * Lets the player pick one of their cars and sends the choice on to the next menu screen.
 * display() rebuilds the list of owned cars, settles which one to show and opens the screen;
 * stepCar() and showCar() change shownCar, and refresh() then brings the labels and the backdrop
 * into line with it. The choice is not stored until buttonNextClicked(), so stepping through cars
 * and going back leaves the selection as it was.
 */
#include "menus/garage_stand_in.h"

#include <algorithm>
#include <cctype>

#include "data/data_controller.h"
#include "menus/menu_backdrop.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "services/application_controller.h"

namespace ks {

namespace {
using H = HudWidgets;

// Turns a model id into a readable name, for example red_car into RED CAR.
std::string displayName(const std::string& model) {
    std::string name = model;
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    return name;
}
}  // namespace

GarageStandin* GarageStandin::instance() { return cachedInstance<GarageStandin>(instance_); }

void GarageStandin::build() {
    Widget& root = screen_.build("garageScreen");
    containerGO = &root;
    MenuLook::title(root, "choosecar");
    // The car card sits at the bottom centre so the turning car above it stays in view.
    Panel& card = H::panel(root, "carCard", Color{0.06f, 0.07f, 0.11f, 0.88f}, {0.5f, 0}, {0, 150},
                           {640, 130}, {0.5f, 0}, 20);
    carNameLabel = &H::label(card, "carNameLabel", "", 40, H::textLight, true);
    carNameLabel->setAnchors({0, 0.5f}, {1, 1});
    // Takes 100 off each side of the 640 card, so the text spans -220 to 220. The arrows, 76 wide
    // and centred at -262 and 262, begin at 224 from the middle and stay clear of it.
    carNameLabel->sizeDelta = {-200, 0};
    carStatsLabel = &H::label(card, "carStatsLabel", "", 22, H::textDim, false);
    carStatsLabel->setAnchors({0, 0}, {1, 0.5f});
    carStatsLabel->sizeDelta = {-200, 0};
    auto arrow = [&](const char* name, const char* symbol, float x, int delta) {
        // The click handler copies delta because it runs long after this lambda's arguments are
        // gone.
        Button& b = H::button(
            card, name, "", H::secondary, H::secondaryDark, {0.5f, 0.5f}, {x, 0}, {76, 76},
            [this, delta] {
                MenuEvents::click();
                stepCar(delta);
            },
            H::textLight);
        // Depends on the button having a child text named label; the symbol is written there
        // directly.
        b.findAs<Text>("label")->text = symbol;
    };
    arrow("carPrevButton", "<", -262, -1);
    arrow("carNextButton", ">", 262, 1);
    MenuLook::backButton(root, "garageBackButton", [] {
        if (MenuController* m = MenuController::instance()) m->buttonGarageBackClicked();
    });
    MenuLook::nextButton(root, "garageNextButton", [this] { buttonNextClicked(); });
    root.setActive(false);
}

void GarageStandin::awake() {
    instance_ = Ref<GarageStandin>(this);
    build();
}

void GarageStandin::onDestroy() {
    screen_.release();
    containerGO = nullptr;
}

void GarageStandin::refreshOwnedCars() {
    // Emptied before the check, so without an ApplicationController the list is empty instead of
    // stale. The order of app->cars is kept, and stepCar() follows it.
    ownedCars.clear();
    ApplicationController* app = ApplicationController::instance();
    if (!app) return;
    for (const CarData& car : app->cars)
        if (car.isPurchased()) ownedCars.push_back(car.model);
}

void GarageStandin::display() {
    MenuController::menuState = MenuState::CARSELECT;
    refreshOwnedCars();
    // The first owned car among these wins: the car selected in this run, the last one stored in
    // the profile, then the first in the list. With no cars at all shownCar becomes empty, which
    // stepCar() and buttonNextClicked() both check for.
    std::string want = ApplicationController::selectedCar;
    if (std::find(ownedCars.begin(), ownedCars.end(), want) == ownedCars.end())
        want = DataController::instance().lastSelectedCarModel();
    if (std::find(ownedCars.begin(), ownedCars.end(), want) == ownedCars.end())
        want = ownedCars.empty() ? std::string() : ownedCars.front();
    shownCar = want;
    refresh();
    if (containerGO) containerGO->setActive(true);
    MenuEvents::screenChanged.raise();
}

void GarageStandin::hide() {
    if (containerGO) containerGO->setActive(false);
}

void GarageStandin::showCar(const std::string& model) {
    refreshOwnedCars();
    // The list was just read again, so a car won a moment ago is found. For a car the player does
    // not own, the one on show stays.
    if (std::find(ownedCars.begin(), ownedCars.end(), model) == ownedCars.end()) return;
    shownCar = model;
    refresh();
}

void GarageStandin::stepCar(int delta) {
    if (ownedCars.empty()) return;
    const int n = static_cast<int>(ownedCars.size());
    auto it = std::find(ownedCars.begin(), ownedCars.end(), shownCar);
    const int at = it == ownedCars.end() ? 0 : static_cast<int>(it - ownedCars.begin());
    // Adding n before the second remainder keeps the index from going negative, as C++ gives -1 %
    // 5 = -1. With five cars, a step back from 0 gives (-1 + 5) % 5 = 4, and a step forward from 4
    // gives 0. A shown car missing from the list counts as position 0.
    shownCar = ownedCars[static_cast<size_t>(((at + delta) % n + n) % n)];
    refresh();
}

void GarageStandin::refresh() {
    // The labels do not exist until build() has run.
    if (!carNameLabel) return;
    carNameLabel->text = displayName(shownCar);
    if (const CarData* car = ApplicationController::getCarWithModel(shownCar)) {
        // After the speed comes the number of owned cars out of the whole catalogue, such as 3 /
        // 20.
        carStatsLabel->text = formatN0(static_cast<int64_t>(car->upgradedMaxSpeed())) + " km/h   " +
                              std::to_string(ownedCars.size()) + " / " +
                              std::to_string(ApplicationController::instance()->cars.size());
    } else {
        carStatsLabel->text.clear();
    }
    if (MenuBackdrop* backdrop = MenuBackdrop::instance()) backdrop->showCar(shownCar);
}

void GarageStandin::buttonNextClicked() {
    if (shownCar.empty()) return;
    // Stored before the menu moves on, so the choice is in place when the next screen opens, and
    // it is kept even when there is no MenuController to move. display() reads both of these
    // values back.
    ApplicationController::selectedCar = shownCar;
    DataController::instance().setLastSelectedCarModel(shownCar);
    MenuController* menu = MenuController::instance();
    if (!menu) return;
    menu->goTo(ApplicationController::gameType == GameType::MULTIPLAYER ? MenuState::ROOMSELECT
                                                                        : MenuState::LEVELSELECT);
}

void GarageStandin::buttonBackClicked() {
    if (MenuController* m = MenuController::instance()) m->buttonGarageBackClicked();
}

}  // namespace ks
