// Payments: several profile changes as one write, their events, and what a kill right after one leaves.
#include <gtest/gtest.h>

#include "data/data_controller.h"
#include "data/profile_fixture.h"
#include "support/killed_child.h"

namespace ks::data_testing {
namespace {

using namespace std::chrono;
using testing_support::runKilledAfter;

// A payment gathers changes and applies them at commit. From the starting 5000 coins, 700 and 300
// make 6000, and 3 tickets less 1 make 2; two coin additions still raise one coin event.
TEST_F(ProfileTest, APaymentStoresNothingUntilCommitThenEverythingWithOneEventPerBalance) {
    useCatalogue();
    DataController& p = profile();
    int coinEvents = 0, ticketEvents = 0;
    auto c = DataController::coinsChanged.subscribe([&] { ++coinEvents; });
    auto t = DataController::ticketsChanged.subscribe([&] { ++ticketEvents; });
    p.setTickets(3);
    // Clears whatever setTickets counted, so the single ticket event expected below can come only
    // from the commit.
    ticketEvents = 0;

    // Kept in a variable so that the profile can be examined between gathering the changes and
    // committing them; the other tests chain straight to commit.
    auto pay = p.payment();
    pay.addCoins(700, CoinTransactionType::MINIGAME)
        .addCoins(300, CoinTransactionType::MINIGAME)
        .addTickets(-1)
        .setCarPurchased("viper_gts")
        .setLastSelectedCarModel("viper_gts")
        .setLastSelectedTiresForCar("viper_gts", 2)
        .setGarageItemPurchased("viper_gts", car("viper_gts").availableTires[2])
        .setOfferCompleted(FreeOfferType::RATE)
        .setOfferCompleted(FreeOfferType::VIDEO);  // a kind without a flag changes nothing
    EXPECT_EQ(p.coins(), 5000) << "nothing may change before the payment is committed";
    EXPECT_FALSE(p.isCarPurchased("viper_gts"));
    pay.commit();

    EXPECT_EQ(coinEvents, 1);
    EXPECT_EQ(ticketEvents, 1);
    restart();
    // The restart builds a new profile object, so the profile is fetched again and p is not used
    // past this point.
    DataController& q = profile();
    EXPECT_EQ(q.coins(), 6000);
    EXPECT_EQ(q.tickets(), 2);
    EXPECT_TRUE(q.isCarPurchased("viper_gts"));
    EXPECT_EQ(q.lastSelectedCarModel(), "viper_gts");
    EXPECT_EQ(q.getLastSelectedTiresForCar("viper_gts"), 2);
    // The catalogue belongs to the fixture and stays in place over restart(), so the same tire can
    // be looked up again.
    EXPECT_TRUE(q.isGarageItemPurchased("viper_gts", car("viper_gts").availableTires[2]));
    EXPECT_TRUE(q.offerRateCompleted());
    EXPECT_FALSE(q.offerFacebookCompleted());
}

TEST_F(ProfileTest, PendingPrizeRoundTripsIsDroppedWhenDamagedAndGoesWithAReset) {
    const MiniGamePrize prizes[] = {
        {MiniGamePieceType::COIN, 10000, "", -1, false},
        {MiniGamePieceType::TICKET, 3, "", -1, false},
        {MiniGamePieceType::CAR, 1, "viper_gts", -1, true},
        {MiniGamePieceType::TIRE, 1, "golf_r4", 3, false},
    };
    // Each prize replaces the one before. The restart in between makes the comparison read what
    // was stored, not what the profile object held in memory.
    for (const MiniGamePrize& prize : prizes) {
        profile().payment().setPendingMiniGamePrize(prize).commit();
        restart();
        EXPECT_EQ(profile().pendingMiniGamePrize(), prize) << prize.toText();
    }
    for (const char* damaged : {"", "2:1:0:-1:", "9:1:0:-1:x", "0:-5:0:-1:", "3:1:0:-1:golf_r4", "0:1:0"}) {
        // Written straight to the store, because the profile's own setter takes a prize and not
        // raw text.
        store().setString("miniGamePendingPrize", damaged);
        // Capture has to start before the read, since reading is what logs the message.
        Log::startCapture();
        EXPECT_EQ(profile().pendingMiniGamePrize(), std::nullopt) << damaged;
        EXPECT_TRUE(Log::contains("cannot be read")) << damaged;
        Log::stopCapture();
        // The read above also removed the damaged entry, so asking for a pending prize can change
        // the store.
        EXPECT_FALSE(store().hasKey("miniGamePendingPrize"));
    }
    // The loop above left no prize stored, so a valid one is put back; without it the empty result
    // after clearAll would prove nothing.
    profile().payment().setPendingMiniGamePrize(prizes[0]).commit();
    profile().clearAll();
    EXPECT_EQ(profile().pendingMiniGamePrize(), std::nullopt) << "a full reset clears the unpaid prize";
}

// The claim of a day's bonus, killed the instant it returns: coins, tickets, the streak day and the date of
// the next claim are all there after the restart.
TEST_F(ProfileTest, APaymentSurvivesAKillRightAfterIt) {
    // A starting balance other than zero shows that the payment adds: 1 and 5 make 6 tickets, and
    // 5000 and 50000 make 55000 coins.
    profile().setTickets(1);
    setPreferences(nullptr);  // the child opens the store itself, as a fresh start of the game would
    // The payment is made in the child, so none of it exists in this process's memory; the checks
    // after reopening can see only what reached the files.
    int rc = runKilledAfter([&] {
        openStore();
        profile()
            .payment()
            .addCoins(50000, CoinTransactionType::DAILYBONUS)
            .addTickets(5)
            .setLastClaimedDailyBonusDayNumber(1)
            .setNextBonusDate(2027y / 1 / 1)
            .commit();
        return true;
    });
    ASSERT_EQ(rc, 0);
    openStore();
    EXPECT_EQ(profile().coins(), 55000);
    EXPECT_EQ(profile().tickets(), 6);
    EXPECT_EQ(profile().lastClaimedDailyBonusDayNumber(), 1);
    EXPECT_EQ(profile().nextBonusDate(), 2027y / 1 / 1);
}

// Bets and pots are recorded by game id, and the return value says whether coins moved. Game 41
// goes 5000, 4000, then 6000, and every repeat returns false and leaves the balance alone.
TEST_F(ProfileTest, AMultiplayerGameTakesItsBetAndPaysItsPotOnceAcrossRetriesAndRestarts) {
    DataController& p = profile();
    ASSERT_EQ(p.coins(), 5000);
    EXPECT_TRUE(p.takeMultiplayerBet(41, 1000));
    EXPECT_FALSE(p.takeMultiplayerBet(41, 1000)) << "a retry takes nothing more";
    EXPECT_EQ(p.coins(), 4000);
    EXPECT_TRUE(p.payMultiplayerPot(41, 2000));
    restart();
    DataController& q = profile();
    EXPECT_FALSE(q.payMultiplayerPot(41, 2000)) << "a restart pays nothing more";
    EXPECT_FALSE(q.takeMultiplayerBet(41, 1000));
    EXPECT_EQ(q.coins(), 6000);

    // A bet equal to the whole balance is allowed: 6000 of 6000 leaves exactly 0.
    EXPECT_TRUE(q.takeMultiplayerBet(42, 6000)) << "a rematch is a new game";
    EXPECT_EQ(q.coins(), 0);
    EXPECT_FALSE(q.takeMultiplayerBet(43, 1)) << "no coins, no bet";
    // A bet refused for lack of coins leaves no record that game 43 has paid.
    EXPECT_FALSE(q.isMultiplayerBetTaken(43));
    EXPECT_FALSE(q.takeMultiplayerBet(0, 1));
    // A negative game id is refused, so the 100 coins are not added and the balance stays 0.
    EXPECT_FALSE(q.payMultiplayerPot(-5, 100));
    EXPECT_EQ(q.coins(), 0);
}

TEST_F(ProfileTest, SettledGamesKeepTheLastHundredAndGoWithTheFullResetButUnsentUploadsStay) {
    DataController& p = profile();
    // Games 1 to 120 are paid and a hundred are remembered, 21 to 120. Checking 20 and 21 pins the
    // boundary from both sides.
    for (int id = 1; id <= 120; ++id) ASSERT_TRUE(p.payMultiplayerPot(id, 1));
    EXPECT_FALSE(p.isMultiplayerPotPaid(20)) << "older than the last hundred";
    EXPECT_TRUE(p.isMultiplayerPotPaid(21));
    EXPECT_TRUE(p.isMultiplayerPotPaid(120));
    // Bets and pots are separate records, so paying a pot does not mark that game's bet as taken.
    EXPECT_FALSE(p.isMultiplayerBetTaken(120)) << "a pot paid is not a bet taken";
    // Stored before the reset, so that clearAll has an upload to spare while it forgets the
    // settled games.
    p.setPendingMultiplayerUploads("[[[\"game_id\",\"7\"]]]");
    p.clearAll();
    EXPECT_FALSE(profile().isMultiplayerPotPaid(120));
    EXPECT_EQ(profile().pendingMultiplayerUploads(), "[[[\"game_id\",\"7\"]]]")
        << "a run not yet acknowledged survives the reset, like the server identity it belongs to";
}

}  // namespace
}  // namespace ks::data_testing
