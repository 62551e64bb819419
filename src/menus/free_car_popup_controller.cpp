/*
 * Shows a window naming a car on loan and the hours it lasts. display() is the way in: with a
 * built window it starts showNextFrame(), which fills the labels and opens the window a frame
 * later; without one it puts the grant in the static pending list, which outlives any single
 * controller. The next controller's start() takes that list over. The close button goes through
 * buttonCloseClicked() to hide().
 */
#include "menus/free_car_popup_controller.h"

#include <algorithm>
#include <cctype>

#include "menus/menu_backdrop.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "platform/engine/scene.h"
#include "platform/l10n/localization.h"

namespace ks {

namespace {
using H = HudWidgets;
}

FreeCarPopupController* FreeCarPopupController::instance() {
    return cachedInstance<FreeCarPopupController>(instance_);
}

void FreeCarPopupController::build() {
    Widget& root = screen_.build("freeCarPopup");
    container = &root;
    Panel& panel = MenuLook::window(root, "window", {640, 380}, "freecar");
    carLabel = &H::label(panel, "freeCarName", "", 40, H::accent, true);
    carLabel->setAnchors({0, 1}, {1, 1});
    carLabel->pivot = {0.5f, 1};
    carLabel->sizeDelta = {-60, 56};
    carLabel->anchoredPosition = {0, -90};
    messageLabel = &H::label(panel, "freeCarMessage", "", 26, H::textLight, false);
    messageLabel->wrap = true;
    messageLabel->sizeDelta = {-80, -230};
    messageLabel->anchoredPosition = {0, -10};
    H::button(panel, "freeCarCloseButton", "ok", H::accent, H::accentDark, {0.5f, 0}, {0, 52}, {220, 70},
              [this] { buttonCloseClicked(); });
    root.setActive(false);
}

void FreeCarPopupController::awake() {
    instance_ = Ref<FreeCarPopupController>(this);
    build();
}

void FreeCarPopupController::start() {
    // Grants that came while no menu was up.
    std::vector<Grant> waiting = std::exchange(pending, {});
    // The window has room for one car, so of several waiting grants the newest is shown. The
    // exchange above has already emptied pending, so none of them comes up again at a later start.
    if (!waiting.empty()) startRoutine(showNextFrame(waiting.back()));
}

void FreeCarPopupController::onDestroy() {
    screen_.release();
    container = nullptr;
}

void FreeCarPopupController::display(const std::string& carModel, int duration) {
    FreeCarPopupController* p = instance();
    if (!p || !p->container) {
        pending.push_back({carModel, duration});
        return;
    }
    p->startRoutine(p->showNextFrame({carModel, duration}));
}

// The grant is taken by value so that the coroutine owns it across the wait: start() passes an
// element of a local vector that is gone by the next frame.
Routine FreeCarPopupController::showNextFrame(Grant grant) {
    co_await NextFrame{};
    shownModel = grant.carModel;
    std::string name = grant.carModel;
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        // A model called red_car reads RED CAR. The cast to unsigned char matters because
        // std::toupper is undefined for negative values other than EOF.
        return c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    carLabel->text = name;
    messageLabel->text = replacePercent1(Localization::instance().translate("freecardescription"),
                                         std::to_string(grant.hours));
    // The lent car turns behind the window.
    if (MenuBackdrop* backdrop = MenuBackdrop::instance()) backdrop->showCar(grant.carModel);
    container->setActive(true);
    screen_.bringToFront();
    MenuEvents::soundRequested.raise(AudioType::UI_POPUP);
    MenuEvents::screenChanged.raise();
}

void FreeCarPopupController::hide() {
    if (FreeCarPopupController* p = instance(); p && p->container) p->container->setActive(false);
}

void FreeCarPopupController::buttonCloseClicked() {
    MenuEvents::click();
    hide();
}

}  // namespace ks
