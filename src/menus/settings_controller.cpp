/*
 * Runs the settings window and its key binding panel. Controls are preset from the profile in
 * DataController, and each change is written straight back there; quality, language and window
 * mode are also applied at once. The lists work with option words, which pairs of maps translate
 * to and from the stored numbers. While a key or pad capture is waiting, update() polls the input
 * and hands the first press to KeyBindings. awake() has a fixed order: maps, widgets, preset, then
 * listeners. Wiping the game is confirmed through PopupController first.
 */
#include "menus/settings_controller.h"

#include <algorithm>
#include <tuple>

#include "data/data_controller.h"
#include "data/key_bindings.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/popup_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/l10n/localization.h"

namespace ks {

namespace {
using H = HudWidgets;
constexpr Vec2 windowSize{870, 640};  // fits the narrowest canvas (5:4, 900 wide)
// Two columns of 400 with 24 between them make 824, which fits the window's 870.
constexpr float rowHeight = 74, columnWidth = 400;

// One labelled row of the window; the control sits at its right end.
Widget& row(Widget& panel, const std::string& name, const std::string& term, int column, int index) {
    // The columns are centred at -212 and 212. Rows hang from the top edge 74 apart and are 64
    // high, so index 4 starts at -96 - 4 * 74 = -392.
    const float x = (column == 0 ? -1.0f : 1.0f) * (columnWidth / 2 + 12);
    const float y = -96 - static_cast<float>(index) * rowHeight;
    Panel& r = H::panel(panel, name, Color{0.13f, 0.16f, 0.23f, 0.85f}, {0.5f, 1}, {x, y},
                        {columnWidth, rowHeight - 10}, {0.5f, 1}, 12);
    Text& caption = H::termLabel(r, "caption", term, 24, H::textLight, true, Text::HAlign::Left);
    caption.sizeDelta = {-24, 0};
    caption.anchoredPosition = {0, 0};
    return r;
}
}  // namespace

SettingsController* SettingsController::instance() { return cachedInstance<SettingsController>(instance_); }

// One map of each pair serves the change handlers (word to number), the other presetFromProfile()
// (number to word). The words must equal the options given to the lists in build(); otherwise a
// choice is not stored or a stored value is not shown.
void SettingsController::fillValueMaps() {
    auto pair = [](std::map<std::string, int>& forward, std::map<int, std::string>& back, const char* option,
                   int stored) {
        forward[option] = stored;
        back[stored] = option;
    };
    pair(controlValues, controlOptions, "gyro", static_cast<int>(ControlMode::GYRO));
    pair(controlValues, controlOptions, "wheel", static_cast<int>(ControlMode::STEERING_WHEEL));
    pair(controlValues, controlOptions, "buttons", static_cast<int>(ControlMode::BUTTONS));
    pair(controlValues, controlOptions, "joystick", static_cast<int>(ControlMode::JOYSTICK));
    pair(cameraValues, cameraOptions, "top", static_cast<int>(CameraMode::TOP));
    pair(cameraValues, cameraOptions, "hood", static_cast<int>(CameraMode::HOOD));
    pair(cameraValues, cameraOptions, "back", static_cast<int>(CameraMode::BACK));
    // The words are also the ends of the translation terms, as in "acceleration_opt_manuel", so
    // the spelling has to stay the same in all these places.
    pair(accelerationValues, accelerationOptions, "manuel", static_cast<int>(AccelerationMode::MANUEL));
    pair(accelerationValues, accelerationOptions, "auto", static_cast<int>(AccelerationMode::AUTO));
    // From here on the numbers have no enum behind them: they are what the profile stores, and
    // windowModeChanged() relies on 1 being full screen.
    pair(qualityValues, qualityOptions, "low", 0);
    pair(qualityValues, qualityOptions, "medium", 1);
    pair(qualityValues, qualityOptions, "high", 2);
    pair(windowValues, windowOptions, "windowed", 0);
    pair(windowValues, windowOptions, "fullscreen", 1);
    // Needed before build(), which fills the language list from these names.
    for (const Language& l : Localization::instance().languages()) languageCodes[l.name] = l.code;
}

void SettingsController::build() {
    Widget& root = screen_.build("settingsWindow");
    container = &root;
    Panel& panel = MenuLook::window(root, "window", windowSize, "settings");
    // The open lists lie over every row, so they are the window's last children.
    Widget& overlay = root.add<Widget>("settingsOverlay");
    overlay.stretch();

    const Vec2 control{1, 0.5f};
    const Vec2 boxAt{-100, 0}, boxSize{180, 50};
    sfxToggle = std::make_unique<Checkbox>(row(panel, "sfxRow", "soundeffects", 0, 0), "sfxToggle", control,
                                           Vec2{-60, 0});
    musicToggle = std::make_unique<Checkbox>(row(panel, "musicRow", "music", 0, 1), "musicToggle", control,
                                             Vec2{-60, 0});
    Slider& slider = row(panel, "sensitivityRow", "sensitivity", 0, 2).add<Slider>("sensitivitySlider");
    // Narrow enough to leave the longest caption of its row ("Empfindlichkeit") room before it.
    slider.setRect(control, {-95, 0}, {160, 30});
    slider.minValue = sensitivityMin;
    slider.maxValue = sensitivityMax;
    slider.fillColor = H::accent;
    // The slider is listened to from the start, unlike the toggles and lists. presetFromProfile()
    // therefore passes false to setValue, so that presetting is not taken for a change by the
    // player.
    slider.subscriptions() += slider.onValueChanged.subscribe([this](float v) { sensitivityChanged(v); });
    sensitivitySlider = &slider;

    // The options may be set after construction because the box makes its option buttons only on
    // its first setValue() or click.
    auto list = [&](std::unique_ptr<SelectBox>& box, const char* rowName, const char* term, int column,
                    int index, const char* name, const char* prefix, std::vector<std::string> options) {
        box = std::make_unique<SelectBox>(row(panel, rowName, term, column, index), overlay, name, control,
                                          boxAt, boxSize);
        box->localizationPrefix = prefix;
        box->options = std::move(options);
    };
    list(controlList, "controlRow", "control", 0, 3, "controlList", "control_opt",
         {"gyro", "wheel", "buttons", "joystick"});
    list(cameraList, "cameraRow", "camera", 0, 4, "cameraList", "camera_opt", {"top", "hood", "back"});
    list(accelerationList, "accelerationRow", "acceleration", 1, 0, "accelerationList", "acceleration_opt",
         {"manuel", "auto"});
    list(qualityList, "qualityRow", "quality", 1, 1, "qualityList", "quality_opt", {"low", "medium", "high"});
    std::vector<std::string> names;
    // The names are themselves the values of this list; languageChanged() turns the chosen one
    // back into its code.
    for (const auto& [name, code] : languageCodes) names.push_back(name);
    std::sort(names.begin(), names.end());
    list(languageList, "languageRow", "language", 1, 2, "languageList", "", names);
    list(windowList, "windowRow", "windowmode", 1, 3, "windowList", "window_opt", {"windowed", "fullscreen"});

    Widget& keys = row(panel, "keysRow", "keybindings", 1, 4);
    H::button(
        keys, "keyBindingsButton", "change", H::secondary, H::secondaryDark, control, boxAt, boxSize,
        [this] { buttonKeysClicked(); }, H::textLight);
    buildKeysPanel(root);

    resetButton = &H::button(
        panel, "resetButton", "reset", H::secondary, H::secondaryDark, {0.5f, 0}, {-150, 50}, {240, 70},
        [this] { buttonResetGameClicked(); }, H::textLight);
    H::button(panel, "settingsCloseButton", "close", H::accent, H::accentDark, {0.5f, 0}, {150, 50},
              {240, 70}, [this] { buttonCloseClicked(); });
    root.setActive(false);
}

void SettingsController::buildKeysPanel(Widget& root) {
    Panel& panel = MenuLook::window(root, "keysPanel", {760, 640}, "keybindings");
    // Showing and hiding work on the parent, so that everything around the panel comes and goes
    // with it.
    keysPanel = panel.parent();
    // Two columns of bind buttons: the keyboard's key and the gamepad's button of each action.
    constexpr float keyColumn = -285, padColumn = -95, buttonWidth = 170;
    Widget& header =
        H::panel(panel, "keysHeader", Color{0, 0, 0, 0}, {0.5f, 1}, {0, -84}, {680, 30}, {0.5f, 1});
    // The header only carries the two captions and must not take presses.
    header.raycastTarget = false;
    for (const auto& [name, term, x] : {std::tuple{"keyboardColumn", "keyboard", keyColumn},
                                        std::tuple{"gamepadColumn", "gamepad", padColumn}}) {
        Text& t = H::termLabel(header, name, term, 20, H::textDim, true);
        // The header is 680 wide like the rows below and uses the same offsets from its right
        // edge, so each caption stands over its column of buttons.
        t.setAnchors({1, 0}, {1, 1});
        t.sizeDelta = {buttonWidth, 0};
        t.anchoredPosition = {x, 0};
    }
    const auto& actions = KeyBindings::actions();
    for (size_t i = 0; i < actions.size(); ++i) {
        const RaceAction a = actions[i];
        const std::string name = KeyBindings::name(a);
        // Rows are 48 high and 54 apart, so the third starts at -118 - 2 * 54 = -226.
        Panel& r = H::panel(panel, "keyRow_" + name, Color{0.13f, 0.16f, 0.23f, 0.85f}, {0.5f, 1},
                            {0, -118 - static_cast<float>(i) * 54}, {680, 48}, {0.5f, 1}, 10);
        Text& caption =
            H::termLabel(r, "caption", "action_" + name, 22, H::textLight, true, Text::HAlign::Left);
        caption.sizeDelta = {-24, 0};
        // Held as an int because the capture fields use -1 for "no capture". The label tables are
        // keyed by this number and not by the row index.
        const int action = static_cast<int>(a);
        Button& b = H::button(
            r, "bind_" + name, "", H::secondary, H::secondaryDark, {1, 0.5f}, {keyColumn, 0},
            {buttonWidth, 40}, [this, action] { startCapture(action); }, H::textLight);
        keyLabels[action] = b.findAs<Text>("label");
        Button& pad = H::button(
            r, "padbind_" + name, "", H::secondary, H::secondaryDark, {1, 0.5f}, {padColumn, 0},
            {buttonWidth, 40}, [this, action] { startPadCapture(action); }, H::textLight);
        padLabels[action] = pad.findAs<Text>("label");
    }
    H::button(
        panel, "keysResetButton", "defaults", H::secondary, H::secondaryDark, {0.5f, 0}, {-130, 44},
        {220, 64}, [this] { buttonKeysResetClicked(); }, H::textLight);
    H::button(panel, "keysCloseButton", "close", H::accent, H::accentDark, {0.5f, 0}, {130, 44}, {220, 64},
              [this] { buttonKeysCloseClicked(); });
    keysPanel->setActive(false);
}

// Rewrites all labels instead of one, so a label that was asking for a press gets its binding's
// name back when the capture moves to another row or ends.
void SettingsController::refreshKeyLabels() {
    for (RaceAction a : KeyBindings::actions()) {
        const int action = static_cast<int>(a);
        if (Text* label = keyLabels[action]) {
            if (capturingAction == action) {
                label->setTerm("pressakey");
            } else {
                // The term is cleared before the text is set, because a key's name is plain text
                // and not a term.
                label->setTerm("");
                label->text = KeyBindings::keyName(KeyBindings::bound(a));
            }
        }
        if (Text* label = padLabels[action]) {
            if (capturingPadAction == action) {
                label->setTerm("pressabutton");
            } else {
                label->setTerm("");
                label->text = KeyBindings::padButtonName(KeyBindings::boundPad(a));
            }
        }
    }
}

void SettingsController::buttonKeysClicked() {
    MenuEvents::click();
    capturingAction = -1;
    refreshKeyLabels();
    keysPanel->setActive(true);
    // Puts the panel above the settings rows and the overlay of the lists, which share its root.
    keysPanel->setAsLastSibling();
    MenuEvents::screenChanged.raise();
}

void SettingsController::buttonKeysCloseClicked() {
    MenuEvents::click();
    // A capture left running would let update() bind the next key pressed after the panel is gone.
    cancelCapture();
    keysPanel->setActive(false);
    MenuEvents::screenChanged.raise();
}

void SettingsController::buttonKeysResetClicked() {
    MenuEvents::click();
    capturingAction = -1;
    KeyBindings::resetToDefaults();
    // The labels read their names from KeyBindings, so they are refreshed after the reset.
    refreshKeyLabels();
}

void SettingsController::startCapture(int action) {
    MenuEvents::click();
    // At most one capture waits at a time; starting one ends the other, and starting it on another
    // row moves it there.
    capturingPadAction = -1;
    capturingAction = action;
    refreshKeyLabels();
}

void SettingsController::startPadCapture(int action) {
    MenuEvents::click();
    capturingAction = -1;
    capturingPadAction = action;
    refreshKeyLabels();
}

void SettingsController::cancelCapture() {
    capturingAction = capturingPadAction = -1;
    refreshKeyLabels();
}

// Does nothing unless a capture is waiting. The pad capture has its own path and returns, so one
// frame never serves both kinds.
void SettingsController::update() {
    if (capturingPadAction >= 0) {
        capturePadButton();
        return;
    }
    if (!isCapturingKey()) return;
    // The key itself, not what a binding makes of it; the back key cancels (the menu's back handles it).
    for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i) {
        const Key k = static_cast<Key>(i);
        // If several keys go down in the same frame, the first in the order of Key wins and the
        // rest are ignored.
        if (!Input::getPhysicalKeyDown(k)) continue;
        if (k == backKey) {
            cancelCapture();
            return;
        }
        const RaceAction action = static_cast<RaceAction>(capturingAction);
        // The capture ends before the labels are refreshed; otherwise this label would still ask
        // for a key.
        capturingAction = -1;
        KeyBindings::bind(action, k);
        refreshKeyLabels();
        return;
    }
}

