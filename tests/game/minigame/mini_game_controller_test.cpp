// The prize game in the running menu: a spin is paid what the pointer shows, nothing lets the player out
// while it runs, every way out gives the menu its music back, and a spin the game was closed during is paid
// at the next start.
#include "minigame/mini_game_controller.h"

#include <gtest/gtest.h>

#include "data/utilities.h"
#include "menus/daily_bonus_controller.h"
#include "menus/menu_events.h"
#include "menus/popup_controller.h"
#include "menus/store_controller.h"
#include "minigame/strip_motion.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

// Boots the menu with a fixed draw seed and a given number of tickets, so that a test starts on a
// quiet main menu with the prize game at hand. The tickets are set before boot(), and a test that
// needs another spin count sets it afterwards, before it spins.
class PrizeScreen {
  public:
    explicit PrizeScreen(int tickets) {
        MiniGameController::seedForTests = 5;
        f.profile().setTickets(tickets);
        // Moves the next daily bonus to tomorrow, so that its prompt does not open over the menu.
        // The last test boots without this and does see the prompt.
        f.profile().setNextBonusDate(std::chrono::year_month_day{
            std::chrono::sys_days{Utilities::localToday()} + std::chrono::days{1}});
        f.boot();
        f.game().step(10);
        PopupController::hide();
        prize = MiniGameController::instance();
    }
    // The seed is static and would otherwise carry over into tests that run later in the same
    // process.
    ~PrizeScreen() { MiniGameController::seedForTests.reset(); }
    /// Runs the spin to its end and the reveal until it waits for the player or is over.
    void finishSpin() {
        // A failed ASSERT in a helper only leaves the helper, so the calling test still runs on to
        // its own checks.
        ASSERT_TRUE(f.game().stepUntil([&] { return !prize->spinning; }, 60 * 16));
        // A reveal ends in one of two ways: isBusy drops by itself, or the screen stays busy with
        // waitingForClose set, as it does for a car, until the player acts.
        ASSERT_TRUE(f.game().stepUntil([&] { return !prize->isBusy || prize->waitingForClose; }, 60 * 20));
    }
    MenuFixture f;
    MiniGameController* prize = nullptr;
};

