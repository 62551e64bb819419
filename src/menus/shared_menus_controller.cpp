/*
 * Builds the top bar and, on a second root, the dark backdrops that lie behind the menu screens. A
 * change of balance reaches coinsChanged(), which only records a target, a flash colour and a
 * fresh clock; update() then moves the counter frame by frame until the target is reached. Profile
 * and sign-in events all lead to refreshProfile(), which picks between the sign-in button and the
 * player's name. The store calls storeOpened() and storeClosed() to keep the backdrop and the
 * store button's icon in step with it.
 */
#include "menus/shared_menus_controller.h"

#include <algorithm>
#include <cmath>

#include "data/data_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/store_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/gameservice/game_service.h"
#include "services/application_controller.h"

namespace ks {

namespace {
using H = HudWidgets;
}

SharedMenusController* SharedMenusController::instance() {
    return cachedInstance<SharedMenusController>(instance_);
}

void SharedMenusController::build() {
    Widget& root = screen_.build("topBar");
    containerGO = &root;
    Panel& bar = H::panel(root, "topMenu", Color{0.03f, 0.04f, 0.08f, 0.82f}, {0.5f, 1}, {0, 0},
                          {0, MenuLook::topBarHeight}, {0.5f, 1});
    // Anchored to both top corners, the bar takes its width from the canvas, so the 0 in sizeDelta
    // means full width and only the height is fixed.
    bar.setAnchors({0, 1}, {1, 1});
    bar.sizeDelta = {0, MenuLook::topBarHeight};
    topMenu = &bar;
    H::panel(bar, "barEdge", H::accent, {0.5f, 0}, {0, 0}, {0, 3}, {0.5f, 0}).setAnchors({0, 0}, {1, 0});

    // Coins, centred so the narrowest window still has room for sign-in and store at its edges.
    Panel& coins = H::panel(bar, "coinCounter", Color{0.10f, 0.12f, 0.18f, 1}, {0.5f, 0.5f}, {0, 0},
                            {300, 54}, {0.5f, 0.5f}, 27);
    Panel& coinIcon = H::panel(coins, "coinIcon", H::coin, {0, 0.5f}, {30, 0}, {36, 36});
    coinIcon.sprite = H::disc();
    coinsLabel = &H::label(coins, "coinsLabel", "", 32, counterGold, true, Text::HAlign::Right);
    // The label is 80 narrower than the 300 wide counter and moved 10 to the right, so it spans 50
    // to 270 and stays clear of the coin, which ends at 48.
    coinsLabel->sizeDelta = {-80, 0};
    coinsLabel->anchoredPosition = {10, 0};

    Widget& signIn = bar.add<Widget>("signInContainer");
    signIn.setRect({0, 0.5f}, {30, 0}, {300, 60}, {0, 0.5f});
    signInContainer = &signIn;
    Button& signinButton = H::button(
        signIn, "signinButton", "signin", H::secondary, H::secondaryDark, {0, 0.5f}, {110, 0}, {220, 54},
        [this] { buttonSigninClicked(); }, H::textLight);
    signinButtonGO = &signinButton;
    Widget& user = signIn.add<Widget>("userInfo");
    user.stretch();
    userInfoGO = &user;
    Panel& picture = H::panel(user, "userPicture", H::accent, {0, 0.5f}, {28, 0}, {50, 50});
    picture.sprite = H::disc();
    userPicture = &picture;
    usernameLabel = &H::label(user, "usernameLabel", "", 24, H::textLight, true, Text::HAlign::Left);
    usernameLabel->sizeDelta = {-70, 0};
    usernameLabel->anchoredPosition = {35, 0};

    Button& store = H::button(bar, "storeButton", "", H::accent, H::accentDark, {1, 0.5f}, {-100, 0},
                              {160, 54}, [this] { buttonStoreClicked(); });
    Text* storeLabel = store.findAs<Text>("label");
    storeLabel->setTerm("store");
    storeOpenIcon =
        &H::label(store, "storeOpenIcon", "+", 30, {0.08f, 0.08f, 0.12f, 1}, true, Text::HAlign::Left);
    storeOpenIcon->anchoredPosition = {14, 2};
    storeCloseIcon =
        &H::label(store, "storeCloseIcon", "x", 28, {0.08f, 0.08f, 0.12f, 1}, true, Text::HAlign::Left);
    storeCloseIcon->anchoredPosition = {14, 2};
    storeCloseIcon->setActive(false);

    // The centre background darkens the 3D garage behind the level, mode and store screens: it lies under
    // every menu screen, so it is a root of its own at the bottom of the canvas.
    Widget& behind = backgrounds_.build("menuBackgrounds");
    if (Widget* holder = backgrounds_.get(); holder && backgrounds_.onCanvas()) holder->setSiblingIndex(0);
    Panel& center = behind.add<Panel>("centerBG", MenuLook::backdropShade);
    center.stretch();
    // The backdrops cover the whole canvas, so they must not catch clicks meant for what lies
    // behind them.
    center.raycastTarget = false;
    center.setActive(false);
    centerBG = &center;
    Panel& mini = behind.add<Panel>("miniGameBG", Color{0.08f, 0.03f, 0.12f, 0.85f});
    mini.stretch();
    mini.raycastTarget = false;
    mini.setActive(false);
    miniGameBG = &mini;
}

void SharedMenusController::awake() {
    instance_ = Ref<SharedMenusController>(this);
    build();
}

void SharedMenusController::start() {
    // From here on oldCoins is no longer -1, which is what lets coinsChanged() start a count-up.
    oldCoins = DataController::instance().coins();
    coinsLabel->text = formatN0(oldCoins);
    coinsLabel->color = counterGold;
}

void SharedMenusController::onEnable() {
    subscriptions_ += DataController::coinsChanged.subscribe([this] { coinsChanged(); });
    subscriptions_ += ApplicationController::profileChanged.subscribe([this] { refreshProfile(); });
    subscriptions_ += ApplicationController::profileImageChanged.subscribe([this] { refreshProfile(); });
    subscriptions_ += ApplicationController::authenticationSucceeded.subscribe([this] { refreshProfile(); });
    // Events raised while the bar was disabled did not reach it, so the sign-in state is read
    // afresh.
    refreshProfile();
}

// The handlers hold a plain pointer to this object, so they must not stay subscribed once it is
// disabled.
void SharedMenusController::onDisable() { subscriptions_.clear(); }

void SharedMenusController::onDestroy() {
    screen_.release();
    backgrounds_.release();
    // display() and hide() test containerGO, so a call that comes after this does nothing.
    containerGO = coinsLabel = nullptr;
}

void SharedMenusController::coinsChanged() {
    if (oldCoins < 0) return;  // start() shows the balance as it is
    const int now = DataController::instance().coins();
    // A second change during a count-up counts on from where the first one stands.
    if (counting_)
        oldCoins = static_cast<int>(
            std::lround(oldCoins + (targetCoins_ - oldCoins) *
                                       std::clamp(elapsed_ / coinChangeAnimationDuration, 0.0f, 1.0f)));
    // The direction is judged from the number now on the counter, not from the last settled
    // balance. Counting from 100 to 200 and halfway there, oldCoins has just become 150; a new
    // balance of 120 therefore flashes red and counts down from 150.
    flash_ = now < oldCoins ? lossRed : gainGreen;
    targetCoins_ = now;
    elapsed_ = 0;
    counting_ = true;
}

void SharedMenusController::update() {
    if (!counting_) return;
    elapsed_ += Time::deltaTime();
    // A duration of zero or less would break the division below, so one second is used instead.
    const float duration = coinChangeAnimationDuration > 0 ? coinChangeAnimationDuration : 1.0f;
    // The last step writes the target itself, not an interpolated value, and makes it the start of
    // the next count-up.
    if (elapsed_ >= duration) {
        coinsLabel->text = formatN0(targetCoins_);
        coinsLabel->color = counterGold;
        oldCoins = targetCoins_;
        // A different duration set from outside holds for a single count-up, then the usual second
        // returns.
        coinChangeAnimationDuration = 1.0f;
        counting_ = false;
        return;
    }
    const float f = std::clamp(elapsed_ / duration, 0.0f, 1.0f);
    const double shown = oldCoins + static_cast<double>(targetCoins_ - oldCoins) * f;
    // "N0" rounds to the nearest coin (the fraction's float steps must not lose one).
    coinsLabel->text = formatN0(std::llround(shown));
    // Gold to the flash colour and back once a second.
    const float phase = elapsed_ - std::floor(elapsed_);
    // A triangle wave over each second: 0 at the start, 0.5 at 0.25 s, 1 at 0.5 s and back to 0.5
    // at 0.75 s. The colour is thus pure flash at the half second and gold at each full one.
    const float k = phase < 0.5f ? phase * 2 : (1 - phase) * 2;
    coinsLabel->color = lerp(counterGold, flash_, k);
}

void SharedMenusController::refreshProfile() {
    if (!signinButtonGO) return;
    const bool signedIn = gameService().isSignedIn();
    signinButtonGO->setActive(!signedIn);
    userInfoGO->setActive(signedIn);
    if (signedIn) {
        const std::string name = DataController::instance().username();
        // The name stored in the profile wins; the game service's name fills in when the profile
        // has none.
        usernameLabel->text = name.empty() ? gameService().playerName() : name;
    }
}

void SharedMenusController::display() {
    if (containerGO) containerGO->setActive(true);
}
void SharedMenusController::hide() {
    if (containerGO) containerGO->setActive(false);
}

void SharedMenusController::buttonSigninClicked() {
    MenuEvents::click();
    ApplicationController::login();
}

void SharedMenusController::buttonStoreClicked() {
    MenuEvents::click();
    StoreController* store = StoreController::instance();
    if (!store) return;
    // The bar changes nothing of its own here: the store's display() and hide() call back into
    // storeOpened() and storeClosed().
    if (store->isOpen())
        store->hide();
    else
        store->display();
}

void SharedMenusController::storeOpened() {
    displayCenterBG();
    storeOpenIcon->setActive(false);
    storeCloseIcon->setActive(true);
    // Another screen may have hidden the sign-in area, and the store needs it visible.
    // storeClosed() does not undo this.
    setSignInActive(true);
}

void SharedMenusController::storeClosed() {
    hideCenterBG();
    storeOpenIcon->setActive(true);
    storeCloseIcon->setActive(false);
}

void SharedMenusController::displayCenterBG() { centerBG->setActive(true); }
void SharedMenusController::hideCenterBG() { centerBG->setActive(false); }
void SharedMenusController::displayMiniGameBG() { miniGameBG->setActive(true); }
void SharedMenusController::hideMiniGameBG() { miniGameBG->setActive(false); }
// This switches the whole area, while refreshProfile() chooses which of its two children shows, so
// neither call disturbs the other's choice.
void SharedMenusController::setSignInActive(bool active) { signInContainer->setActive(active); }

void SharedMenusController::playCoinParticles() {
    // Only counts the request; without a bar the burst is dropped.
    if (SharedMenusController* s = instance()) ++s->coinParticleBursts;
}

}  // namespace ks