void SettingsController::capturePadButton() {
    // The back key from the keyboard cancels too (the pad's B, Back and Start press it).
    if (Input::getPhysicalKeyDown(backKey)) {
        cancelCapture();
        return;
    }
    for (size_t i = 1; i < static_cast<size_t>(PadButton::Count); ++i) {
        const PadButton b = static_cast<PadButton>(i);
        if (!Input::getPadButtonDown(b)) continue;
        // This asks for the button's default key, not its current binding. Buttons that stand for
        // the back key thus cancel here and cannot be bound to an action.
        if (Input::defaultPadKey(b) == backKey) {
            cancelCapture();
            return;
        }
        const RaceAction action = static_cast<RaceAction>(capturingPadAction);
        // As with keys, the capture is ended before the refresh so that the label shows the new
        // button.
        capturingPadAction = -1;
        KeyBindings::bindPad(action, b);
        refreshKeyLabels();
        return;
    }
}

// The steps depend on each other: build() reads the language names from the maps, the preset needs
// the controls, and the listeners come last because a list calls its listener when a preset
// changes its value.
void SettingsController::awake() {
    instance_ = Ref<SettingsController>(this);
    fillValueMaps();
    build();
    // The controls start on the stored values before anyone listens: creating the window stores nothing.
    presetFromProfile();
    connectListeners();
    raceAnswer_ = RaceRequests::showSettings.answerWith([] { display(); });
}

