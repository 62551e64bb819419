#pragma once
// The garage of a booted main menu: the start-up windows closed, the garage opened from the play button.
#include "garage/garage_camera_controller.h"
#include "garage/garage_controller.h"
#include "menus/daily_bonus_controller.h"
#include "menus/popup_controller.h"
#include "tests/game/menus/menu_fixture.h"
#include "vehicles/car_controller.h"

namespace ks::testing {

class GarageFixture : public MenuFixture {
  public:
    /// Boots with this many coins and opens the garage.
    void open(int coins = 5000) {
        boot();
        game().step(10);
        PopupController::hide();
        if (DailyBonusController* bonus = DailyBonusController::instance(); bonus && bonus->isOpen())
            bonus->hide();
        profile().removeCoins(profile().coins(), CoinTransactionType::UPGRADE);
        profile().addCoins(coins, CoinTransactionType::PUSH);
        press("playSingleButton");
        game().step(40);  // the camera's glide into the garage view
    }
    GarageController& garage() { return *GarageController::instance(); }
    CarData& shown() { return *garage().shownCarData(); }
    void showModel(const std::string& model) {
        garage().displayCarModel(model);
        game().step(2);
    }
    /// The general popup opens on the frame after it is asked for.
    bool popupShown() {
        game().step(2);
        return PopupController::instance() && PopupController::instance()->isOpen();
    }
};

}  // namespace ks::testing