TEST(MiniGameController, ASpinPaysThePieceUnderThePointerAndNothingLetsThePlayerOutMeanwhile) {
    PrizeScreen s(1);
    ASSERT_NE(s.prize, nullptr);
    ASSERT_TRUE(s.prize->tableError.empty()) << s.prize->tableError;
    s.f.press("bonusGameButton");
    ASSERT_TRUE(s.prize->isOpen());
    EXPECT_EQ(MenuEvents::music, MenuMusic::MINIGAME);
    const int coins = s.f.profile().coins();

    int ticks = 0;
    // The comparison counts as 1 for a tick sound and 0 for another sound, so ticks grows only
    // with pegs.
    auto listen =
        MenuEvents::soundRequested.subscribe([&](AudioType a) { ticks += a == AudioType::UI_MINIGAMETICK; });
    s.f.press("prizeSpinButton");
    ASSERT_TRUE(s.prize->isBusy);
    EXPECT_EQ(s.f.profile().tickets(), 0);
    ASSERT_TRUE(s.f.profile().pendingMiniGamePrize())
        << "the drawn prize is kept from the moment of the spin";
    // Two seconds in, the strip is still moving, which the check of spinning below confirms;
    // without that the two refused exits would prove nothing.
    s.f.game().stepSeconds(2);
    s.f.tap(Key::Escape);
    EXPECT_TRUE(s.prize->isOpen()) << "back works while the strip spins";
    // The store is asked directly instead of through its button, so the refusal cannot come from a
    // button that is merely covered or disabled.
    StoreController::instance()->display();
    EXPECT_FALSE(StoreController::instance()->isOpen()) << "the store opened over a spinning strip";
    EXPECT_TRUE(s.prize->spinning);

    // The index and a copy of the piece are taken during the spin, so the stop and the payment are
    // both measured against what was drawn and not against what the screen reports later.
    const int drawn = s.prize->winningPiece;
    const MiniGamePieceData piece = s.prize->table.strip[static_cast<size_t>(drawn)];
    ASSERT_TRUE(s.f.game().stepUntil([&] { return !s.prize->spinning; }, 60 * 16));
    EXPECT_EQ(StripMotion::pieceUnderPointer(s.prize->table, s.prize->stripX()), drawn)
        << "the strip stopped on another piece than the one drawn";
    // One tick for each peg that passed the pointer, give or take the slow last stretch.
    const double pegs = (s.prize->startPos + s.prize->finalPos) / s.prize->table.pieceSpacing;
    // For 100 pegs the two bounds accept 86 to 105 ticks.
    EXPECT_GT(ticks, 0.85 * pegs) << ticks << " ticks for " << pegs << " pegs";
    EXPECT_LT(ticks, 1.05 * pegs + 1) << ticks << " ticks for " << pegs << " pegs";
    // The strip has stopped already, so the first wait inside returns at once and this call runs
    // only the reveal.
    s.finishSpin();
    if (s.prize->waitingForClose) s.prize->closeClicked();
    ASSERT_TRUE(s.f.game().stepUntil([&] { return !s.prize->isBusy; }, 60 * 10));
    const bool coin = piece.type == MiniGamePieceType::COIN, ticket = piece.type == MiniGamePieceType::TICKET;
    // A 500-coin piece must add exactly 500; a ticket, car or rim must leave the coins alone. The
    // spin used up the only ticket, so the tickets left are the ones won, or none.
    EXPECT_EQ(s.f.profile().coins(), coins + (coin ? piece.amount : 0))
        << "paid another amount than the piece";
    EXPECT_EQ(s.f.profile().tickets(), ticket ? piece.amount : 0);
    EXPECT_EQ(s.f.profile().pendingMiniGamePrize(), std::nullopt);
    EXPECT_EQ(MenuEvents::music, MenuMusic::MINIGAME) << "the prize game's music comes back after the reveal";

    s.f.tap(Key::Escape);
    EXPECT_FALSE(s.prize->isOpen());
    EXPECT_EQ(MenuEvents::music, MenuMusic::MENU);
}

TEST(MiniGameController, TheSecondSpinsCarLeadsToTheGarageWithTheMenuMusicAndAnIdleScreen) {
    PrizeScreen s(1);
    // With one spin on record the next is the second, which wins a car by rule, so the test does
    // not depend on what the seed draws.
    s.f.profile().setMiniGameSpinCount(1);
    s.f.press("bonusGameButton");
    s.f.press("prizeSpinButton");
    s.finishSpin();
    ASSERT_TRUE(s.prize->waitingForClose) << "a car waits for the player on the turned piece";
    const std::string model = s.prize->plan->prize.carModel;
    EXPECT_TRUE(s.f.profile().isCarPurchased(model)) << "the car is paid before the player can leave";
    // Each piece's View button carries its strip index in its name: for piece 3 it is
    // prizeViewButton3.
    s.f.press("prizeViewButton" + std::to_string(s.prize->winningPiece));
    EXPECT_FALSE(s.prize->isOpen());
    EXPECT_FALSE(s.prize->isBusy);
    EXPECT_EQ(MenuEvents::music, MenuMusic::MENU) << "leaving through View left the menu silent";
    EXPECT_EQ(MenuController::menuState, MenuState::CARSELECT);
    EXPECT_EQ(s.f.profile().lastSelectedCarModel(), model);
}

