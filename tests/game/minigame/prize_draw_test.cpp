// The prize game's rules: the table check, the weighted draw, the second spin's car and the fallbacks, the
// strip stopping on the drawn piece, the reveal kinds, and a spin and its payment surviving a kill.
#include "minigame/prize_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "data/car_catalogue.h"
#include "data/profile_fixture.h"
#include "minigame/strip_motion.h"
#include "support/killed_child.h"

namespace ks::data_testing {
namespace {

using testing_support::runKilledAfter;

// Throws instead of asserting, because gtest's fatal assertions work only in functions that return
// void. An exception thrown during SetUp is reported as a failure of the test.
PrizeTable shippedTable(const std::vector<CarData>& cars) {
    auto t = PrizeTable::load(PrizeTable::defaultFile(), cars);
    if (!t) throw std::runtime_error(t.error());
    return *t;
}

// Gives each test a fresh profile, the test catalogue in cars_ and the shipped prize table checked
// against it. Tests may change cars_ afterwards, but table_ is not loaded again.
class PrizeDrawTest : public ProfileTest {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        // The catalogue has to come before the table, because the table is checked against the
        // cars: one that offers a car is refused when the catalogue is empty.
        useCatalogue();
        table_ = shippedTable(cars_);
    }
    PrizeTable table_;
};

// Unlike the other tests, this one pairs the shipped table with the shipped catalogue, so an edit
// to either data file that breaks the pair fails here.
TEST_F(PrizeDrawTest, TheShippedTableLoadsAgainstTheShippedCatalogue) {
    auto cars = CarCatalogue::loadFile(CarCatalogue::defaultFile());
    ASSERT_TRUE(cars.ok()) << cars.error;
    auto t = PrizeTable::load(PrizeTable::defaultFile(), cars.cars);
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_GT(t->strip.size(), 8u);
}

TEST_F(PrizeDrawTest, ATableTheGameCannotHonourIsRefusedWithItsReason) {
    // Holds the fields without their outer braces, so that a case can put one more field in front,
    // such as a bad pieceWidth, and change nothing else.
    const std::string good =
        R"("prizes": [{"type": "COIN", "amount": 500, "realCount": 3}, {"type": "CAR", "realCount": 1}],
                                "strip": [{"type": "COIN", "amount": 500}, {"type": "CAR"}])";
    // Shows first that the base text is accepted; otherwise the cases built on it could be refused
    // for a reason of their own.
    ASSERT_TRUE(PrizeTable::parse("{" + good + "}", cars_, "t.json").ok());
    // One table text, the cars it is checked against and a part of the expected message. An empty
    // reason means that the table must be accepted.
    struct Case {
        std::string text;
        std::vector<CarData> cars;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"prizes": [{"type": "COIN", "amount": 900, "realCount": 3}], "strip": [{"type": "COIN", "amount": 500}, {"type": "CAR"}]})",
         cars_, "COIN 900 can be drawn but has no piece"},
        {R"({"prizes": [{"type": "COIN", "amount": 500, "realCount": 3}], "strip": [{"type": "COIN", "amount": 500}]})",
         cars_, "no CAR piece"},
        {"{" + good + "}", {}, "catalogue, and it is empty"},
        {R"({"prizes": [{"type": "TIRE", "realCount": 2}], "strip": [{"type": "TIRE"}, {"type": "CAR"}]})",
         {cars_.front()},
         ""},  // golf_r4 has rims to give: fine
        {R"({"prizes": [{"type": "COIN", "amount": 500, "realCount": 0}], "strip": [{"type": "CAR"}]})",
         cars_, "no prize has a weight"},
        {R"({"prizes": [{"type": "GEM", "amount": 5, "realCount": 1}], "strip": [{"type": "CAR"}]})", cars_,
         "\"GEM\" is none of"},
        {R"({"prizes": [{"type": "CAR", "amount": 2, "realCount": 1}], "strip": [{"type": "CAR"}]})", cars_,
         "always one"},
        {R"({"prizes": [{"type": "COIN", "realCount": 1}], "strip": [{"type": "CAR"}]})", cars_,
         "\"amount\" is missing"},
        {"{\"landingOffset\": [-94, 120], " + good + "}", cars_, "stop off the drawn piece"},
        {"{\"pieceWidth\": 300, " + good + "}", cars_, "no wider than their spacing"},
        {"[1, 2]", cars_, "not a JSON object"},
    };
    // The same rim-only table is accepted in the cases above with this car's full set of rims. Cut
    // down to the standard rim, the car has nothing to give, so the table must be refused.
    std::vector<CarData> rimless = {cars_.front()};
    rimless.front().availableTires.resize(1);
    auto r = PrizeTable::parse(
        R"({"prizes": [{"type": "TIRE", "realCount": 2}], "strip": [{"type": "TIRE"}, {"type": "CAR"}]})",
        rimless, "t.json");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find("rim besides its standard one"), std::string::npos) << r.error();
    for (const Case& c : cases) {
        auto t = PrizeTable::parse(c.text, c.cars, "t.json");
        // Looks at the first character: an empty reason begins with the terminating zero.
        if (!*c.reason) {
            EXPECT_TRUE(t.ok()) << c.text << ": " << t.error();
            continue;
        }
        ASSERT_FALSE(t.ok()) << c.text;
        EXPECT_NE(t.error().find(c.reason), std::string::npos) << t.error();
        // A reverse search that starts at position 0 can match only there, so this tests that the
        // message begins with the file name.
        EXPECT_EQ(t.error().rfind("t.json: ", 0), 0u) << "the message names the file: " << t.error();
    }
}

