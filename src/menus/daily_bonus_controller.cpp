/*
 * Shows the calendar's four tiles in a window and pays out the bonus. awake() builds the widgets
 * once, closed; after that updateDays() copies fresh tile data into them, on opening, about once a
 * second while open, and after a claim. The calendar and the profile hold the real state, and the
 * fields here are a copy from the last refresh. Opening and closing raise screenChanged, and
 * closing also starts the menu's next prompt.
 */
#include "menus/daily_bonus_controller.h"

#include "data/utilities.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/shared_menus_controller.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace ks {

namespace {
using H = HudWidgets;
constexpr Vec2 tileSize{200, 290};
constexpr float tileGap = 22;
constexpr Color ticketPink{0.93f, 0.35f, 0.55f, 1};
constexpr Color claimedGreen{0.30f, 0.78f, 0.35f, 1};

// A gift picture made of a coloured disc with a text symbol at half its size.
Widget& picture(Widget& parent, const std::string& name, const std::string& symbol, Color face, Vec2 pos,
                float size) {
    Panel& disc = H::panel(parent, name, face, {0.5f, 0.5f}, pos, {size, size});
    disc.sprite = H::disc();
    H::label(disc, "symbol", symbol, size * 0.5f, H::ink);
    return disc;
}
}  // namespace

DailyBonusController* DailyBonusController::instance() {
    return cachedInstance<DailyBonusController>(instance_);
}

void DailyBonusController::awake() {
    instance_ = Ref<DailyBonusController>(this);
    build();
    updateDays();  // the tiles are filled when the window is made
}

// A null container makes isOpen() false, which also turns update() and hide() into no-ops.
void DailyBonusController::onDestroy() {
    screen_.release();
    container = nullptr;
}

void DailyBonusController::build() {
    Widget& root = screen_.build("dailyBonusScreen");
    container = &root;
    Panel& panel = MenuLook::window(root, "window", {960, 500}, "dailybonus");
    // Four tiles and three gaps take 4 * 200 + 3 * 22 = 866 of the panel's 960.
    const float width = 4 * tileSize.x + 3 * tileGap;
    for (size_t i = 0; i < dailyBonuses.size(); ++i) {
        DailyBonus& d = dailyBonuses[i];
        // Tile centres counted from the panel's middle: -333, -111, 111 and 333.
        const float x = -width / 2 + tileSize.x / 2 + static_cast<float>(i) * (tileSize.x + tileGap);
        Panel& tile = H::panel(panel, "dailyBonusTile" + std::to_string(i), MenuLook::tileFace, {0.5f, 0.5f},
                               {x, 10}, tileSize, {0.5f, 0.5f}, 18);
        d.tile = &tile;
        d.dayLabel = &H::label(tile, "dayLabel", "", 28, H::textLight);
        d.dayLabel->setRect({0.5f, 1}, {0, -28}, {tileSize.x - 16, 40});
        d.giftTicketSmall = &picture(tile, "giftTicketSmall", "T", ticketPink, {-34, 58}, 46);
        // Centred, because this picture is chosen for a single ticket without coins. The other
        // ticket pictures sit left of the middle and leave the right side to the coins.
        d.giftTicketBig = &picture(tile, "giftTicketBig", "T", ticketPink, {0, 58}, 70);
        d.giftTicketMultiple = &picture(tile, "giftTicketMultiple", "T+", ticketPink, {-36, 58}, 62);
        d.giftCoinSmall = &picture(tile, "giftCoinSmall", "$", H::coin, {36, 58}, 46);
        d.giftCoinBig = &picture(tile, "giftCoinBig", "$", H::coin, {36, 58}, 66);
        d.giftLabel = &H::label(tile, "giftLabel", "", 22, H::textLight);
        d.giftLabel->setRect({0.5f, 0.5f}, {0, -6}, {tileSize.x - 12, 30});
        d.giftCoinLabel = &H::label(tile, "giftCoinLabel", "", 22, Color{1, 0.847f, 0, 1});
        d.giftCoinLabel->setRect({0.5f, 0.5f}, {0, -36}, {tileSize.x - 12, 30});
        // The claim button, the claimed mark and the wait mark share one place at the foot of the
        // tile; updateDays() switches on the one that fits the day's mark.
        Button& claim = H::button(tile, "claimButton", "claimnow", H::accent, H::accentDark, {0.5f, 0},
                                  {0, 44}, {tileSize.x - 30, 60}, [this] {
                                      MenuEvents::click();
                                      buttonClaimNowClicked();
                                  });
        d.claimButtonGO = &claim;
        Panel& claimed = H::panel(tile, "claimedMark", claimedGreen, {0.5f, 0}, {0, 44},
                                  {tileSize.x - 30, 60}, {0.5f, 0.5f}, 12);
        H::termLabel(claimed, "claimedText", "claimed", 24, H::ink);
        d.claimedGO = &claimed;
        Panel& wait = H::panel(tile, "waitMark", H::secondaryDark, {0.5f, 0}, {0, 44}, {tileSize.x - 30, 60},
                               {0.5f, 0.5f}, 12);
        d.waitTimeLeftLabel = &H::label(wait, "waitTimeLeftLabel", "", 26, H::textDim);
        d.waitGO = &wait;
    }
    // The position set after the call replaces the {0, 8} passed in, so the button ends up at {0,
    // 52}.
    H::button(
        panel, "dailyBonusCloseButton", "close", H::secondary, H::secondaryDark, {0.5f, 0}, {0, 8}, {200, 56},
        [this] {
            MenuEvents::click();
            buttonCloseClicked();
        },
        H::textLight)
        .anchoredPosition = {0, 52};
    root.setActive(false);
}

