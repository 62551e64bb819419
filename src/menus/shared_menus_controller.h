#pragma once
// The top bar every menu screen shares: the coin counter, which counts up (or down) to a new balance over a
// second and flashes green for a gain or red for a loss, the sign-in button or the signed-in player's name
// and picture, and the store button with its open and close icons.
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class SharedMenusController : public BehaviourOf<SharedMenusController> {
  public:
    static SharedMenusController* instance();

    static constexpr Color counterGold{1, 0.77f, 0, 1};
    static constexpr Color lossRed{0.76f, 0.03f, 0, 1};
    static constexpr Color gainGreen{0.21f, 0.70f, 0.15f, 1};
    /// Length of the count-up, seconds of game time.
    static inline float coinChangeAnimationDuration = 1.0f;

    Text* coinsLabel = nullptr;
    /// What the counter shows; -1 before the bar started.
    int oldCoins = -1;
    Widget* signinButtonGO = nullptr;
    Widget* userInfoGO = nullptr;
    Text* usernameLabel = nullptr;
    Widget* userPicture = nullptr;
    Widget* topMenu = nullptr;
    Widget* containerGO = nullptr;
    Widget* centerBG = nullptr;
    Widget* miniGameBG = nullptr;
    Widget* signInContainer = nullptr;
    Widget* storeOpenIcon = nullptr;
    Widget* storeCloseIcon = nullptr;
    /// Coin particle bursts asked for (the daily bonus); the bar shows a short sparkle for each.
    int coinParticleBursts = 0;

    void display();
    void hide();
    void buttonSigninClicked();
    void buttonStoreClicked();
    void storeOpened();
    void storeClosed();
    void displayCenterBG();
    void hideCenterBG();
    void displayMiniGameBG();
    void hideMiniGameBG();
    void setSignInActive(bool active);
    static void playCoinParticles();
    /// Shows the signed-in player, or the sign-in button.
    void refreshProfile();
    bool isCountingUp() const { return counting_; }
    /// Draws the bar over the menu screens (windows are raised over it when they open).
    void bringToFront() { screen_.bringToFront(); }

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    void coinsChanged();
    static inline Ref<SharedMenusController> instance_;
    HudScreenRoot screen_;
    HudScreenRoot backgrounds_;
    Subscriptions subscriptions_;
    bool counting_ = false;
    int targetCoins_ = 0;
    float elapsed_ = 0;
    Color flash_ = gainGreen;
};

}  // namespace ks
