// The results' Ranks button opens the best scores of this machine over the race, for a signed-in player;
// a player who signs in first sees them once the sign-in succeeds.
#include <gtest/gtest.h>

#include "menus/game_service_screen.h"
#include "services/application_controller.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

TEST(RaceLeaderboards, TheRanksButtonOpensTheHighScoresOverTheResults) {
    for (bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        ScreensFixture f;
        RaceFixture& race = f.race();
        ApplicationController::isLoggedIn = signedIn;
        race.start(GameType::ENDLESS);
        GameController::prepareFinalValues();
        race.gc()->displayGameOver();
        f.game().stepSeconds(1.5);
        ASSERT_TRUE(race.results()->isOpen);
        f.press("highScoresButton");
        f.game().step();
        EXPECT_EQ(f.showing("highScoresScreen"), signedIn);
        if (!signedIn) {
            ApplicationController::isLoggedIn = true;
            ApplicationController::authenticationSucceeded.raise();
            f.game().step();
            EXPECT_TRUE(f.showing("highScoresScreen")) << "the scores open once the sign-in succeeded";
        }
        ApplicationController::isLoggedIn = false;
    }
}

}  // namespace
}  // namespace ks::testing
