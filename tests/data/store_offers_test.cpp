// The store's offers: which are shown, the timing of a return from the background, paying once.
#include "services/store_offers.h"

#include <gtest/gtest.h>

#include "data/profile_fixture.h"
#include "support/killed_child.h"

namespace ks::data_testing {
namespace {

using testing_support::runKilledAfter;

// Builds an offer row by hand; the kind is stored as a plain int, so the enum is cast here and
// read back through type().
FreeOfferData offer(FreeOfferType t, int coins) {
    FreeOfferData o;
    o.offerType = static_cast<int>(t);
    o.coins = coins;
    return o;
}

class StoreOffersTest : public ProfileTest {
  protected:
    // The started flags are reset through a static call and outlive any single row, so they are
    // cleared before each test as well as after it. Otherwise an offer started in one test could
    // pay in the next.
    void SetUp() override {
        ProfileTest::SetUp();
        FreeOfferData::resetStartedFlags();
    }
    void TearDown() override {
        FreeOfferData::resetStartedFlags();
        ProfileTest::TearDown();
    }
};

TEST_F(StoreOffersTest, OnlyTheFourKindsNotYetCompletedAreShown) {
    const std::vector<FreeOfferData> all = {
        offer(FreeOfferType::VIDEO, 10), offer(FreeOfferType::RATE, 100), offer(FreeOfferType::FBLIKE, 200),
        offer(FreeOfferType::SIGNIN, 300), offer(FreeOfferType::TWITTER, 400)};
    EXPECT_EQ(StoreOffers::openOffers(all).size(), 4u) << "a video offer is never shown";
    EXPECT_TRUE(StoreOffers::openOffers({}).empty());
    profile().setOfferRateCompleted(true);
    auto open = StoreOffers::openOffers(all);
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[0].type(), FreeOfferType::FBLIKE) << "the settings' order is kept";
    // Paying is what marks a kind as completed. Zero coins are enough for that, and pay() needs no
    // started flag when called directly.
    for (auto k : {FreeOfferType::FBLIKE, FreeOfferType::SIGNIN, FreeOfferType::TWITTER}) offer(k, 0).pay();
    EXPECT_TRUE(StoreOffers::openOffers(all).empty())
        << "with all four completed only the no-offers sign shows";
}

TEST_F(StoreOffersTest, AReturnPaysStartedOffersOnlyAfterMoreThanFiveSecondsAway) {
    struct Case {
        float away;
        bool pays;
    };
    // The limit itself does not pay: leaving at 100 and returning at 105 is still too early, while
    // 105.1 pays.
    for (const Case c : {Case{3, false}, Case{5, false}, Case{5.1f, true}, Case{600, true}}) {
        SCOPED_TRACE("away " + std::to_string(c.away) + " s");
        // The profile lives on through the loop. Without this reset, the kind completed by the 5.1
        // s case would keep the 600 s case from paying.
        profile().setOfferRateCompleted(false);
        const int coins = profile().coins();
        const std::vector<FreeOfferData> rows = {offer(FreeOfferType::RATE, 1000)};
        rows[0].setOfferStarted(true);
        StoreOffers store;
        store.applicationPaused(100);
        auto paid = store.applicationResumed(100 + c.away, rows);
        EXPECT_EQ(paid.size(), c.pays ? 1u : 0u);
        EXPECT_EQ(profile().coins(), coins + (c.pays ? 1000 : 0));
        EXPECT_EQ(profile().offerRateCompleted(), c.pays);
        EXPECT_EQ(rows[0].offerStarted(), !c.pays) << "an early return leaves the offer started";
        // The early cases leave the flag set and it is not tied to this row, so it is cleared
        // before the next case builds a new one.
        rows[0].setOfferStarted(false);
    }
}

TEST_F(StoreOffersTest, AnOfferPaysOncePerProfileHoweverOftenThePlayerComesBack) {
    // Both FBLIKE rows count as started once the first one is, yet the first payment completes the
    // kind. The total is therefore 5700, not 6400, and the 900 of the sign-in row stays out too.
    const std::vector<FreeOfferData> rows = {offer(FreeOfferType::FBLIKE, 700),
                                             offer(FreeOfferType::FBLIKE, 700),
                                             offer(FreeOfferType::SIGNIN, 900)};
    rows[0].setOfferStarted(true);
    rows[2].setOfferStarted(true);  // sign-in pays through the game service, never on a return
    StoreOffers store;
    store.applicationPaused(10);
    EXPECT_EQ(store.applicationResumed(20, rows).size(), 1u) << "two rows of one kind share one flag";
    EXPECT_EQ(profile().coins(), 5000 + 700);
    // Starting the offer again and staying away for 30 s meets both conditions for a payment, so
    // only the completed mark in the profile can refuse it.
    rows[0].setOfferStarted(true);
    store.applicationPaused(30);
    EXPECT_TRUE(store.applicationResumed(60, rows).empty());
    EXPECT_FALSE(store.applicationResumed(90, rows).size()) << "a return with no trip away pays nothing";
    EXPECT_FALSE(rows[0].pay());
    restart();
    EXPECT_FALSE(rows[0].pay()) << "a restart must not make the offer payable again";
    EXPECT_EQ(profile().coins(), 5000 + 700);
}

TEST_F(StoreOffersTest, AnOfferPaymentSurvivesAKillRightAfterIt) {
    setPreferences(nullptr);
    ASSERT_EQ(runKilledAfter([&] {
                  openStore();
                  return offer(FreeOfferType::TWITTER, 2500).pay();
              }),
              0);
    // The store is opened afresh after the kill, so the checks see only what pay() had already
    // saved. Coins and completed mark must both be there: 5000 + 2500 gives 7500, and a second
    // pay() is refused.
    openStore();
    EXPECT_EQ(profile().coins(), 7500);
    EXPECT_TRUE(profile().offerTwitterCompleted());
    EXPECT_FALSE(offer(FreeOfferType::TWITTER, 2500).pay());
}

}  // namespace
}  // namespace ks::data_testing
