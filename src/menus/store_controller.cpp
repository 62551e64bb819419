/*
 * Shows the free coin offers that are still open, one row each, and pays them out. updateOffers()
 * throws all rows away and builds them again from the synced data, and nearly every path ends
 * there, so row pointers are short-lived. A press on a row goes through buttonOfferClicked(),
 * which marks the offer as started and sends the player to a page or to the sign-in. The reward
 * comes later: sign-in is paid in updateGoogleProfile() when the profile changes, while the other
 * offers are left to the rules that onApplicationPause() feeds with the times of leaving and
 * returning.
 */
#include "menus/store_controller.h"

#include "data/constants.h"
#include "data/data_controller.h"
#include "menus/init.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/popup_controller.h"
#include "menus/shared_menus_controller.h"
#include "minigame/mini_game_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "platform/os/url_opener.h"
#include "services/application_controller.h"

namespace ks {

namespace {
using H = HudWidgets;
// Rows follow each other every 94 units (84 plus the gap of 10). Four rows, one for each offer
// type handled here, take 366 of the container's 400.
constexpr Vec2 rowSize{820, 84};
constexpr float rowGap = 10;
constexpr Color facebookColor{0.23f, 0.35f, 0.60f, 1};
constexpr Color signInColor{0.80f, 0.22f, 0.18f, 1};
constexpr Color rateColor{0.85f, 0.62f, 0.08f, 1};
constexpr Color twitterColor{0.11f, 0.63f, 0.95f, 1};
constexpr Color blueButton{0.20f, 0.47f, 0.95f, 1}, redButton{0.88f, 0.26f, 0.20f, 1},
    yellowButton{1.0f, 0.80f, 0.15f, 1};
constexpr Color black{0.05f, 0.05f, 0.07f, 1}, white{0.97f, 0.97f, 1, 1};

std::string upper(std::string s) {
    // Only the letters a to z are changed; accented and non-Latin characters pass through as they
    // are.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
}  // namespace

// ---- one row ---------------------------------------------------------------------------------------------

void FreeOffer::Prepare() {
    struct Look {
        Color row, button, text;
        const char* buttonTerm;
        const char* descriptionTerm;
        const char* icon;
        bool upperCase;
    };
    Look look{};
    switch (offerData.type()) {
        case FreeOfferType::FBLIKE:
            look = {facebookColor, blueButton, white, "likeus", "followpage", "f", false};
            break;
        case FreeOfferType::SIGNIN:
            look = {signInColor, redButton, white, "signin", "signin", "G", false};
            break;
        case FreeOfferType::RATE:
            look = {rateColor, yellowButton, black, "rateus", "rateusonstore", "*", false};
            break;
        case FreeOfferType::TWITTER:
            look = {twitterColor, yellowButton, black, "follow", "followtwitter", "t", true};
            break;
        default:
            // An unknown type keeps the plain colours and empty texts the row was built with.
            return;
    }
    container->color = look.row;
    button->color = look.button;
    if (look.upperCase) {
        // Capitals need the translated string itself, so it is fetched here and written as plain
        // text in place of a term.
        buttonText->setTerm("");
        buttonText->text = upper(tr(look.buttonTerm));
    } else {
        buttonText->setTerm(look.buttonTerm);
    }
    buttonText->color = look.text;
    // The red channel is enough to tell the two text colours apart: white (0.97) gets a black
    // outline, black (0.05) a white one.
    buttonText->outlineColor = look.text.r > 0.5f ? black : white;
    descriptionText->setTerm(look.descriptionTerm);
    iconText->text = look.icon;
    coinText->text = "+" + formatN0(offerData.coins);
}

// ---- the screen ------------------------------------------------------------------------------------------

StoreController* StoreController::instance() { return cachedInstance<StoreController>(instance_); }

void StoreController::awake() {
    instance_ = Ref<StoreController>(this);
    build();
}

void StoreController::onDestroy() {
    screen_.release();
    storeGO = freeOffersContainer = noOffersLeftGO = nullptr;
    // The rows point to widgets that were just released, so they must go too.
    offers.clear();
}

void StoreController::onEnable() {
    subscriptions_ += ApplicationController::profileChanged.subscribe([this] { updateGoogleProfile(); });
    // This is the synced data's event, which rebuilds the rows; the store's own offersChanged is
    // raised at the end of that rebuild.
    subscriptions_ += SyncedData::offersChanged.subscribe([this] { updateOffers(); });
}

void StoreController::onDisable() { subscriptions_.clear(); }

void StoreController::build() {
    Widget& root = screen_.build("storeScreen");
    storeGO = &root;
    Panel& panel = MenuLook::window(root, "window", {900, 560}, "freecoins");
    freeOffersContainer = &panel.add<Widget>("freeOffersContainer");
    freeOffersContainer->setRect({0.5f, 1}, {0, -92}, {rowSize.x, 400}, {0.5f, 1});
    Text& none = H::termLabel(panel, "noOffersLeft", "nooffersleft", 28, H::textDim, false);
    none.wrap = true;
    none.setRect({0.5f, 0.5f}, {0, 20}, {700, 120});
    noOffersLeftGO = &none;
    H::button(
        panel, "storeCloseButton", "close", H::secondary, H::secondaryDark, {0.5f, 0}, {0, 52}, {200, 56},
        [this] { hide(); }, H::textLight);
    root.setActive(false);
}

void StoreController::display() {
    if (MiniGameController* prize = MiniGameController::instance(); prize && prize->isOpen()) {
        if (prize->isBusy) return;  // never while the strip spins or a prize shows
        // The prize game is left through its own back button before the store takes its place, so
        // the two are not open together.
        prize->buttonBackClicked();
    }
    if (MenuController* menu = MenuController::instance()) menu->hideActiveScreen();
    storeGO->setActive(true);
    // The order matters: the store is raised first and the bar after it, otherwise the store would
    // cover the bar.
    screen_.bringToFront();
    if (SharedMenusController* bar = SharedMenusController::instance()) {
        bar->storeOpened();
        bar->bringToFront();  // the top bar's store button closes the store again
    }
    updateOffers();
    MenuEvents::screenChanged.raise();
}

void StoreController::hide(bool force) {
    // Without this check, hiding a store that is not open would still call storeClosed() and take
    // away a backdrop another screen may be using.
    if (!isOpen()) return;
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->storeClosed();
    // A forced hide raises no click and leaves the menu's own screen hidden, so the caller has to
    // decide what shows next.
    if (!force) {
        MenuEvents::click();
        if (MenuController* menu = MenuController::instance()) menu->displayActiveScreen();
    }
    storeGO->setActive(false);
    MenuEvents::screenChanged.raise();
}

void StoreController::updateOffers() {
    // Emptied before the widgets are destroyed, so no row is left pointing to a dead widget.
    // Pointers handed out by getOfferWithType() end here as well.
    offers.clear();
    offersBuilt = true;
    freeOffersContainer->destroyChildren();
    int i = 0;
    for (const FreeOfferData& data : StoreOffers::openOffers(Init::syncedData().freeOffers)) {
        FreeOffer row;
        row.offerData = data;
        Panel& box = H::panel(*freeOffersContainer, "offerRow" + std::to_string(i), H::secondary, {0.5f, 1},
                              {0, -static_cast<float>(i) * (rowSize.y + rowGap)}, rowSize, {0.5f, 1}, 16);
        row.container = &box;
        Panel& iconDisc = H::panel(box, "icon", Color{1, 1, 1, 0.92f}, {0, 0.5f}, {58, 0}, {68, 68});
        iconDisc.sprite = H::disc();
        row.iconText = &H::label(iconDisc, "iconText", "", 36, black);
        // Two lines for the description, so the longer languages fit beside the coins and the button.
        row.descriptionText = &H::label(box, "description", "", 22, white, true, Text::HAlign::Left);
        row.descriptionText->wrap = true;
        // Across the 820 wide row the description takes 110 to 450, the coins end at 590 and the
        // button covers 600 to 800. Widening one of them means moving its neighbours.
        row.descriptionText->setRect({0, 0.5f}, {110, 0}, {340, 72}, {0, 0.5f});
        row.coinText = &H::label(box, "coins", "", 28, H::coin, true, Text::HAlign::Right);
        row.coinText->setRect({0, 0.5f}, {590, 0}, {136, 40}, {1, 0.5f});
        // The button remembers the row's position, not its address, because the vector may move
        // its rows as it grows. The handler checks the position against the current list before
        // using it.
        const size_t index = offers.size();
        Button& b = H::button(box, "offerButton" + std::to_string(i), "", yellowButton, H::secondaryDark,
                              {1, 0.5f}, {-120, 0}, {200, 64}, [this, index] {
                                  if (index < offers.size()) buttonOfferClicked(offers[index]);
                              });
        row.button = &b;
        row.buttonText = b.findAs<Text>("label");
        // Comes after the last widget pointer is set and before the row is copied into the list.
        row.Prepare();
        offers.push_back(row);
        ++i;
    }
    noOffersLeftGO->setActive(offers.empty());
    offersChanged.raise();
}

// The result is valid only until the next updateOffers(). Null means the offer is not among the
// open ones. The first call builds the rows if the store was never shown.
FreeOffer* StoreController::getOfferWithType(FreeOfferType offerType) {
    if (!offersBuilt) updateOffers();
    for (FreeOffer& o : offers)
        if (o.offerData.type() == offerType) return &o;
    return nullptr;
}

void StoreController::showPaidPopup(const char* title) {
    PopupController::display(title, "coinsadded");
    PopupController::addButton("ok", nullptr, PopupButtonColor::YELLOW);
}

void StoreController::buttonOfferClicked(const FreeOffer& offer) {
    MenuEvents::click();
    const FreeOfferData data = offer.offerData;  // the rows may be rebuilt below
    switch (data.type()) {
        case FreeOfferType::FBLIKE:
        case FreeOfferType::TWITTER:
            data.setOfferStarted(true);
            startRoutine(openSocialPage(data.type()));
            break;
        case FreeOfferType::SIGNIN:
            // Already signed in, no profile change needs to be awaited, so the offer is paid on
            // the spot. The popup appears only if pay() reports success.
            if (ApplicationController::isLoggedIn) {
                data.setOfferStarted(false);
                if (data.pay()) showPaidPopup("congratulations");
                updateOffers();
            } else {
                // The mark tells updateGoogleProfile() that the player pressed this row, which
                // earns the popup once the sign-in comes through.
                data.setOfferStarted(true);
                if (ApplicationController* app = ApplicationController::instance()) app->PGSSignin();
            }
            break;
        case FreeOfferType::RATE:
            data.setOfferStarted(true);
            UrlOpener::open(storePage());
            break;
        default:
            break;
    }
}

Routine StoreController::openSocialPage(FreeOfferType t) {
    // Real time is used for this mark, the wait and the pause times alike, so the three can be
    // compared.
    const float opened = Time::realtimeSinceStartup();
    // A link the desktop cannot hand to an app is not tried; the web page opens after the same wait.
    if (UrlOpener::isOpenable(socialAppLink(t))) UrlOpener::open(socialAppLink(t));
    co_await WaitForRealSeconds{1};
    // Still here: no app took the link, so the page opens in the browser.
    const bool wentAway = lastPauseRealtime_ >= opened;
    if (!wentAway && Time::realtimeSinceStartup() - opened < StoreOffers::appLinkSeconds)
        UrlOpener::open(socialWebPage(t));
}

void StoreController::onApplicationPause(bool paused) {
    const float now = Time::realtimeSinceStartup();
    if (paused) {
        lastPauseRealtime_ = now;
        rules.applicationPaused(now);
        return;
    }
    std::vector<FreeOfferData> rows;
    // The rules get copies of the offers, not the rows with their widgets.
    for (const FreeOffer& o : offers) rows.push_back(o.offerData);
    // However many offers the return settles, one popup is shown.
    if (!rules.applicationResumed(now, rows).empty()) showPaidPopup("thankyou");
    updateOffers();
}

void StoreController::updateGoogleProfile() {
    if (!ApplicationController::isLoggedIn) return;
    FreeOffer* row = getOfferWithType(FreeOfferType::SIGNIN);
    // The list may be out of date, so it is rebuilt once before the offer is taken as gone.
    if (!row) {
        updateOffers();
        row = getOfferWithType(FreeOfferType::SIGNIN);
    }
    if (!row || DataController::instance().offerSigninCompleted()) return;
    const FreeOfferData data = row->offerData;
    // Read before the next line clears the mark. Below, pay() has to stay on the left of the
    // condition: with pressed first, a sign-in made elsewhere would skip the payment altogether.
    const bool pressed = data.offerStarted();
    data.setOfferStarted(false);
    // A sign-in made elsewhere while the store is about also pays the offer, without a popup.
    if (data.pay() && pressed) showPaidPopup("congratulations");
    updateOffers();
}

void StoreController::offerWhenCoinsShort(const std::string& messageTerm) {
    PopupController::display("error", messageTerm);
    PopupController::addButton("no", nullptr, PopupButtonColor::GRAY);
    PopupController::addButton(
        "yes",
        [] {
            // The store is looked up when the button is pressed, since the one that existed when
            // the popup opened may be gone by then.
            if (StoreController* store = instance()) store->display();
        },
        PopupButtonColor::YELLOW);
}

// Each type other than FBLIKE gets the Twitter link, here and in socialWebPage(), so both are
// meant for the two social offers only.
std::string StoreController::socialAppLink(FreeOfferType t) {
    if (t == FreeOfferType::FBLIKE) return "fb://page/" + std::string(Constants::facebookPageID);
    return "twitter://user?screen_name=" + std::string(Constants::twitterHandle);
}

std::string StoreController::socialWebPage(FreeOfferType t) {
    if (t == FreeOfferType::FBLIKE) return "https://www.facebook.com/" + std::string(Constants::facebookPage);
    return "https://twitter.com/" + std::string(Constants::twitterHandle);
}

std::string StoreController::storePage() {
    // The phone's store link means nothing to a desktop: its web page stands in.
    const std::string market(Constants::marketURL);
    return UrlOpener::isOpenable(market) ? market : std::string(Constants::googlePlusURL);
}

}  // namespace ks