void SettingsController::connectListeners() {
    sfxToggle->eventListener = [this](bool on) { sfxChanged(on); };
    musicToggle->eventListener = [this](bool on) { musicChanged(on); };
    auto listen = [this](SelectBox& box, void (SettingsController::*changed)(const std::string&)) {
        // From now on a preset that changes a box also runs its handler. If the camera box shows
        // "top" and the profile holds HOOD, setValue("hood") ends in cameraChanged(), which stores
        // HOOD again.
        box.eventListener = [this, changed](const std::string& v) { (this->*changed)(v); };
    };
    listen(*controlList, &SettingsController::controlChanged);
    listen(*cameraList, &SettingsController::cameraChanged);
    listen(*accelerationList, &SettingsController::accelerationChanged);
    listen(*qualityList, &SettingsController::qualityChanged);
    listen(*languageList, &SettingsController::languageChanged);
    listen(*windowList, &SettingsController::windowModeChanged);
}

void SettingsController::onDestroy() {
    // Dropped first, so that a request from the race cannot open the window while its widgets are
    // being released.
    raceAnswer_.reset();
    screen_.release();
    container = nullptr;
}

void SettingsController::display() {
    SettingsController* s = instance();
    if (!s) return;
    // Repeated requests within the waiting frame open the window once.
    if (s->pendingShow_.isRunning()) return;
    s->pendingShow_ = s->startRoutine(s->showNextFrame());
}