// Chi-square over the prizes with a fixed seed: the critical value at 0.1 % for the table's degrees of
// freedom, so a draw that ignored a weight (or favoured the first prizes) fails by far.
TEST_F(PrizeDrawTest, TheDrawFollowsTheWeightsAndSpreadsOverMatchingPieces) {
    profile().setMiniGameSpinCount(10);  // long past the second spin
    // Draws through chooseWinningPiece and not startSpin, which refuses to spin without a ticket.
    // The spin count therefore stays at 10 and the second spin's car cannot distort the counts.
    PrizeDraw draw(table_, cars_, 4242);
    constexpr int spins = 40000;
    std::map<std::pair<int, int>, int> byPrize;
    std::map<int, int> byPiece;
    for (int i = 0; i < spins; ++i) {
        auto plan = draw.chooseWinningPiece(profile());
        // Checked before the index is used: cast to size_t, a negative value would become a huge
        // index.
        ASSERT_GE(plan.pieceIndex, 0);
        const auto& piece = table_.strip[static_cast<size_t>(plan.pieceIndex)];
        ASSERT_TRUE(piece.samePrize(plan.prize.type, plan.prize.amount)) << "the piece shows another prize";
        ++byPrize[{static_cast<int>(plan.prize.type), plan.prize.amount}];
        ++byPiece[plan.pieceIndex];
    }
    const double total = table_.totalWeight();
    double chi2 = 0;
    for (const auto& d : table_.pieceDatas) {
        // A prize with weight 5 out of a total of 100 is expected 40000 * 5 / 100 = 2000 times;
        // coming up 2100 times it adds 100 * 100 / 2000 = 5 to the sum. Each entry needs a weight
        // above zero, since a zero would give 0 / 0 here, and a type and amount of its own, since
        // entries that share both would share one count.
        const double expected = spins * d.realCount / total;
        const double got = byPrize[{static_cast<int>(d.type), d.amount}];
        chi2 += (got - expected) * (got - expected) / expected;
    }
    // 0.999 quantiles of chi-square for 1..12 degrees of freedom.
    const double critical[] = {10.83, 13.82, 16.27, 18.47, 20.52, 22.46,
                               24.32, 26.12, 27.88, 29.59, 31.26, 32.91};
    // The counts add up to the number of spins, so one of them follows from the others. Five
    // prizes give 4 degrees of freedom and the limit critical[3], 18.47.
    const size_t dof = table_.pieceDatas.size() - 1;
    // The list of quantiles covers tables of 2 to 13 prizes; a longer table needs more values
    // added to it.
    ASSERT_LE(dof, std::size(critical));
    EXPECT_LT(chi2, critical[dof - 1]) << "the prizes do not come up in proportion to their weights";

    // The 500-coin prize has three pieces: each should take a third of its wins, within four sigma.
    std::vector<int> fiveHundreds;
    // Gathers the strip indices of the 500-coin pieces. The count of three below belongs to the
    // shipped table and has to change along with it.
    for (size_t i = 0; i < table_.strip.size(); ++i)
        if (table_.strip[i].samePrize(MiniGamePieceType::COIN, 500))
            fiveHundreds.push_back(static_cast<int>(i));
    ASSERT_EQ(fiveHundreds.size(), 3u);
    // The key repeats the cast used while counting, with 0 for COIN. If the enum were reordered,
    // the lookup would quietly create an empty entry with no wins.
    const double wins = byPrize[{0, 500}];
    for (int i : fiveHundreds) {
        // The spread of a binomial count with a chance of one third. For 9000 wins sigma is about
        // 44.7, so each piece may take 3000 wins give or take 179.
        const double sigma = std::sqrt(wins * (1.0 / 3) * (2.0 / 3));
        EXPECT_NEAR(byPiece[i], wins / 3, 4 * sigma) << "piece " << i;
    }
}

