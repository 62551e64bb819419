#pragma once
// The settings window, opened from the main menu and from the race's pause screen: sound effects and music
// on or off, steering sensitivity, control scheme, camera, acceleration, graphics quality, language, window
// mode and the race's key bindings. Every change is stored in the profile at once and applied live. It
// also offers the full reset of the game, after a confirmation.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "menus/checkbox.h"
#include "menus/select_box.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/slider.h"
#include "platform/ui/widget.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"

namespace ks {

class SettingsController : public BehaviourOf<SettingsController> {
  public:
    static SettingsController* instance();

    /// The sensitivity slider's range; the profile stores the raw slider value (6 for a new player).
    static constexpr float sensitivityMin = 1, sensitivityMax = 12;
    /// Switches the window between windowed (false) and fullscreen (true); the app sets it where a window
    /// exists.
    static inline std::function<void(bool fullscreen)> applyWindowMode;

    /// The window shows.
    bool isOpen = false;
    Widget* container = nullptr;
    Widget* resetButton = nullptr;
    std::unique_ptr<Checkbox> sfxToggle, musicToggle;
    std::unique_ptr<SelectBox> controlList, cameraList, accelerationList, qualityList, languageList,
        windowList;
    Slider* sensitivitySlider = nullptr;

    // Option value -> stored value, and back.
    std::map<std::string, int> controlValues, cameraValues, accelerationValues, qualityValues, windowValues;
    std::map<int, std::string> controlOptions, cameraOptions, accelerationOptions, qualityOptions,
        windowOptions;
    /// Language name -> code (the list shows the names, sorted).
    std::map<std::string, std::string> languageCodes;

    // The key bindings panel: per race action a keyboard and a gamepad button; pressing one waits for the
    // key or pad button to bind.
    Widget* keysPanel = nullptr;
    std::map<int, Text*> keyLabels;  // RaceAction -> the bound key's name
    std::map<int, Text*> padLabels;  // RaceAction -> the bound pad button's name
    /// The action waiting for its key, or -1.
    int capturingAction = -1;
    /// The action waiting for its pad button, or -1.
    int capturingPadAction = -1;
    void startPadCapture(int action);
    void buttonKeysClicked();
    void buttonKeysCloseClicked();
    void buttonKeysResetClicked();
    void startCapture(int action);
    void cancelCapture();
    /// Waiting for a key or a pad button.
    bool isCapturingKey() const { return capturingAction >= 0 || capturingPadAction >= 0; }
    bool isKeysPanelOpen() const { return keysPanel && keysPanel->activeSelf(); }
    void refreshKeyLabels();

    /// Opens the window of the current scene one frame from now.
    static void display();
    void hide();
    void buttonCloseClicked();
    void sfxChanged(bool isChecked);
    void musicChanged(bool isChecked);
    void sensitivityChanged(float value);
    void languageChanged(const std::string& value);
    void qualityChanged(const std::string& value);
    void controlChanged(const std::string& value);
    void cameraChanged(const std::string& value);
    void accelerationChanged(const std::string& value);
    void windowModeChanged(const std::string& value);
    void buttonResetGameClicked();
    /// The controls show what the profile holds (a control set to a different value raises its callback).
    void presetFromProfile();

    /// The stored language, or the system's when none was chosen: what a start of the game switches to.
    static void applyStoredLanguage();

    void awake() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    void fillValueMaps();
    void connectListeners();
    void buildKeysPanel(Widget& root);
    void capturePadButton();
    Routine showNextFrame();
    static inline Ref<SettingsController> instance_;
    HudScreenRoot screen_;
    RoutineHandle pendingShow_;
    Subscription raceAnswer_;  // while it exists, the window answers the race's request to open it
};

}  // namespace ks