Routine SettingsController::showNextFrame() {
    // Frames, not seconds: the window also opens over a race whose clock is stopped.
    co_await NextFrame{};
    isOpen = true;
    if (container) container->setActive(true);
    screen_.bringToFront();
    // Preset again at each opening, since the profile may have changed while the window was
    // closed.
    presetFromProfile();
    MenuEvents::screenChanged.raise();
}

void SettingsController::presetFromProfile() {
    DataController& p = DataController::instance();
    // The toggles write only 0 or 1, but any stored volume above 0 counts as on.
    sfxToggle->setChecked(p.sfxVolume() > 0);
    musicToggle->setChecked(p.musicVolume() > 0);
    if (sensitivitySlider->value() != p.sensitivity()) sensitivitySlider->setValue(p.sensitivity(), false);
    auto preset = [](SelectBox& box, const std::map<int, std::string>& options, int stored) {
        auto it = options.find(stored);
        // A stored number without an option leaves the box as it is.
        if (it != options.end()) box.setValue(it->second);
    };
    preset(*controlList, controlOptions, static_cast<int>(p.controlMode()));
    preset(*cameraList, cameraOptions, static_cast<int>(p.cameraMode()));
    preset(*accelerationList, accelerationOptions, static_cast<int>(p.accelerationMode()));
    preset(*qualityList, qualityOptions, p.qualityLevel());
    preset(*windowList, windowOptions, p.windowMode());
    // Taken from Localization and not from the profile, so the list shows the language in use.
    languageList->setValue(Localization::instance().currentLanguageName());
}