TEST_F(PrizeDrawTest, TheSecondSpinEverWinsTheFirstCarNotOwnedAndTheOthersDrawFromTheTable) {
    // Five tickets for four spins leave one over, which the ticket sum below starts from.
    profile().setTickets(5);
    car("viper_gts").vip = true;  // VIP cars are never the prize
    PrizeDraw draw(table_, cars_, 7);
    std::vector<MiniGamePrize> prizes;
    for (int i = 0; i < 4; ++i) {
        auto plan = draw.startSpin(profile());
        ASSERT_TRUE(plan);
        EXPECT_TRUE(table_.strip[static_cast<size_t>(plan->pieceIndex)].samePrize(plan->prize.type,
                                                                                  plan->prize.amount));
        prizes.push_back(plan->prize);
        // Each prize is paid before the next spin, so ownership and tickets are up to date when
        // the next draw is made.
        PrizeDraw::pay(profile(), plan->prize, cars_);
    }
    EXPECT_EQ(prizes[1].type, MiniGamePieceType::CAR);
    EXPECT_TRUE(prizes[1].guaranteedCar);
    // golf_r4 is the starter, viper_gts is VIP, "cheap" costs nothing and counts as owned.
    EXPECT_EQ(prizes[1].carModel, "mid_a");
    EXPECT_TRUE(profile().isCarPurchased("mid_a"));
    // Still holds after two more spins only because neither of them selects another car. A rim
    // prize selects its car too, so a new seed can break this line without any change to the
    // rules.
    EXPECT_EQ(profile().lastSelectedCarModel(), "mid_a");
    EXPECT_TRUE(profile().guaranteedCarWon());
    EXPECT_EQ(profile().miniGameSpinCount(), 4);
    // The second spin is left out of the sum because its prize is the car. If the first spin had
    // won 2 tickets and the others none, 3 would be left.
    EXPECT_EQ(profile().tickets(), 1 + (prizes[0].type == MiniGamePieceType::TICKET ? prizes[0].amount : 0) +
                                       (prizes[2].type == MiniGamePieceType::TICKET ? prizes[2].amount : 0) +
                                       (prizes[3].type == MiniGamePieceType::TICKET ? prizes[3].amount : 0));
    // With this seed the first, third and fourth spins are table draws that are not cars: the car of the
    // second spin came from the rule, not from luck.
    for (int i : {0, 2, 3}) EXPECT_FALSE(prizes[static_cast<size_t>(i)].guaranteedCar);
}

TEST_F(PrizeDrawTest, OwnedCarsAndRimsFallBackToTheFirstCarAndTheLastRim) {
    // Marks the whole catalogue as owned, so that the search for a locked car finds nothing and
    // has to fall back.
    for (const CarData& c : cars_) profile().setCarPurchased(c.model, true);
    PrizeDraw draw(table_, cars_, 1);
    EXPECT_EQ(draw.getNextLockedCar()->model, cars_.front().model) << "every car owned";

    CarData& golf = car("golf_r4");
    for (const CarTire& t : golf.availableTires) profile().setGarageItemPurchased("golf_r4", t);
    // With each rim owned there is no locked one to pick at random, so the result is fixed and
    // does not depend on the seed.
    EXPECT_EQ(draw.getRandomLockedTireForCar(profile(), golf), golf.availableTires.back().index);
    // A rim prize for that car re-grants and selects the last rim.
    PrizeDraw::pay(profile(),
                   {MiniGamePieceType::TIRE, 1, "golf_r4", golf.availableTires.back().index, false}, cars_);
    EXPECT_EQ(profile().getLastSelectedTiresForCar("golf_r4"), golf.availableTires.back().index);
    EXPECT_EQ(profile().lastSelectedCarModel(), "golf_r4");

    // A car with one more owned rim is drawn more often for a rim prize: golf_r4 owns 4, the others 1.
    std::map<std::string, int> picks;
    for (int i = 0; i < 2000; ++i) ++picks[draw.getRandomUnlockedCar(profile())->model];
    // golf_r4 has 4 of the 13 owned rims, the other nine cars one each, which makes 4 / 13 or
    // about 0.31. Of 2000 picks about 615 are expected, with a sigma near 21, so roughly 533 to
    // 698 pass. Adding a car to the test catalogue changes the 9.
    const double golfShare = 4.0 / (4 + 9);
    const double sigma = std::sqrt(2000 * golfShare * (1 - golfShare));
    EXPECT_NEAR(picks["golf_r4"], 2000 * golfShare, 4 * sigma);
}