TEST(MiniGameController, DraggingTheStripLeftPastAHundredUnitsStartsASpinAndRightDoesNotMoveIt) {
    PrizeScreen s(1);
    s.f.press("bonusGameButton");
    Canvas& c = s.f.screens().canvas();
    // The screen size is fixed and laid out before the pointer events, because the press point
    // below is given in pixels and has to land on the strip.
    c.setScreenSize(1280, 720);
    c.layout();
    const Vec2 onStrip{800, 390};
    c.pointerDown(1, onStrip);
    // The moves are all measured from the press point, not from the previous move: 60 to the
    // right, then 20 and 140 to the left.
    c.pointerMove(1, onStrip + Vec2{60, 0});
    EXPECT_EQ(s.prize->stripX(), 0) << "the strip can only be dragged to the left";
    c.pointerMove(1, onStrip + Vec2{-20, 0});
    EXPECT_LT(s.prize->stripX(), -10);
    EXPECT_FALSE(s.prize->isBusy) << "a short drag only moves the strip";
    c.pointerMove(1, onStrip + Vec2{-140, 0});
    c.pointerUp(1, onStrip + Vec2{-140, 0});
    EXPECT_TRUE(s.prize->spinning) << "a drag past 100 units spins";
    EXPECT_EQ(s.f.profile().tickets(), 0);
}

TEST(MiniGameController, TheFreeTicketPushOpensThePrizeGameOnYes) {
    PrizeScreen s(0);
    // The push carries the ticket count as text, "2"; with no tickets at the start, exactly 2 must
    // be there after the yes.
    ApplicationController::instance()->pushNotificationReceived(R"({"freeTicket":"2"})");
    s.f.game().step(2);
    PopupController* popup = PopupController::instance();
    ASSERT_TRUE(popup->isOpen());
    ASSERT_EQ(popup->activeButtons.size(), 2u);
    popup->clickButton(*popup->activeButtons[1]);  // yes
    EXPECT_TRUE(s.prize->isOpen());
    EXPECT_EQ(s.f.profile().tickets(), 2);
}

TEST(MiniGameController, WithoutATicketASwipeShowsThePopupAndSnapsTheStripBack) {
    PrizeScreen s(0);
    s.f.press("bonusGameButton");
    // Puts the strip where a swipe past the 100-unit limit would leave it and starts the movement
    // directly, without pointer events.
    s.prize->setStripX(-120);
    s.prize->startMovement();
    s.f.game().step(2);
    EXPECT_FALSE(s.prize->isBusy);
    EXPECT_EQ(s.prize->stripX(), 0);
    ASSERT_TRUE(PopupController::instance()->isOpen());
    EXPECT_EQ(PopupController::instance()->messageLabel, "noticketsleft");
    // A refused spin must not count, or it would use up the second spin that wins the car.
    EXPECT_EQ(s.f.profile().miniGameSpinCount(), 0);
}

TEST(MiniGameController, APrizeLeftUnpaidByAClosedGameIsPaidFirstAtTheNextStart) {
    // Uses the bare fixture, because the unpaid prize has to be in the profile before boot() and
    // the daily bonus must stay due for the last check.
    MenuFixture f;
    f.profile().payment().setPendingMiniGamePrize({MiniGamePieceType::COIN, 2500, "", -1, false}).commit();
    const int coins = f.profile().coins();
    f.boot();
    // The payment is complete when boot() returns, before further frames run; the popup that tells
    // of it comes later.
    EXPECT_EQ(f.profile().coins(), coins + 2500);
    EXPECT_EQ(f.profile().pendingMiniGamePrize(), std::nullopt);
    f.game().step(6);
    ASSERT_TRUE(PopupController::instance()->isOpen()) << "the player is told what the closed spin won";
    EXPECT_NE(PopupController::instance()->messageLabel.find("2,500"), std::string::npos);
    // The start-up prompts queue behind this popup, so it has to be closed before the daily bonus
    // can be seen.
    PopupController::instance()->clickButton(*PopupController::instance()->activeButtons[0]);
    f.game().step(6);
    EXPECT_TRUE(DailyBonusController::instance()->isOpen()) << "the other start-up prompts follow";
}

}  // namespace
}  // namespace ks::testing
