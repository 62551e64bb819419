/*
 * Runs the main menu: builds the play-now screen and moves between it, the garage, the level and
 * mode choice, the rooms and matching. menuState names the current screen, and hideActiveScreen
 * and displayActiveScreen both act on it, so a switch hides, changes the state and then displays.
 * Windows such as the settings or the store lie over a screen and leave menuState alone. start
 * chooses the first view and may fill a queue of prompts, run one at a time. update passes the
 * back key to backPressed, which closes one layer per press.
 */
#include "menus/menu_controller.h"

#include <algorithm>
#include <chrono>

#include "data/constants.h"
#include "data/data_controller.h"
#include "data/utilities.h"
#include "garage/highlight_controller.h"
#include "menus/daily_bonus_controller.h"
#include "menus/exit_controller.h"
#include "menus/free_car_popup_controller.h"
#include "menus/game_service_screen.h"
#include "menus/garage_screen.h"
#include "menus/init.h"
#include "menus/level_menu_controller.h"
#include "menus/loading_controller.h"
#include "menus/menu_backdrop.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/menu_screen.h"
#include "menus/mode_select_controller.h"
#include "menus/popup_controller.h"
#include "menus/settings_controller.h"
#include "menus/share_controller.h"
#include "menus/shared_menus_controller.h"
#include "menus/store_controller.h"
#include "menus/ui_manager.h"
#include "minigame/mini_game_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/gameservice/game_service.h"
#include "platform/input/input.h"
#include "platform/l10n/localization.h"
#include "platform/os/url_opener.h"
#include "services/application_controller.h"