TEST_F(PrizeDrawTest, WithoutATicketNothingIsSpentOrDrawn) {
    PrizeDraw draw(table_, cars_, 3);
    // The state of the draw's own random stream. If it is unchanged afterwards, no number was
    // taken, and a refused spin does not shift the prizes of later ones.
    const auto before = draw.streamState();
    EXPECT_FALSE(draw.startSpin(profile()));
    EXPECT_EQ(profile().miniGameSpinCount(), 0);
    EXPECT_EQ(profile().pendingMiniGamePrize(), std::nullopt);
    EXPECT_EQ(draw.streamState(), before);
}

TEST_F(PrizeDrawTest, TheDrawsLeaveTheSharedGeneratorAlone) {
    Random::initState(99);
    // Taken right after seeding, so that a single draw from the shared generator between here and
    // the check would show.
    const Random::State race = Random::state();
    profile().setTickets(3);
    PrizeDraw draw(table_, cars_, 5);
    // The tickets set above matter here: without one the spin would be refused, nothing would be
    // drawn and the check would pass for the wrong reason.
    draw.startSpin(profile());
    EXPECT_EQ(Random::state(), race) << "a spin shifted the race's random draws";
}

TEST_F(PrizeDrawTest, TheStripStopsWithTheDrawnPieceUnderThePointer) {
    for (int piece = 0; piece < static_cast<int>(table_.strip.size()); ++piece) {
        // Tries both ends of the landing range and the middle, since the ends are where the strip
        // comes closest to stopping off the piece.
        for (float landing : {table_.landingMin, 0.0f, table_.landingMax}) {
            // The starts are a strip at rest, one dragged just past the 100 units that trigger a
            // spin, and one far along. The piece it stops on must not depend on them.
            for (float start : {0.0f, -101.0f, -2000.0f}) {
                const float final = StripMotion::finalPos(table_, piece, landing);
                // Picking the piece may shorten the run by less than one strip length, so each
                // spin covers nearly the full distance whichever piece was drawn.
                EXPECT_GT(final, StripMotion::spinDistance - table_.totalLength());
                // The animation value at time 1 is the end of the spin, so this is the position
                // where the strip comes to rest.
                const float x =
                    StripMotion::position(start, final, StripMotion::wheelAnimation(1), table_.totalLength());
                EXPECT_EQ(StripMotion::pieceUnderPointer(table_, x), piece)
                    << "drawn piece " << piece << ", landing " << landing << ", start " << start;
                // The offset has the opposite sign of the landing value: a landing of 30 leaves
                // the piece at -30. The tolerance allows for float rounding over the long
                // distance.
                EXPECT_NEAR(StripMotion::pieceOffset(table_, piece, x), -landing, 0.05f);
            }
        }
    }
    EXPECT_EQ(StripMotion::wheelAnimation(0), 0);
    EXPECT_LT(StripMotion::wheelAnimation(0.5f), 1);
    EXPECT_GT(StripMotion::wheelAnimation(0.5f), 0.5f) << "the strip slows down towards the end";
    // Between two pieces the pointer is over no piece.
    EXPECT_EQ(StripMotion::pieceUnderPointer(table_, -table_.pieceSpacing / 2), -1);
}

