#pragma once
// The mode screen: one tile per way to race (one-way endless, two-way endless, free ride, time attack),
// each with its stored best score. A press remembers the mode, sets the race's game type and road and loads
// the chosen level's race behind the loading overlay; Next does the same with the mode chosen last time.
#include <functional>
#include <string>
#include <vector>

#include "menus/game_mode_data.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "race/hud_screen_root.h"

namespace ks {

class ModeSelectController : public BehaviourOf<ModeSelectController> {
  public:
    static ModeSelectController* instance();

    /// Loads the race of `levelId`; the menu scene puts the bundle check in front of the scene load.
    using RaceLoader = std::function<void(const std::string& levelId)>;
    static inline RaceLoader raceLoader;

    Widget* containerGO = nullptr;
    std::vector<GameModeData> gameModes;
    Button* nextButton = nullptr;
    Text* nextButtonText = nullptr;

    void display();
    void hide();
    bool isOpen() const { return containerGO && containerGO->activeSelf(); }
    void buttonModeClicked(const std::string& modeId);
    void buttonNextClicked();
    void buttonBackClicked();
    void updateGameModes();
    void updateNextButton();
    /// The tile that owns a pressed element (the tile itself or one of its parts).
    GameModeData* modeOf(const Widget* pressed);
    GameModeData* modeFromID(const std::string& id);

    void awake() override;
    void onDestroy() override;

  private:
    void build();
    void loadRace();
    static inline Ref<ModeSelectController> instance_;
    HudScreenRoot screen_;
};

}  // namespace ks