namespace ks {

namespace {
using H = HudWidgets;

// Eases from 0 to 1, slow at both ends. A quarter of the time gives 3 * 0.0625 - 2 * 0.015625 =
// 0.156, and half gives 0.5. The clamp holds the result at 1 when elapsed runs past the end;
// duration must be above 0.
float smoothFraction(float elapsed, float duration) {
    const float k = std::clamp(elapsed / duration, 0.0f, 1.0f);
    return 3 * k * k - 2 * k * k * k;
}

// On level 0 or below the logo does not slide: callers switch or place it at once instead of
// starting a routine.
bool lowestQuality() { return DataController::instance().qualityLevel() <= 0; }

void openStorePage() { UiManager::openLink(std::string(Constants::googlePlusURL), "linkstorepage"); }
}  // namespace

MenuController* MenuController::instance() { return cachedInstance<MenuController>(instance_); }

// openScreen has a branch for each of these names. A name added only here would be accepted there
// and then open nothing.
const std::vector<std::string>& MenuController::screenNames() {
    static const std::vector<std::string> names = {"main",     "garage",     "levels",      "modes",
                                                   "settings", "store",      "rooms",       "dailybonus",
                                                   "prize",    "highscores", "achievements"};
    return names;
}

bool MenuController::isScreenName(const std::string& name) {
    const auto& n = screenNames();
    return std::find(n.begin(), n.end(), name) != n.end();
}

// ---- the play-now screen ---------------------------------------------------------------------------------

void MenuController::build() {
    // Several display methods use the pointers stored below without a null check, so build has to
    // run before them; awake sees to that.
    Widget& menuRoot = screen_.build("mainMenu");
    // The logo and the highlight are beside the container, so the logo can slide away after the
    // container's buttons have gone.
    Widget& root = MenuLook::screen(menuRoot, "playNowContainer");
    playNowContainer = &root;

    Widget& logoGroup = menuRoot.add<Widget>("logo");
    // logoHome is the resting place that logoOut leaves and logoIn returns to.
    logoGroup.setRect({0.5f, 0.62f}, {logoHome.x, logoHome.y}, {760, 150});
    logo = &logoGroup;
    Text& title = H::label(logoGroup, "logoTitle", "KESTRUNE", 118, H::textLight, true);
    title.outlineWidth = 3;
    title.outlineColor = {0.02f, 0.03f, 0.07f, 1};
    title.shadowOffset = {0, -7};
    title.shadowColor = {H::accentDark.r, H::accentDark.g, H::accentDark.b, 0.85f};
    H::panel(logoGroup, "logoAccent", H::accent, {0.5f, 0}, {0, -6}, {380, 7}, {0.5f, 0.5f}, 3);

    // The two ways to play, side by side at the bottom, where a thumb or the focus lands first.
    H::button(root, "playSingleButton", "singleplayer", H::accent, H::accentDark, {0.5f, 0}, {-175, 120},
              {320, 100}, [this] { buttonPlaynowClicked(false); });
    Button& multi = H::button(
        root, "playMultiButton", "multiplayer", H::secondary, H::secondaryDark, {0.5f, 0}, {175, 120},
        {320, 100}, [this] { buttonPlaynowClicked(true); }, H::textLight);
    Panel& badge =
        H::panel(multi, "multiplayerBadge", H::positive, {1, 1}, {-10, -6}, {120, 40}, {0.5f, 0.5f}, 18);
    // The text stays empty until displayMultiplayerOffer fills in the coins; that method also
    // decides whether the badge shows.
    multiplayerBadgeLabel = &H::label(badge, "multiplayerBadgeLabel", "", 22, {0.05f, 0.1f, 0.05f, 1}, true);
    multiplayerBadgeLabel->shadow = false;
    multiplayerBadge = &badge;

    // Icons down both edges: settings, daily bonus and prize game on the left; scores, achievements and
    // the offers on the right.
    auto left = [&](const char* name, const char* symbol, const char* term, float y,
                    std::function<void()> fn) -> Button& {
        return MenuLook::iconButton(root, name, symbol, term, {0, 0.5f}, {80, y}, std::move(fn));
    };
    auto right = [&](const char* name, const char* symbol, const char* term, float y,
                     std::function<void()> fn) -> Button& {
        return MenuLook::iconButton(root, name, symbol, term, {1, 0.5f}, {-80, y}, std::move(fn));
    };
    left("settingsButton", "*", "settings", 150, [this] { buttonSettingsClicked(); });
    dailyBonusIcon = &left("dailyBonusButton", "D", "dailybonus", 20, [this] { buttonDailyBonusClicked(); });
    // The badge says there are tickets to spend: it sits on the prize game, where they are spent.
    Button& prize = left("bonusGameButton", "?", "bonus_game", -110, [this] { buttonBonusGameClicked(); });
    Panel& ticket =
        H::panel(prize, "freeTicketBadge", Color{0.85f, 0.16f, 0.12f, 1}, {1, 1}, {-6, -6}, {26, 26});
    ticket.sprite = H::disc();
    H::label(ticket, "freeTicketMark", "!", 18, H::textLight, true).shadow = false;
    freeTicketBadge = &ticket;
    right("highScoresButton", "#", "highscores", 150, [this] { buttonHighScoresClicked(); });
    right("achievementsButton", "A", "achievements", 20, [this] { buttonAchievementsClicked(); });
    // Rate and like share one spot on the right edge. displayNextOfferIcon turns both off and then
    // at most one on, so they do not overlap.
    Button& rate = right("rateButton", "R", "rateus", -110, [this] { buttonRateUsClicked(); });
    rateIcon = &rate;
    rateCoinsLabel = &H::label(rate, "rateCoinsLabel", "", 18, H::coin, true);
    rateCoinsLabel->setAnchor({0.5f, 1});
    rateCoinsLabel->sizeDelta = {120, 24};
    rateCoinsLabel->anchoredPosition = {0, 14};
    Button& like = right("likeButton", "L", "likeus", -110, [this] { buttonLikeClicked(); });
    likeIcon = &like;
    likeCoinsLabel = &H::label(like, "likeCoinsLabel", "", 18, H::coin, true);
    likeCoinsLabel->setAnchor({0.5f, 1});
    likeCoinsLabel->sizeDelta = {120, 24};
    likeCoinsLabel->anchoredPosition = {0, 14};
    MenuLook::iconButton(
        root, "exitButton", "x", "", {0, 0}, {60, 60}, [] { ExitController::display(); }, H::secondaryDark)
        .sizeDelta = {64, 64};
    Widget& quest = root.add<Widget>("questIcon");
    quest.setActive(false);
    questIcon = &quest;

    // The daily bonus highlight: a note beside the icon that says what it does.
    Panel& note = H::panel(menuRoot, "dailyBonusHighlight", Color{0.09f, 0.11f, 0.17f, 0.97f}, {0, 0.5f},
                           {140, 20}, {380, 150}, {0, 0.5f}, 18);
    note.raycastTarget = true;
    H::panel(note, "highlightEdge", H::accent, {0, 0.5f}, {0, 0}, {6, 130}, {0, 0.5f});
    Text& nt = H::termLabel(note, "highlightTitle", "bonus_game", 26, H::accent, true, Text::HAlign::Left);
    nt.setAnchors({0, 1}, {1, 1});
    nt.pivot = {0, 1};
    nt.sizeDelta = {-40, 36};
    nt.anchoredPosition = {22, -10};
    Text& nd = H::termLabel(note, "highlightText", "featureDailyBonusDescription", 20, H::textLight, false,
                            Text::HAlign::Left);
    nd.wrap = true;
    nd.sizeDelta = {-40, -70};
    nd.anchoredPosition = {2, -6};
    H::button(note, "highlightCloseButton", "ok", H::accent, H::accentDark, {1, 0}, {-60, 26}, {90, 40},
              [this] { closeHighlight(); });
    note.setActive(false);
    highlight = &note;
    // Both start hidden and displayActiveScreen turns them on for the play-now state. A menu
    // forwarded straight to the rooms therefore does not show them first.
    root.setActive(false);
    logoGroup.setActive(false);
}

// Only x and alpha change; the height stays that of logoHome. The null check covers a call after
// onDestroy has cleared the pointer.
void MenuController::setLogo(float x, float alpha) {
    if (!logo) return;
    logo->anchoredPosition = {x, logoHome.y};
    logo->alpha = alpha;
}

Routine MenuController::logoOut() {
    // Real time: a window over the menu may hold the game clock.
    float t = 0;
    // Place and alpha follow the same eased fraction. The loop ends once the time is used up
    // without drawing that last step, so the exact end values are written after it, and only then
    // is the faded logo switched off.
    while (t < logoMoveSeconds) {
        const float k = smoothFraction(t, logoMoveSeconds);
        setLogo(logoHome.x + (logoAway.x - logoHome.x) * k, 1 - k);
        co_await NextFrame{};
        t += Time::unscaledDeltaTime();
    }
    setLogo(logoAway.x, 0);
    logo->setActive(false);
}

Routine MenuController::logoIn() {
    // buttonGarageBackClicked has already put the logo at logoAway with alpha 0, so nothing is
    // seen during this delay. After it the path of logoOut runs backwards, with the fraction
    // itself as alpha.
    co_await WaitForRealSeconds{logoInDelaySeconds};
    logo->setActive(true);
    float t = 0;
    while (t < logoMoveSeconds) {
        const float k = smoothFraction(t, logoMoveSeconds);
        setLogo(logoAway.x + (logoHome.x - logoAway.x) * k, k);
        co_await NextFrame{};
        t += Time::unscaledDeltaTime();
    }
    setLogo(logoHome.x, 1);
}

// Runs on each ticket change, through the subscription in onEnable, and whenever the play-now
// screen is displayed.
void MenuController::displayFreeTicketBadge() {
    if (freeTicketBadge) freeTicketBadge->setActive(DataController::instance().tickets() > 0);
}

void MenuController::displayNextOfferIcon() {
    // Both icons go off first, so an absent store or no open offer leaves the spot empty. Like is
    // tried only when the store returns no rate offer.
    rateIcon->setActive(false);
    likeIcon->setActive(false);
    StoreController* store = StoreController::instance();
    if (!store) return;
    // The next open offer of the store, with the coins it pays.
    if (FreeOffer* rate = store->getOfferWithType(FreeOfferType::RATE)) {
        rateIcon->setActive(true);
        rateCoinsLabel->text = "+" + formatN0(rate->offerData.coins);
    } else if (FreeOffer* like = store->getOfferWithType(FreeOfferType::FBLIKE)) {
        likeIcon->setActive(true);
        likeCoinsLabel->text = "+" + formatN0(like->offerData.coins);
    }
}

void MenuController::displayMultiplayerOffer() {
    const SyncedData& s = Init::syncedData();
    DataController& profile = DataController::instance();
    // All four conditions must hold: multiplayer is on, the reward is still unpaid, enough cars
    // are purchased and the reward is above 0. With a limit of 3, two cars hide the badge and
    // three show it, the same boundary at which buttonPlaynowClicked lets the player in.
    const bool show = s.multiplayerEnabled && !profile.offerMultiplayerCompleted() &&
                      profile.getPurchasedCarCount() >= s.multiplayerCarLimit &&
                      s.freeCoinsForMultiplayer > 0;
    multiplayerBadge->setActive(show);
    if (show) multiplayerBadgeLabel->text = "+" + formatN0(s.freeCoinsForMultiplayer);
}

// The counterpart of showGarageUI. Neither of them sets menuState or touches the logo, so their
// callers have to.
void MenuController::showMainMenuUI() {
    playNowContainer->setActive(true);
    if (GarageScreen* g = GarageScreen::registered) g->hide();
    setGarageView(false);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->setSignInActive(true);
}

void MenuController::showGarageUI() {
    playNowContainer->setActive(false);
    if (GarageScreen* g = GarageScreen::registered) g->display();
    setGarageView(true);
}

// The view change is only announced here; whoever listens to the event carries it out.
void MenuController::setGarageView(bool garage) { MenuEvents::garageViewRequested.raise(garage); }

// Shows the screen menuState names, so the state must be set first. A screen that is not
// registered or has no instance is passed over quietly, and INGAME has nothing to show.
void MenuController::displayActiveScreen() {
    switch (menuState) {
        case MenuState::PLAYNOWSCREEN:
            questIcon->setActive(false);
            displayNextOfferIcon();
            playNowContainer->setActive(true);
            // This only switches the logo on; its place and alpha stay as setLogo last left them.
            logo->setActive(true);
            displayMultiplayerOffer();
            dailyBonusIcon->setActive(true);
            showMainMenuUI();
            // Each display of the play-now screen asks for one more prompt, so prompts left in the
            // queue come up on later visits.
            executeNextStartupAction();
            displayFreeTicketBadge();
            MenuEvents::screenChanged.raise();
            break;
        case MenuState::CARSELECT:
            if (GarageScreen* g = GarageScreen::registered) g->display();
            break;
        case MenuState::LEVELSELECT:
            if (LevelMenuController* l = LevelMenuController::instance()) l->display();
            break;
        case MenuState::MODESELECT:
            if (ModeSelectController* m = ModeSelectController::instance()) m->display();
            break;
        case MenuState::ROOMSELECT:
            if (MenuScreen::rooms) MenuScreen::rooms->displayScreen();
            break;
        case MenuState::MATCHING:
            if (MenuScreen::matching) MenuScreen::matching->displayScreen();
            break;
        case MenuState::INGAME:
            break;
    }
}

// Acts on the screen being left, so it must run while menuState still holds the old value.
void MenuController::hideActiveScreen() {
    switch (menuState) {
        case MenuState::PLAYNOWSCREEN:
            playNowContainer->setActive(false);
            logo->setActive(false);
            dailyBonusIcon->setActive(false);
            break;
        case MenuState::CARSELECT:
            if (GarageScreen* g = GarageScreen::registered) g->hide();
            break;
        case MenuState::LEVELSELECT:
            if (LevelMenuController* l = LevelMenuController::instance()) l->hide();
            break;
        case MenuState::MODESELECT:
            if (ModeSelectController* m = ModeSelectController::instance()) m->hide();
            break;
        case MenuState::ROOMSELECT:
            if (MenuScreen::rooms) MenuScreen::rooms->hideScreen();
            break;
        case MenuState::MATCHING:
            if (MenuScreen::matching) MenuScreen::matching->hideScreen();
            break;
        case MenuState::INGAME:
            break;
    }
}

void MenuController::goTo(MenuState state) {
    MenuEvents::screenSwitching.raise();  // a pointer to a feature belongs to the screen it was shown on
    // Hiding reads the old state and displaying reads the new one. With the assignment first, the
    // new screen would be hidden and the old one would stay up.
    hideActiveScreen();
    menuState = state;
    displayActiveScreen();
}

// ---- buttons ---------------------------------------------------------------------------------------------

void MenuController::buttonPlaynowClicked(bool isMultiPlayer) {
    // A press while the logo is still moving is dropped, so logoOut and logoIn do not both write
    // its place.
    if (isLogoAnimationRunning()) return;
    const Localization& l10n = Localization::instance();
    if (isMultiPlayer) {
        const SyncedData& s = Init::syncedData();
        DataController& profile = DataController::instance();
        // The refusals come first and return before the coins, the game type or the menu state are
        // touched.
        if (!s.multiplayerEnabled) {
            PopupController::display("error", "multiplayermaintenance");
            PopupController::addButton("ok", nullptr, PopupButtonColor::GRAY);
            return;
        }
        if (profile.getPurchasedCarCount() < s.multiplayerCarLimit) {
            // This text is translated here because the car limit has to be put into the finished
            // sentence. With a limit of 3, a player with two purchased cars stops here.
            PopupController::display(l10n.translate("error"),
                                     replacePercent1(l10n.translate("multiplayercarlimit"),
                                                     std::to_string(s.multiplayerCarLimit)));
            PopupController::addButton("ok", nullptr, PopupButtonColor::GRAY);
            return;
        }
        // The reward is paid once: the completed flag closes this branch for later presses. The
        // badge is refreshed after the flag is set, which makes it disappear.
        if (!profile.offerMultiplayerCompleted()) {
            profile.addCoins(s.freeCoinsForMultiplayer, CoinTransactionType::FREEOFFER);
            profile.setOfferMultiplayerCompleted(true);
            displayMultiplayerOffer();
        }
        ApplicationController::gameType = GameType::MULTIPLAYER;
    } else {
        ApplicationController::gameType = GameType::ENDLESS;
    }
    MenuEvents::click();
    // Set directly rather than through goTo, whose hideActiveScreen would switch the logo off at
    // once and leave logoOut nothing visible to slide.
    menuState = MenuState::CARSELECT;
    showGarageUI();
    if (lowestQuality())
        logo->setActive(false);
    else
        logoAnimation_ = startRoutine(logoOut());
    dailyBonusIcon->setActive(false);
}

void MenuController::buttonGarageBackClicked() {
    if (isLogoAnimationRunning()) return;
    MenuEvents::click();
    if (GarageScreen* g = GarageScreen::registered) {
        // A car on offer is taken back to the last owned one; with nothing on offer the bar simply closes.
        g->leave();
        g->hide();
    }
    // The state is set before the display call, which reads it to bring back the play-now screen
    // and switch the logo on.
    menuState = MenuState::PLAYNOWSCREEN;
    displayActiveScreen();
    if (!lowestQuality()) {
        // When the garage was opened without logoOut, the logo still stands at home. Moving it
        // away and clearing its alpha keeps it from showing there until logoIn starts.
        setLogo(logoAway.x, 0);
        logoAnimation_ = startRoutine(logoIn());
    } else {
        // No slide runs here, so the resting values are written directly. This also brings the
        // logo back if the quality was lowered after logoOut had moved it away.
        setLogo(logoHome.x, 1);
    }
}

void MenuController::buttonSettingsClicked() {
    MenuEvents::click();
    SettingsController::display();
}

void MenuController::buttonDailyBonusClicked() {
    MenuEvents::click();
    DailyBonusController::display();
}

void MenuController::buttonBonusGameClicked() {
    MenuEvents::click();
    // The screen is hidden but menuState is kept, so a later displayActiveScreen brings the same
    // screen back after the prize game.
    hideActiveScreen();
    if (MiniGameController* prize = MiniGameController::instance()) prize->display();
}

void MenuController::buttonHighScoresClicked() {
    MenuEvents::click();
    if (gameService().isSignedIn()) {
        GameServiceScreen::display(GameServiceScreen::Kind::HighScores);
        return;
    }
    // The wish is kept until authenticationSucceeded carries it out. There is room for one only:
    // pressing achievements before the sign-in succeeds replaces it.
    taskAfterSignIn = TaskAfterSignIn::DISPLAYLEADERBOARDS;
    ApplicationController::login();
}

void MenuController::buttonAchievementsClicked() {
    MenuEvents::click();
    if (gameService().isSignedIn()) {
        GameServiceScreen::display(GameServiceScreen::Kind::Achievements);
        return;
    }
    taskAfterSignIn = TaskAfterSignIn::DISPLAYACHIEVEMENTS;
    ApplicationController::login();
}

void MenuController::authenticationSucceeded() {
    // Copied and cleared before a list opens, so a later sign-in does not open it again. A sign-in
    // that did not start from these two buttons finds NONE and opens nothing.
    const TaskAfterSignIn task = taskAfterSignIn;
    taskAfterSignIn = TaskAfterSignIn::NONE;
    if (task == TaskAfterSignIn::DISPLAYLEADERBOARDS)
        GameServiceScreen::display(GameServiceScreen::Kind::HighScores);
    if (task == TaskAfterSignIn::DISPLAYACHIEVEMENTS)
        GameServiceScreen::display(GameServiceScreen::Kind::Achievements);
}

// The shortcuts take the store's offer: it pays when the player comes back, like the store's own row.
void MenuController::buttonRateUsClicked() {
    StoreController* store = StoreController::instance();
    // The offer may be gone since the icon was drawn, or the store may be absent. The press then
    // does no more than refresh the icons.
    if (FreeOffer* offer = store ? store->getOfferWithType(FreeOfferType::RATE) : nullptr)
        store->buttonOfferClicked(*offer);
    displayNextOfferIcon();
}

void MenuController::buttonLikeClicked() {
    StoreController* store = StoreController::instance();
    if (FreeOffer* offer = store ? store->getOfferWithType(FreeOfferType::FBLIKE) : nullptr)
        store->buttonOfferClicked(*offer);
    displayNextOfferIcon();
}

// Prepares the rooms state without a slide, leaving the logo where logoOut would have left it. It
// displays nothing itself; start calls displayActiveScreen right after it.
void MenuController::forwardToRooms() {
    playNowContainer->setActive(false);
    if (!lowestQuality()) setLogo(logoAway.x, 0);
    logo->setActive(false);
    dailyBonusIcon->setActive(false);
    menuState = MenuState::ROOMSELECT;
}

void MenuController::displaySelectedCarModelInGarage(const std::string& model) {
    // The old screen is hidden while menuState still names it. The garage is then displayed before
    // the model is passed on, so displayCarModel works on a screen that is already up.
    hideActiveScreen();
    menuState = MenuState::CARSELECT;
    showGarageUI();
    if (GarageScreen* g = GarageScreen::registered) g->displayCarModel(model);
}

// Requests add up in one counter that a single routine works off, one every 0.3 seconds. Three
// tickets with two more arriving meanwhile make five steps, 1.5 seconds in all. Without a menu, or
// with a count of 0 or less, nothing happens.
void MenuController::playTicketParticles(int count) {
    MenuController* m = instance();
    if (!m || count <= 0) return;
    m->pendingTicketParticles += count;
    if (!m->ticketRoutine_.isRunning()) m->ticketRoutine_ = m->startRoutine(m->ticketParticles());
}

Routine MenuController::ticketParticles() {
    while (pendingTicketParticles > 0) {
        --pendingTicketParticles;
        co_await WaitForRealSeconds{0.3f};
    }
}

bool MenuController::openScreen(const std::string& name) {
    // The result says whether the name is known, not whether something opened: the store and the
    // prize game, for instance, are passed over when they have no instance.
    if (!isScreenName(name)) return false;
    auto state = [this](MenuState s) { goTo(s); };
    if (name == "main") {
        state(MenuState::PLAYNOWSCREEN);
    } else if (name == "garage") {
        hideActiveScreen();
        // hideActiveScreen clears these two only when it leaves the play-now state, so they are
        // switched off here for the other states as well.
        playNowContainer->setActive(false);
        logo->setActive(false);
        menuState = MenuState::CARSELECT;
        showGarageUI();
    } else if (name == "levels") {
        hideActiveScreen();
        menuState = MenuState::LEVELSELECT;
        displayActiveScreen();
    } else if (name == "modes") {
        hideActiveScreen();
        // The mode choice belongs to a level, so a default one is filled in when none has been
        // chosen yet.
        if (ApplicationController::selectedLevel.empty()) ApplicationController::selectedLevel = "village";
        menuState = MenuState::MODESELECT;
        displayActiveScreen();
    } else if (name == "rooms") {
        hideActiveScreen();
        // The rooms are for multiplayer, so the game type is set here as the play button would
        // have done.
        ApplicationController::gameType = GameType::MULTIPLAYER;
        menuState = MenuState::ROOMSELECT;
        displayActiveScreen();
    } else if (name == "settings") {
        // Settings, store, daily bonus and the score and achievement lists open over the current
        // screen, so nothing is hidden and menuState stays.
        SettingsController::display();
    } else if (name == "store") {
        if (StoreController* s = StoreController::instance()) s->display();
    } else if (name == "dailybonus") {
        DailyBonusController::display();
    } else if (name == "prize") {
        hideActiveScreen();
        if (MiniGameController* prize = MiniGameController::instance()) prize->display();
    } else if (name == "highscores") {
        GameServiceScreen::display(GameServiceScreen::Kind::HighScores);
    } else if (name == "achievements") {
        GameServiceScreen::display(GameServiceScreen::Kind::Achievements);
    }
    return true;
}

// ---- start-up prompts ------------------------------------------------------------------------------------

void MenuController::queueStartupActions() {
    // Prompts are shown in the order they are pushed. Their conditions are checked once, here, and
    // not again when a prompt's turn comes.
    DataController& profile = DataController::instance();
    // A spin the game was closed during is paid first, and the player is told what it won.
    if (std::string won; MiniGameController::payPendingPrize(&won)) {
        // The text is captured by value, because won ends with this if statement while the popup
        // is shown some frames later.
        startupActions.push_back([won] {
            PopupController::display("congratulations", won);
            PopupController::addButton(
                "ok", [] { executeNextStartupAction(); }, PopupButtonColor::YELLOW);
        });
    }
    const int launches = profile.launchCount();
    // Only the exact launch numbers in reviewLaunches count, so the launches between them do not
    // ask.
    const bool reviewLaunch =
        std::find(std::begin(reviewLaunches), std::end(reviewLaunches), launches) != std::end(reviewLaunches);
    if (!didAskForReview && reviewLaunch && !profile.offerRateCompleted())
        startupActions.push_back([this] { showReviewRequest(); });
    if (DailyBonusController::canClaimBonus())
        startupActions.push_back([] { DailyBonusController::display(); });
    if (!profile.tokenSent()) startupActions.push_back([this] { waitingForToken = true; });
    // Left out on the first launch, without a ticket, and until more than the whole interval has
    // passed since the last showing. It goes in last: closing the note does not ask for a next
    // prompt.
    if (launches > 1 && profile.tickets() >= 1 &&
        Utilities::currentTimestamp() - profile.featureUsageDailyBonus() > featureHighlightIntervalSeconds)
        startupActions.push_back([this] { showDailyBonusHighlight(); });
}

// Static, so the popup buttons can call it without holding a pointer to a menu that may be gone by
// then. With no menu it does nothing.
void MenuController::executeNextStartupAction() {
    MenuController* m = instance();
    if (!m) return;
    if (m->startupRoutine_.isRunning()) return;  // the one already waiting runs the next prompt
    m->startupRoutine_ = m->startRoutine(m->nextStartupActionAfterFrames());
}

Routine MenuController::nextStartupActionAfterFrames() {
    // The queue is looked at after the wait, so a prompt added during these three frames still
    // counts. An empty queue ends the routine quietly.
    for (int i = 0; i < 3; ++i) co_await NextFrame{};
    if (startupActions.empty()) co_return;
    // Taken off the queue before it runs, so the action finds the queue without itself and cannot
    // be started a second time.
    StartupActions action = std::move(startupActions.front());
    startupActions.pop_front();
    if (action) action();
}

void MenuController::showReviewRequest() {
    // Set before the player answers, so queueStartupActions leaves this prompt out from now on
    // even after a "no".
    didAskForReview = true;
    PopupController::display("askforreviewtitle", "askforreview");
    PopupController::addButton(
        "no", [] { executeNextStartupAction(); }, PopupButtonColor::GRAY);
    PopupController::addButton(
        "yes",
        [] {
            // This closes the prompt's own condition in queueStartupActions. A "no" leaves the
            // rate offer open, so another listed launch can ask again.
            DataController::instance().setOfferRateCompleted(true);
            executeNextStartupAction();
            openStorePage();
        },
        PopupButtonColor::YELLOW);
}

void MenuController::showDailyBonusHighlight() {
    // The interval starts when the note appears, not when it is closed, so a note the player
    // ignores also waits a full interval before it returns.
    DataController::instance().setFeatureUsageDailyBonus(Utilities::currentTimestamp());
    if (highlight) highlight->setActive(true);
}

// The parents count too: a note inside a hidden menu root is not open, and the back key passes it
// by.
bool MenuController::isHighlightOpen() const { return highlight && highlight->activeInHierarchy(); }

void MenuController::closeHighlight() {
    if (highlight) highlight->setActive(false);
}

void MenuController::remindOfNewVersion() {
    DataController& profile = DataController::instance();
    if (!Init::syncedData().newVersion) return;
    const int64_t now = Utilities::currentTimestamp();
    // A reminder needs more than the full interval; exactly the interval is still too early. The
    // time is stored before the popup goes up, so a cancelled reminder counts as given.
    if (now - profile.lastVersionRemindTime() <= versionReminderIntervalSeconds) return;
    profile.setLastVersionRemindTime(now);
    PopupController::display("newversiontitle", "newversiondescription");
    PopupController::addButton("cancel", nullptr, PopupButtonColor::GRAY);
    PopupController::addButton(
        "ok", [] { openStorePage(); }, PopupButtonColor::YELLOW);
}

// ---- the back key ----------------------------------------------------------------------------------------

void MenuController::backPressed() {
    // Escape while the plate is being written closes only the plate's keyboard.
    if (GarageScreen* g = GarageScreen::registered; g && g->holdsBackKey()) return;
    // From here each open layer takes the press and returns, so one press closes one thing. With a
    // popup over the settings, the first press closes the popup and the next one goes to the
    // settings. A new window has to be checked before whatever it can cover.
    if (PopupController* p = PopupController::instance(); p && p->isOpen()) {
        p->buttonCloseClicked();
        return;
    }
    if (FreeCarPopupController* c = FreeCarPopupController::instance(); c && c->isOpen()) {
        c->buttonCloseClicked();
        return;
    }
    if (UiManager* link = UiManager::Instance(); link && link->isOpen()) {
        link->OnCloseButtonClicked();
        return;
    }
    if (ExitController* e = ExitController::instance(); e && e->isOpen()) {
        e->hide();
        return;
    }
    if (SettingsController* s = SettingsController::instance(); s && s->isOpen) {
        // Inside the settings: a key being bound first, then the key panel, then the window.
        if (s->isCapturingKey())
            s->cancelCapture();
        else if (s->isKeysPanelOpen())
            s->buttonKeysCloseClicked();
        else
            s->buttonCloseClicked();
        return;
    }
    if (GameServiceScreen* g = GameServiceScreen::openOne()) {
        g->hide();
        return;
    }
    if (DailyBonusController* d = DailyBonusController::instance(); d && d->isOpen()) {
        d->buttonCloseClicked();
        return;
    }
    if (StoreController* s = StoreController::instance(); s && s->isOpen()) {
        s->hide();
        return;
    }
    if (isHighlightOpen()) {
        closeHighlight();
        return;
    }
    if (HighlightController::isOpen()) {
        HighlightController::hide();
        return;
    }
    // The prize game leaves menuState on the screen it hid, so it must be checked before the
    // switch below, which would otherwise act on that hidden screen.
    if (MiniGameController* prize = MiniGameController::instance(); prize && prize->isOpen()) {
        prize->buttonBackClicked();  // refused while the strip spins or a prize shows
        return;
    }
    // With no window open, the key leaves the current screen. The play-now screen has none before
    // it, so it offers to exit instead.
    switch (menuState) {
        case MenuState::PLAYNOWSCREEN:
            ExitController::display();
            break;
        case MenuState::CARSELECT:
            // The shared car picture closes first.
            if (ShareController* share = ShareController::instance(); share && ShareController::isOpen)
                share->buttonPictureCloseClicked();
            else
                buttonGarageBackClicked();
            break;
        case MenuState::LEVELSELECT:
            if (LevelMenuController* l = LevelMenuController::instance()) l->buttonBackClicked();
            break;
        case MenuState::MODESELECT:
            if (ModeSelectController* m = ModeSelectController::instance()) m->buttonBackClicked();
            break;
        case MenuState::ROOMSELECT:
            if (MenuScreen::rooms) MenuScreen::rooms->screenBackPressed();
            break;
        case MenuState::MATCHING:
            if (MenuScreen::matching) MenuScreen::matching->screenBackPressed();
            break;
        case MenuState::INGAME:
            break;
    }
}

// ---- life ------------------------------------------------------------------------------------------------

void MenuController::awake() {
    instance_ = Ref<MenuController>(this);
    build();
}

void MenuController::onEnable() {
    // Both handlers hold this object, so onDisable clears them. Enabling it again then subscribes
    // afresh without doubling them.
    subscriptions_ += DataController::ticketsChanged.subscribe([this] { displayFreeTicketBadge(); });
    subscriptions_ +=
        ApplicationController::authenticationSucceeded.subscribe([this] { authenticationSucceeded(); });
}

void MenuController::onDisable() { subscriptions_.clear(); }

void MenuController::onDestroy() {
    screen_.release();
    playNowContainer = logo = nullptr;
}

void MenuController::start() {
    // A second call would queue the prompts again and reset the screen the player is on.
    if (started_) return;
    started_ = true;
    // The race we came back from showed the overlay on its way out; the menu is ready now.
    LoadingController::hide();
    if (MenuBackdrop* backdrop = MenuBackdrop::instance())
        backdrop->showCar(DataController::instance().lastSelectedCarModel());
    // The request is read and emptied in one step, so it is used only once.
    const std::string screen = std::exchange(openOnScreen, std::string());
    // The store is checked first and wins if both flags are set.
    if (ApplicationController::shouldForwardToStore) {
        menuState = MenuState::PLAYNOWSCREEN;
        if (StoreController* s = StoreController::instance()) s->display();
    } else if (ApplicationController::shouldForwardToRooms) {
        forwardToRooms();
        displayActiveScreen();
    } else {
        menuState = MenuState::PLAYNOWSCREEN;
        // A screen asked for on the command line (screenshots, tests) is shown without the prompts over it.
        if (screen.empty()) queueStartupActions();
        // Also runs when a screen was asked for: openScreen below then leaves the play-now state
        // in the usual way. It asks for the first queued prompt as well.
        displayActiveScreen();
    }
    // The flags live outside this object. Left set, they would forward the next menu too.
    ApplicationController::shouldForwardToRooms = false;
    ApplicationController::shouldForwardToStore = false;
    // The reminder's popup is asked for during this call, while the queued prompts wait three
    // frames.
    if (screen.empty())
        remindOfNewVersion();
    else
        openScreen(screen);
}

void MenuController::update() {
    if (Input::getKeyDown(backKey)) backPressed();
}

}  // namespace ks