void SettingsController::hide() {
    isOpen = false;
    // Ends a waiting capture, so that update() binds nothing while the window is closed.
    cancelCapture();
    if (keysPanel) keysPanel->setActive(false);
    for (SelectBox* box : {controlList.get(), cameraList.get(), accelerationList.get(), qualityList.get(),
                           languageList.get(), windowList.get()})
        if (box && box->isOpen()) box->close();
    if (container) container->setActive(false);
    MenuEvents::screenChanged.raise();
}

void SettingsController::buttonCloseClicked() {
    MenuEvents::click();
    hide();
}

void SettingsController::sfxChanged(bool isChecked) {
    DataController::instance().setSfxVolume(isChecked ? 1 : 0);
}
void SettingsController::musicChanged(bool isChecked) {
    DataController::instance().setMusicVolume(isChecked ? 1 : 0);
}
void SettingsController::sensitivityChanged(float value) { DataController::instance().setSensitivity(value); }

// Option words that are missing from the map are ignored, here and in the handlers that follow,
// and the stored setting stays as it was. The number found is cast back to the enum it came from
// in fillValueMaps().
void SettingsController::controlChanged(const std::string& value) {
    if (auto it = controlValues.find(value); it != controlValues.end())
        DataController::instance().setControlMode(static_cast<ControlMode>(it->second));
}
void SettingsController::cameraChanged(const std::string& value) {
    if (auto it = cameraValues.find(value); it != cameraValues.end())
        DataController::instance().setCameraMode(static_cast<CameraMode>(it->second));
}
void SettingsController::accelerationChanged(const std::string& value) {
    if (auto it = accelerationValues.find(value); it != accelerationValues.end())
        DataController::instance().setAccelerationMode(static_cast<AccelerationMode>(it->second));
}
void SettingsController::qualityChanged(const std::string& value) {
    auto it = qualityValues.find(value);
    if (it == qualityValues.end()) return;
    DataController::instance().setQualityLevel(it->second);
    // The profile is written in any case; the running engine takes the level only if there is one.
    if (Engine::exists()) Engine::get().settings.qualityLevel = it->second;
}
void SettingsController::languageChanged(const std::string& value) {
    auto it = languageCodes.find(value);
    if (it == languageCodes.end()) return;
    // The code is stored only if Localization accepted it, so a language that could not be set
    // does not get into the profile.
    if (Localization::instance().setLanguage(it->second)) DataController::instance().setLanguage(it->second);
}
void SettingsController::windowModeChanged(const std::string& value) {
    auto it = windowValues.find(value);
    if (it == windowValues.end()) return;
    DataController::instance().setWindowMode(it->second);
    // The callback gets true for full screen. When none is set, the mode is stored and nothing
    // else happens.
    if (applyWindowMode) applyWindowMode(it->second == 1);
}

// Nothing is deleted until the popup's second button is pressed. Both buttons are added in the
// same frame as display(), before the popup opens; "cancel" has no action and so only closes it.
void SettingsController::buttonResetGameClicked() {
    MenuEvents::click();
    PopupController::display("warning", "everythingwillbedeleted");
    PopupController::addButton("cancel", nullptr, PopupButtonColor::GRAY);
    PopupController::addButton(
        "reset",
        [] {
            // Cleared first, because applyStoredLanguage() reads the language from the profile.
            // The action captures nothing from this window, so it does not depend on the window
            // surviving the reload.
            DataController::instance().clearAll();
            KeyBindings::apply();
            // The settings that act outside the profile go back to their defaults with it.
            applyStoredLanguage();
            if (applyWindowMode) applyWindowMode(false);
            // Comes last: the language and window mode are already back to their defaults when the
            // scene is loaded again.
            SceneManager::reloadScene();
        },
        PopupButtonColor::YELLOW);
}

void SettingsController::applyStoredLanguage() {
    Localization& l10n = Localization::instance();
    // chooseLanguage() settles which code to use for the stored one. The language is set only if
    // that differs from the current one, and the result is not written back to the profile.
    const std::string code = l10n.chooseLanguage(DataController::instance().language());
    if (code != l10n.currentLanguageCode()) l10n.setLanguage(code);
}

}  // namespace ks