TEST_F(PrizeDrawTest, RevealKindsFollowTheAmount) {
    struct Case {
        MiniGamePieceType type;
        int amount;
        AudioType audio;
        float wait;
        PrizeEffect effect;
    };
    // The coin amounts lie on both sides of each limit: 10000 is the first big win and 2000 the
    // first medium one, while 9999 and 1999 fall just short. For tickets the limit is 2.
    const Case cases[] = {
        {MiniGamePieceType::COIN, 25000, AudioType::UI_BIG_WIN, 6, PrizeEffect::COIN_RAIN_7S},
        {MiniGamePieceType::COIN, 10000, AudioType::UI_BIG_WIN, 6, PrizeEffect::COIN_RAIN_7S},
        {MiniGamePieceType::COIN, 9999, AudioType::UI_MEDIUM_WIN, 3, PrizeEffect::COIN_RAIN_3S},
        {MiniGamePieceType::COIN, 2000, AudioType::UI_MEDIUM_WIN, 3, PrizeEffect::COIN_RAIN_3S},
        {MiniGamePieceType::COIN, 1999, AudioType::UI_SMALL_WIN, 1.5f, PrizeEffect::NONE},
        {MiniGamePieceType::TICKET, 3, AudioType::UI_TICKET_BIG, 3, PrizeEffect::CONFETTI_2S},
        {MiniGamePieceType::TICKET, 2, AudioType::UI_TICKET_BIG, 3, PrizeEffect::CONFETTI_2S},
        {MiniGamePieceType::TICKET, 1, AudioType::UI_TICKET_SMALL, 1.5f, PrizeEffect::NONE},
        {MiniGamePieceType::CAR, 1, AudioType::UI_CAR_WIN, 2.5f, PrizeEffect::NONE},
        {MiniGamePieceType::TIRE, 1, AudioType::UI_TIRE_WIN, 2.5f, PrizeEffect::NONE},
    };
    for (const Case& c : cases) {
        MiniGamePieceData d;
        d.type = c.type;
        d.amount = c.amount;
        // Works out sound, wait and effect from the type and amount, so both have to be set before
        // it is called.
        d.prepare();
        EXPECT_EQ(d.audioType, c.audio) << c.amount;
        // Comparing floats exactly works here because 6, 3, 2.5 and 1.5 all have exact binary
        // forms.
        EXPECT_EQ(d.waitDuration, c.wait) << c.amount;
        EXPECT_EQ(d.particle, c.effect) << c.amount;
    }
}

// Killed right after the spin started: the ticket is gone and the prize waits; killed right after the
// payment: the prize is there and nothing waits any more. Either way nothing is lost or paid twice.
TEST_F(PrizeDrawTest, ASpinAndItsPaymentSurviveAKillRightAfterThem) {
    profile().setTickets(2);
    profile().setMiniGameSpinCount(1);  // the next spin is the car
    // Lets go of the store in this process before the child opens it. What is read after
    // openStore() below then comes from what the child saved, not from values still held in
    // memory.
    setPreferences(nullptr);
    ASSERT_EQ(runKilledAfter([&] {
                  openStore();
                  useCatalogue();
                  // The child has to set up its own store, catalogue and draw; apart from the
                  // saved store, nothing it changes reaches this process.
                  PrizeDraw draw(table_, cars_, 11);
                  return draw.startSpin(profile()).has_value();
              }),
              0);
    openStore();
    EXPECT_EQ(profile().tickets(), 1);
    // The spin count is saved together with the ticket and the prize. If it were lost, the next
    // spin would count as the second again and win another car.
    EXPECT_EQ(profile().miniGameSpinCount(), 2);
    auto pending = profile().pendingMiniGamePrize();
    ASSERT_TRUE(pending) << "the drawn car was lost with the closed game";
    EXPECT_EQ(pending->type, MiniGamePieceType::CAR);
    EXPECT_TRUE(pending->guaranteedCar);
    // Kept for the check after the payment, when the profile no longer holds the pending prize.
    const std::string model = pending->carModel;

    setPreferences(nullptr);
    ASSERT_EQ(runKilledAfter([&] {
                  openStore();
                  useCatalogue();
                  // Pays what the reopened profile reports as pending, as the next start of the
                  // game would, without drawing anew.
                  PrizeDraw::pay(profile(), *profile().pendingMiniGamePrize(), cars_);
                  return true;
              }),
              0);
    openStore();
    EXPECT_TRUE(profile().isCarPurchased(model));
    EXPECT_EQ(profile().pendingMiniGamePrize(), std::nullopt) << "a paid prize must not be paid again";
    // Paying out a car neither costs nor returns a ticket, so the one left after the spin is still
    // there.
    EXPECT_EQ(profile().tickets(), 1);
}

}  // namespace
}  // namespace ks::data_testing
