#pragma once
// The garage until the real one arrives: the player steps through the cars they own (bought, free from the
// start, or lent for free), sees the chosen one on the turntable behind the menu, and presses Next to go on
// to the level screen (single player) or the rooms (multiplayer); Back returns to the play-now screen.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class GarageStandin : public BehaviourOf<GarageStandin> {
  public:
    static GarageStandin* instance();

    Widget* containerGO = nullptr;
    Text* carNameLabel = nullptr;
    Text* carStatsLabel = nullptr;
    /// The cars the player may drive, in garage order.
    std::vector<std::string> ownedCars;
    std::string shownCar;

    void display();
    void hide();
    bool isOpen() const { return containerGO && containerGO->activeSelf(); }
    /// Shows this model when the player owns it (the prize game's car prize lands here).
    void showCar(const std::string& model);
    void stepCar(int delta);
    void buttonNextClicked();
    void buttonBackClicked();

    void awake() override;
    void onDestroy() override;

  private:
    void build();
    void refreshOwnedCars();
    void refresh();
    static inline Ref<GarageStandin> instance_;
    HudScreenRoot screen_;
};

}  // namespace ks
