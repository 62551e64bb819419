#pragma once
// The main menu's hub: which screen is active (menuState), the play-now screen with the logo and the two
// play buttons, the prompts queued once the menu has opened (review request, daily bonus, notification
// step, daily bonus highlight), the back key's order for every screen and window, and the way into the
// garage for a new race. A race sets menuState to INGAME; the race cars drive only in that state.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "data/app_state.h"
#include "data/enums.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class MenuController : public BehaviourOf<MenuController> {
  public:
    static MenuController* instance();

    /// Lives in AppState, which the race reads too; this is the menu's name for it.
    static inline MenuState& menuState = AppState::menuState;
    /// The review request has been shown in this run of the app.
    static inline bool didAskForReview = false;
    /// `kestrune --menu SCREEN`: the screen the next menu start opens on, once; empty: the play-now screen.
    static inline std::string openOnScreen;
    /// The names --menu accepts, in the order --help lists them.
    static const std::vector<std::string>& screenNames();
    static bool isScreenName(const std::string& name);

    using StartupActions = std::function<void()>;
    std::deque<StartupActions> startupActions;
    TaskAfterSignIn taskAfterSignIn = TaskAfterSignIn::NONE;
    /// Set by the notification step; nothing else reads it.
    bool waitingForToken = false;

    // Launch counts at which the review request may show.
    static constexpr int reviewLaunches[] = {3, 7, 10, 15, 20, 30, 40, 50};
    static constexpr int64_t featureHighlightIntervalSeconds = 1'209'600;  // 14 days
    static constexpr int64_t versionReminderIntervalSeconds = 3600;
    static constexpr float logoMoveSeconds = 0.3f, logoInDelaySeconds = 0.25f;
    static constexpr Vec2 logoHome{0, 80}, logoAway{200, 80};

    // The play-now screen.
    Widget* playNowContainer = nullptr;
    Widget* logo = nullptr;
    Widget* dailyBonusIcon = nullptr;
    Widget* freeTicketBadge = nullptr;
    Widget* rateIcon = nullptr;
    Widget* likeIcon = nullptr;
    Text* rateCoinsLabel = nullptr;
    Text* likeCoinsLabel = nullptr;
    Widget* questIcon = nullptr;  // always hidden
    Widget* multiplayerBadge = nullptr;
    Text* multiplayerBadgeLabel = nullptr;
    Widget* highlight = nullptr;  // the daily bonus highlight
    /// Ticket particles still to come from playTicketParticles (one every 0.3 s).
    int pendingTicketParticles = 0;

    void buttonPlaynowClicked(bool isMultiPlayer);
    void buttonGarageBackClicked();
    void buttonSettingsClicked();
    void buttonDailyBonusClicked();
    void buttonBonusGameClicked();
    void buttonHighScoresClicked();
    void buttonAchievementsClicked();
    void buttonRateUsClicked();
    void buttonLikeClicked();

    void displayActiveScreen();
    void hideActiveScreen();
    /// Hides the active screen and shows `state`'s (each screen also sets menuState when it shows).
    void goTo(MenuState state);
    void forwardToRooms();
    /// Runs the next queued prompt three frames from now; the prompts call it again when they close.
    static void executeNextStartupAction();
    void displaySelectedCarModelInGarage(const std::string& model);
    static void playTicketParticles(int count);
    void displayFreeTicketBadge();
    void displayNextOfferIcon();
    void displayMultiplayerOffer();
    void showGarageUI();
    /// The camera's garage view (and the turntable standing still) or the play-now view.
    void setGarageView(bool garage);
    void showMainMenuUI();
    /// Opens a screen by its --menu name; false for an unknown name.
    bool openScreen(const std::string& name);

    bool isLogoAnimationRunning() const { return logoAnimation_.isRunning(); }
    bool isHighlightOpen() const;
    void closeHighlight();
    /// The back key: closes the topmost window, else goes one screen back. Checked every frame.
    void backPressed();
    /// After a sign-in started from the menu: open what the player asked for.
    void authenticationSucceeded();

    void awake() override;
    void start() override;
    void update() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    void build();
    void queueStartupActions();
    void showReviewRequest();
    void showDailyBonusHighlight();
    void remindOfNewVersion();
    Routine nextStartupActionAfterFrames();
    Routine logoOut();
    Routine logoIn();
    Routine ticketParticles();
    void setLogo(float x, float alpha);

    static inline Ref<MenuController> instance_;
    HudScreenRoot screen_;
    RoutineHandle logoAnimation_, startupRoutine_, ticketRoutine_;
    Subscriptions subscriptions_;
    bool started_ = false;
};

}  // namespace ks
