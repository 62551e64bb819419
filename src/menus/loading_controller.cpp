/*
 * Puts up a full-screen cover with a turning ring and takes it away again. The static display and
 * hide set the static isOpen first, then switch the overlay of the current scene if there is one.
 * While the object lives it also answers the two RaceRequests, so other code can ask for the
 * overlay without calling this class.
 */
#include "menus/loading_controller.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "race/hud_widgets.h"

namespace ks {

LoadingController* LoadingController::instance() { return cachedInstance<LoadingController>(instance_); }

void LoadingController::build() {
    using H = HudWidgets;
    Widget& root = screen_.build("loading");
    container = &root;
    Panel& bg = root.add<Panel>("loadingBackground", Color{0.04f, 0.05f, 0.09f, 1});
    bg.stretch();  // opaque and pressable: nothing under it takes a touch while a scene loads
    H::panel(bg, "accent", H::accent, {0.5f, 0.5f}, {0, -70}, {240, 6});
    Text& label = H::termLabel(bg, "loadingLabel", "loading", 40, H::textLight, true);
    label.setAnchor({0.5f, 0.5f});
    label.sizeDelta = {600, 60};
    label.anchoredPosition = {0, -20};
    Panel& spinner = H::panel(bg, "loadingSpinner", H::accent, {0.5f, 0.5f}, {0, 70}, {90, 90});
    spinner.sprite = H::ring();
    spinner.fillMethod = Image::FillMethod::Radial360;
    spinner.fillAmount = 0.7f;
    spinner_ = &spinner;
    // isOpen may still be true from the scene before; the new overlay then starts shown, without a
    // gap in the cover.
    root.setActive(isOpen);
}

void LoadingController::awake() {
    instance_ = Ref<LoadingController>(this);
    build();
    showAnswer_ = RaceRequests::showLoading.answerWith([] { display(); });
    hideAnswer_ = RaceRequests::hideLoading.answerWith([] { hide(); });
}

void LoadingController::onDestroy() {
    showAnswer_.reset();
    hideAnswer_.reset();
    screen_.release();
    container = nullptr;
}

// One full turn a second: a frame of 1/60 second turns the ring by 6 degrees.
void LoadingController::update() {
    // Real time: a scene being built may hold the game clock still.
    if (isOpen && spinner_) spinner_->rotation -= Time::unscaledDeltaTime() * 360;
}

void LoadingController::show(bool on) {
    if (container) container->setActive(on);
    if (on) screen_.bringToFront();
}

void LoadingController::display() {
    isOpen = true;
    if (LoadingController* l = instance()) l->show(true);
}

void LoadingController::hide() {
    isOpen = false;
    if (LoadingController* l = instance()) l->show(false);
}

}  // namespace ks
