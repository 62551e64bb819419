#pragma once
// The "mainmenu" scene until the full menus arrive: one screen to pick the level, the game type, the road and
// a car from the catalogue, then start the race. Mouse or touch press the tiles; on a keyboard or gamepad
// Up/Down pick a row, Left/Right change it and Return starts.
#include <string>
#include <vector>

#include "data/enums.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class MainMenuStandin : public BehaviourOf<MainMenuStandin> {
  public:
    static constexpr const char* sceneName = "mainmenu";
    /// Registers the "mainmenu" scene (with its loading overlay) and every race scene it can start.
    static void registerScene();

    static const std::vector<std::string>& levels();
    static const std::vector<GameType>& gameTypes();
    static const std::vector<LaneType>& laneTypes();

    // The choice on screen; it starts from the app services' race choice.
    std::string level;
    GameType gameType = GameType::ENDLESS;
    LaneType laneType = LaneType::FOURLANES;
    std::string car;
    std::vector<std::string> cars;
    int focusedRow = 0;  // keyboard focus: 0 level, 1 mode, 2 road, 3 car

    Widget* container = nullptr;
    Text* carLabel = nullptr;
    Text* walletLabel = nullptr;
    Button* playButton = nullptr;

    void selectLevel(const std::string& id);
    void selectGameType(GameType t);
    void selectLaneType(LaneType t);
    void selectCar(const std::string& model);
    void stepCar(int delta);
    /// Sets the race choice of the app services and loads the chosen level's race scene.
    void playButtonClicked();

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    void refresh();
    void stepRow(int row, int delta);
    static inline Ref<MainMenuStandin> instance_;
    HudScreenRoot screen_;
    std::vector<std::pair<Button*, std::string>> levelButtons_;
    std::vector<std::pair<Button*, GameType>> modeButtons_;
    std::vector<std::pair<Button*, LaneType>> roadButtons_;
    std::vector<Widget*> rowFrames_;
};

}  // namespace ks