// Not a pure query: after a missed day or on first use, the calendar stores the restart at day 1
// before it answers true.
bool DailyBonusController::canClaimBonus() {
    return DailyBonusCalendar::calculateBonus(DataController::instance(), Utilities::localToday()).canClaim;
}

void DailyBonusController::calculateBonus() {
    auto s = DailyBonusCalendar::calculateBonus(DataController::instance(), Utilities::localToday());
    nextBonusDayNumber = s.nextBonusDayNumber;
    canClaim = s.canClaim;
}

// Fills every tile from the calendar. It needs the widgets from build(), so awake() calls it
// second.
void DailyBonusController::updateDays() {
    calculateBonus();
    const auto tiles = DailyBonusCalendar::tiles(DataController::instance(), Utilities::currentTimestamp());
    for (size_t i = 0; i < tiles.size(); ++i) {
        const auto& t = tiles[i];
        DailyBonus& d = dailyBonuses[i];
        using Pic = DailyBonusCalendar::GiftPicture;
        d.dayLabel->text = t.dayLabel;
        d.giftLabel->text = t.ticketLine;
        d.giftCoinLabel->text = t.coinLine;
        d.giftTicketSmall->setActive(t.ticketPicture == Pic::TICKET_SMALL);
        d.giftTicketBig->setActive(t.ticketPicture == Pic::TICKET_BIG);
        d.giftTicketMultiple->setActive(t.ticketPicture == Pic::TICKET_MULTIPLE);
        // The coins check comes first since bigCoinPicture is also false for a gift without coins,
        // which should show neither coin.
        d.giftCoinSmall->setActive(t.gift.coins > 0 && !t.bigCoinPicture);
        d.giftCoinBig->setActive(t.gift.coins > 0 && t.bigCoinPicture);
        // A tile has exactly one mark, so exactly one of these three widgets is active.
        d.claimButtonGO->setActive(t.mark == DailyBonusCalendar::Mark::CLAIM);
        d.claimedGO->setActive(t.mark == DailyBonusCalendar::Mark::CLAIMED);
        d.waitGO->setActive(t.mark == DailyBonusCalendar::Mark::WAIT);
        d.waitTimeLeftLabel->text = t.waitText;
    }
    lastUpdate = Time::time();
}

void DailyBonusController::update() {
    // Refreshing the whole tile, not just the countdown, is what turns a waiting day into a
    // claimable one when midnight passes with the window open.
    if (isOpen() && Time::time() - lastUpdate > 1) updateDays();
}

void DailyBonusController::display() {
    DailyBonusController* self = instance();
    // A second call before the waiting frame has passed is dropped, so the window opens once and
    // raises one event.
    if (!self || self->pendingShow_.isRunning()) return;
    self->pendingShow_ = self->startRoutine(self->showNextFrame());
}

Routine DailyBonusController::showNextFrame() {
    co_await NextFrame{};
    // Refreshed before it becomes visible; while the window was closed update() left the tiles
    // alone, and they may be from another day.
    updateDays();
    container->setActive(true);
    screen_.bringToFront();
    MenuEvents::screenChanged.raise();
}

void DailyBonusController::hide() {
    // Leaving early when closed keeps a repeated call from running the next start-up prompt a
    // second time.
    if (!isOpen()) return;
    container->setActive(false);
    MenuEvents::screenChanged.raise();
    // The daily bonus is one of the start-up prompts: the next one follows when it closes.
    MenuController::executeNextStartupAction();
}

void DailyBonusController::buttonCloseClicked() { hide(); }

void DailyBonusController::buttonClaimNowClicked() {
    // Asks the calendar rather than the canClaim field, which may be up to a second old. If the
    // bonus is not due, the window stays open and nothing is paid.
    auto gift = DailyBonusCalendar::claim(DataController::instance(), Utilities::localToday());
    if (!gift) return;
    updateDays();
    // Closing comes before the sound and particles, so the menu's next start-up action has already
    // been started when they are requested. The gift is in the profile by then, and the effects
    // only illustrate it.
    hide();
    if (gift->coins > 0) {
        MenuEvents::soundRequested.raise(AudioType::COIN_COUNTING);
        SharedMenusController::playCoinParticles();
    }
    // Passes the ticket count on; with the present gift of 50000 coins and 5 tickets, both effects
    // play.
    if (gift->tickets > 0) MenuController::playTicketParticles(gift->tickets);
}

}  // namespace ks
