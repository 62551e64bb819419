// The continue offer: its four seconds of game time, its ticket, and that a continue only ever revives a
// crashed car in a race that is still running.
#include <gtest/gtest.h>

#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

// Follows an unanswered offer through its life in game time, with every age measured from the
// crash: about half the ring left at two seconds, closed at four, game over at five. The later
// checks are differences from the one time stored in opened, so that value has to be read before
// the game is stepped again.
TEST(ExtraLifeOffer, ClosesByItselfAfterFourGameSecondsAndTheRaceEndsOneSecondLater) {
    ScreensFixture f;
    f.race().start(GameType::ENDLESS);
    RaceData::setTickets(2);
    f.race().drive(1.0);
    f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    ASSERT_TRUE(f.showing("continueButton"));
    // The crash opens the offer without a frame in between, so the time read here is the moment of
    // opening.
    const float opened = Time::time();
    // The ring drains with the time left.
    f.game().stepSeconds(2.0);
    auto* ring = f.canvas().findAs<Image>("timerProgressFG");
    EXPECT_NEAR(ring->fillAmount, 0.5f, 0.02f);
    // 400 bounds the wait, so an offer that stays open fails here instead of hanging the run.
    ASSERT_TRUE(f.game().stepUntil([&] { return !f.race().offer()->isOpen(); }, 400));
    EXPECT_NEAR(Time::time() - opened, 4.0f, 0.05f);
    // This has to sit between the two waits. A race that had ended together with its offer would
    // satisfy the next wait on its first look.
    EXPECT_NE(GameController::gameStatus, GameStatus::GAMEOVER) << "the race ends a second after the offer";
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::GAMEOVER; }, 120));
    EXPECT_NEAR(Time::time() - opened, 5.0f, 0.05f);
    EXPECT_EQ(RaceData::tickets(), 2) << "an offer left to run out costs nothing";
}

TEST(ExtraLifeOffer, PausesNeitherTheRaceNorTheTimeAttackClock) {
    ScreensFixture f;
    f.race().start(GameType::TIME_ATTACK);
    f.race().drive(1.0);
    f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    // Read after the crash, so the second driven before it does not count towards the difference.
    // Only what the clock loses while the car lies crashed is compared.
    const float clock = GameController::timeAttackLeftTime;
    f.game().stepSeconds(1.0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_NEAR(GameController::timeAttackLeftTime, clock - 1, 0.05f);
}

// The first crash is continued and the second must go straight to game over. The ticket count and
// the car's status are checked with no step after the press, so spending the ticket and realigning
// the car belong to the click itself.
TEST(ExtraLifeOffer, ContinuingSpendsTheOneTicketAndTheNextCrashHasNoOffer) {
    ScreensFixture f;
    f.race().start(GameType::ENDLESS);
    RaceData::setTickets(1);
    f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    f.press("continueButton");
    EXPECT_EQ(RaceData::tickets(), 0);
    EXPECT_EQ(f.race().car()->carStatus, CarStatus::BLINKING) << "a continue puts the car back at once";
    f.game().stepSeconds(0.5);
    EXPECT_FALSE(f.showing("extraLifeCard")) << "the offer is gone once its closing animation played";
    f.race().drive(2.0);
    f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    // An empty ticket count is not what keeps the offer shut, since the next test shows an offer
    // opening with no tickets at all. What differs here is the continue already used in this race.
    EXPECT_FALSE(f.race().offer()->isOpen());
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::GAMEOVER; }, 90));
}

TEST(ExtraLifeOffer, WithoutATicketContinueDoesNothing) {
    ScreensFixture f;
    f.race().start(GameType::ENDLESS);
    RaceData::setTickets(0);
    f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    EXPECT_FALSE(f.canvas().findAs<Button>("continueButton")->interactable) << "no ticket, no continue";
    // Calls the handler directly, past the disabled button, so the refusal is shown to lie in the
    // handler as well as in the button's state.
    f.race().offer()->buttonContinueClicked();
    EXPECT_TRUE(f.race().offer()->isOpen());
    EXPECT_EQ(f.race().car()->carStatus, CarStatus::CRASHED);
    EXPECT_EQ(RaceData::tickets(), 0);
}

// ---- mended fault: a continue after the race already ended ----

TEST(ExtraLifeOfferFaults, ClockRunningOutBehindTheOfferClosesItAndALateContinueSpendsNothing) {
    ScreensFixture f;
    f.race().start(GameType::TIME_ATTACK);
    RaceData::setTickets(3);
    f.race().drive(1.0);
    f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    ASSERT_TRUE(f.race().offer()->isOpen());
    // Empties the clock by hand while the offer is open. The single step that follows must both
    // end the race and close the offer.
    GameController::timeAttackLeftTime = 0;
    f.game().step();
    ASSERT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
    EXPECT_FALSE(f.race().offer()->isOpen()) << "the results came up with the continue offer still open";
    EXPECT_TRUE(f.race().results()->isOpen);
    // Whatever the offer's buttons are asked afterwards, the finished race stays finished and paid for.
    f.race().offer()->buttonContinueClicked();
    f.race().offer()->buttonCancelClicked();
    // Five seconds outlast the offer's four and the one second to a declined offer's game over, so
    // a timer still pending from either would have shown up in the checks below.
    f.game().stepSeconds(5.0);
    EXPECT_EQ(RaceData::tickets(), 3) << "a ticket was spent on a race that was already over";
    EXPECT_EQ(GameController::ticketContinueCount, 0);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
    EXPECT_EQ(f.race().results()->timesShown, 1);
}

// Each row crashes the car to open a real offer and then puts the race into a state in which a
// continue must be refused. The fixture is built anew per row, so no row inherits the status or
// counters of the one before.
TEST(ExtraLifeOfferFaults, ContinueActsOnlyOnACrashedCarInARunningRace) {
    struct Case {
        const char* name;
        GameStatus status;
        CarStatus car;
    };
    const Case cases[] = {
        {"race paused", GameStatus::PAUSED, CarStatus::CRASHED},
        {"car already back on the road", GameStatus::INGAME, CarStatus::BLINKING},
        {"race restarting", GameStatus::STARTING, CarStatus::NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreensFixture f;
        f.race().start(GameType::ENDLESS);
        RaceData::setTickets(2);
        f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
        // Status and car are overwritten after the crash, not before it, so that the handler meets
        // the odd combination while its offer is still open.
        GameController::gameStatus = c.status;
        f.race().car()->carStatus = c.car;
        f.race().offer()->buttonContinueClicked();
        EXPECT_EQ(RaceData::tickets(), 2);
        EXPECT_EQ(GameController::ticketContinueCount, 0);
        // A continue refused for the state of the race still closes the offer. One refused for
        // want of a ticket leaves it open, as the test without tickets shows.
        EXPECT_FALSE(f.race().offer()->isOpen());
    }
}

}  // namespace
}  // namespace ks::testing
