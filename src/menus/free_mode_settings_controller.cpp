/*
 * Lets the player set traffic density and speed before a free ride, then saves both and passes
 * them to the race. awake() builds the window, loads the stored values and answers the race's
 * request with display(), which opens the window a frame later or, with answerAtOnce, goes
 * straight to the end. Slider changes land in density and speed through the two change handlers.
 * Both ways of finishing meet in hide(), which stores the values, closes the window and calls
 * GameController.
 */
#include "menus/free_mode_settings_controller.h"

#include <cmath>

#include "data/data_controller.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "race/game_controller.h"
#include "race/hud_widgets.h"

namespace ks {

namespace {
constexpr float cardWidth = 620, cardHeight = 420;

// Lays out one setting: a caption on the left and its value on the right share the same strip at
// y, and the slider is centred 70 below. With y = -100 the strip runs from -100 to -140 and the
// slider, 40 high, from -150 to -190, which leaves the next row free to start at -200. valueOut
// hands the value label back to the caller's member.
Slider& sliderRow(Widget& card, const std::string& name, const std::string& term, float y, Text*& valueOut) {
    using H = HudWidgets;
    Text& caption = H::termLabel(card, name + "Caption", term, 26, H::textLight, true, Text::HAlign::Left);
    caption.setAnchors({0, 1}, {1, 1});
    caption.pivot = {0.5f, 1};
    caption.sizeDelta = {-80, 40};
    caption.anchoredPosition = {0, y};
    valueOut = &H::label(card, name + "Value", "", 26, H::accent, true, Text::HAlign::Right);
    valueOut->setAnchors({0, 1}, {1, 1});
    valueOut->pivot = {0.5f, 1};
    valueOut->sizeDelta = {-80, 40};
    valueOut->anchoredPosition = {0, y};
    auto& s = card.add<Slider>(name);
    s.setRect({0.5f, 1}, {0, y - 70}, {cardWidth - 80, 40}, {0.5f, 0.5f});
    s.trackColor = Color{0.2f, 0.23f, 0.3f, 1};
    s.fillColor = H::accent;
    return s;
}
}  // namespace

FreeModeSettingsController* FreeModeSettingsController::instance() {
    return cachedInstance<FreeModeSettingsController>(instance_);
}

void FreeModeSettingsController::build() {
    using H = HudWidgets;
    Widget& root = screen_.build("freeModeSettings");
    container = &root;
    Panel& dim = root.add<Panel>("dim", Color{0.02f, 0.03f, 0.06f, 0.55f});
    dim.stretch();
    Panel& card = H::panel(root, "card", Color{H::ink.r, H::ink.g, H::ink.b, 0.94f}, {0.5f, 0.5f}, {0, 0},
                           {cardWidth, cardHeight}, {0.5f, 0.5f}, 26);
    H::panel(card, "topAccent", H::accent, {0.5f, 1}, {0, -2}, {cardWidth - 52, 6}, {0.5f, 1});
    Text& title = H::termLabel(card, "title", "freeride", 46, H::accent, true);
    title.setAnchors({0, 1}, {1, 1});
    title.pivot = {0.5f, 1};
    title.sizeDelta = {0, 60};
    title.anchoredPosition = {0, -20};
    densitySlider = &sliderRow(card, "densitySlider", "trafficdensity", -100, densityValueLabel);
    speedSlider = &sliderRow(card, "speedSlider", "trafficspeed", -200, speedValueLabel);
    densitySlider->subscriptions() +=
        densitySlider->onValueChanged.subscribe([this](float v) { densityChanged(v); });
    speedSlider->subscriptions() +=
        speedSlider->onValueChanged.subscribe([this](float v) { speedChanged(v); });
    closeButton = &H::button(card, "closeButton", "drive", H::accent, H::accentDark, {0.5f, 0}, {0, 62},
                             {300, 80}, [this] { buttonCloseClicked(); });
    root.setActive(false);
}

void FreeModeSettingsController::awake() {
    instance_ = Ref<FreeModeSettingsController>(this);
    build();
    DataController& profile = DataController::instance();
    density = profile.freeModeDensity();
    speed = profile.freeModeSpeed();
    // The stored values must be read and the sliders built before this point. The labels are then
    // written by showValues() directly instead of relying on the change handlers.
    densitySlider->setValue(density, false);
    speedSlider->setValue(speed, false);
    showValues();
    raceAnswer_ = RaceRequests::showFreeRideSettings.answerWith([this] { display(); });
}

void FreeModeSettingsController::onDestroy() {
    // The answer captures this, so it is dropped before the window it would open is released.
    raceAnswer_.reset();
    screen_.release();
    container = nullptr;
}

void FreeModeSettingsController::showValues() {
    // Rounded to the nearest whole percent, not cut off: 0.456 shows as 46 %.
    densityValueLabel->text = std::to_string(static_cast<int>(std::lround(density * 100))) + " %";
    speedValueLabel->text = std::to_string(static_cast<int>(std::lround(speed * 100))) + " %";
}

void FreeModeSettingsController::display() {
    ++timesShown;
    if (answerAtOnce) {
        // This goes past buttonCloseClicked(), whose isOpen check would refuse because the window
        // was never opened. The values are still saved and handed to the race as usual.
        startButtonClicked(chosenSpeed, chosenDensity);
        return;
    }
    // The window opens a frame after it is asked for, like every window of the game.
    if (pendingShow_.isRunning()) stopRoutine(pendingShow_);
    // A request still waiting was stopped just above, so two requests within one frame open the
    // window once.
    pendingShow_ = startRoutine(showNextFrame());
}

Routine FreeModeSettingsController::showNextFrame() {
    co_await NextFrame{};
    densitySlider->setValue(density, false);
    speedSlider->setValue(speed, false);
    showValues();
    isOpen = true;
    container->setActive(true);
    screen_.bringToFront();
}

void FreeModeSettingsController::update() {
    if (!isOpen) return;
    // Keys and pads: Up/Down pick a slider, Left/Right move it a tenth, Return drives.
    if (Input::getKeyDown(Key::UpArrow) || Input::getKeyDown(Key::DownArrow))
        keyboardOnSpeed_ = !keyboardOnSpeed_;
    // With two sliders, Up and Down both simply switch to the other one. The choice is kept when
    // the window closes and reopens.
    Slider* s = keyboardOnSpeed_ ? speedSlider : densitySlider;
    // The step is given to the slider, not to density or speed, which are written by the change
    // handlers.
    if (Input::getKeyDown(Key::LeftArrow)) s->setValue(s->value() - 0.1f);
    if (Input::getKeyDown(Key::RightArrow)) s->setValue(s->value() + 0.1f);
    if (Input::getKeyDown(Key::Return) && !Canvas::mainKeyFocusShown()) buttonCloseClicked();
}

void FreeModeSettingsController::densityChanged(float value) {
    density = value;
    showValues();
}

void FreeModeSettingsController::speedChanged(float value) {
    speed = value;
    showValues();
}

// The common end of all ways to close. It has no isOpen check, since answerAtOnce comes here with
// the window shut, so each call reports to the race once. A show still waiting is stopped, or the
// window would open a frame after the ride was started. The race is called last, when the values
// are saved and the window is closed. Without a GameController the values are just saved.
void FreeModeSettingsController::hide() {
    DataController& profile = DataController::instance();
    profile.setFreeModeSpeed(speed);
    profile.setFreeModeDensity(density);
    isOpen = false;
    if (pendingShow_.isRunning()) stopRoutine(pendingShow_);
    container->setActive(false);
    if (GameController* gc = GameController::instance()) gc->freeModeSettingsCompleted(speed, density);
}

void FreeModeSettingsController::buttonCloseClicked() {
    // hide() clears isOpen, so a second press after closing cannot report to the race again.
    if (!isOpen) return;
    hide();
}

void FreeModeSettingsController::startButtonClicked(float newSpeed, float newDensity) {
    speed = newSpeed;
    density = newDensity;
    hide();
}

}  // namespace ks
