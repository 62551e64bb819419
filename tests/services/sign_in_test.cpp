// Sign-in through the game service: at start-up, a fresh sign-in, and signing out.
#include <gtest/gtest.h>

#include "data/achievements.h"
#include "services_fixture.h"

namespace ks::services_testing {
namespace {

// Each test sets the fake service's state before createServices(), because start-up itself asks
// whether the player is signed in and, if not, tries once to sign in.
class SignInTest : public ServicesTest {
  protected:
    struct Heard {
        int authenticated = 0, profile = 0, image = 0;
    };
    // Counting begins at the call. A test that listens before createServices() counts start-up's
    // notifications too, while one that listens afterwards counts only what its own action causes.
    void listen() {
        tokens_.push_back(
            ApplicationController::authenticationSucceeded.subscribe([this] { ++heard_.authenticated; }));
        tokens_.push_back(ApplicationController::profileChanged.subscribe([this] { ++heard_.profile; }));
        tokens_.push_back(ApplicationController::profileImageChanged.subscribe([this] { ++heard_.image; }));
    }
    Heard heard_;
    std::vector<Subscription> tokens_;
};

TEST_F(SignInTest, APlayerAlreadySignedInAtStartGetsTheWholeSignedInState) {
    gameService_->signedIn = true;
    listen();
    createServices();
    EXPECT_TRUE(ApplicationController::isLoggedIn);
    EXPECT_EQ(profile().username(), "Ayla Stone");
    EXPECT_EQ(ApplicationController::playerImageTexture, "file:///pictures/ayla.png");
    EXPECT_EQ(heard_.authenticated, 1);
    EXPECT_EQ(heard_.profile, 1);
    EXPECT_EQ(heard_.image, 1);
    EXPECT_EQ(gameService_->signInRequests, 0) << "no second sign-in for a signed-in player";
}

TEST_F(SignInTest, StartUpSignsInAPlayerWhoIsNotAndARefusalChangesNothing) {
    struct Case {
        bool accept;
        bool loggedIn;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        ApplicationController::resetClassState();
        gameService_->signedIn = false;
        gameService_->acceptSignIn = c.accept;
        gameService_->signInRequests = 0;
        // A known name makes a refusal visible: the accepted pass turns it into "Ayla Stone", and
        // the refused pass must leave "Player12345" as it is.
        profile().setUsername("Player12345");
        // The counters and tokens of the previous pass go before listen() adds three new
        // subscriptions, so the refused pass can expect a profile count of 0 after the accepted
        // one reached 1.
        heard_ = {};
        tokens_.clear();
        listen();
        ApplicationController& app = createServices();
        EXPECT_EQ(gameService_->signInRequests, 1);
        EXPECT_EQ(ApplicationController::isLoggedIn, c.loggedIn);
        EXPECT_EQ(profile().username(), c.accept ? "Ayla Stone" : "Player12345");
        EXPECT_EQ(heard_.profile, c.accept ? 1 : 0);
        // The controller is destroyed and a frame is run before the next pass resets the class
        // state and builds its own.
        GameObject::destroy(app.gameObject());
        game_->step();
    }
}

TEST_F(SignInTest, PGSSigninAsksTheServiceWithoutTakingTheAnswerItself) {
    gameService_->acceptSignIn = false;  // start-up's own login is refused
    ApplicationController& app = createServices();
    // Acceptance is switched on only after start-up's refused login, so signedIn can become true
    // only through PGSSignin().
    gameService_->acceptSignIn = true;
    listen();
    app.PGSSignin();
    EXPECT_TRUE(gameService_->signedIn);
    EXPECT_FALSE(ApplicationController::isLoggedIn) << "the service's own notification brings the sign-in";
    EXPECT_EQ(heard_.profile, 0);
}

TEST_F(SignInTest, SigningOutClearsTheStateAndRemembersTheRefusal) {
    gameService_->signedIn = true;
    ApplicationController& app = createServices();
    // Listening starts after start-up's sign-in, so the single profile change expected below comes
    // from userSignedOut() alone.
    listen();
    ASSERT_TRUE(ApplicationController::isLoggedIn);
    app.userSignedOut();
    EXPECT_FALSE(ApplicationController::isLoggedIn);
    EXPECT_TRUE(profile().rejectedSignIn());
    EXPECT_EQ(heard_.profile, 1);
}

TEST_F(SignInTest, TheCommandLinesSignOutReachesTheServiceAndTheEntryPoint) {
    gameService_->signedIn = true;
    LaunchNotifications n;
    n.signedOut = true;
    // The notification has to be in place before the services and the main menu start, since
    // nothing later in the test asks for a sign-out.
    setLaunchNotifications(n);
    SceneManager::registerScene("mainmenu", [] {});
    createServices();
    ASSERT_TRUE(game_->loadScene("mainmenu"));
    game_->step();
    EXPECT_FALSE(gameService_->signedIn);
    EXPECT_FALSE(ApplicationController::isLoggedIn);
    EXPECT_TRUE(profile().rejectedSignIn());
}

TEST_F(SignInTest, AchievementsEarnedWhileSignedOutReachTheServiceAfterSignIn) {
    // The pending list is class-wide. An entry left in it would be reported too and break the
    // count of 1 below.
    Achievements::pendingAchievements.clear();
    gameService_->acceptSignIn = false;
    createServices();
    Achievements::prepareAchievementForUnlock("first_race");
    Achievements::unlockPendingAchievements();
    EXPECT_TRUE(gameService_->achievementReports.empty()) << "nothing is reported while signed out";

    gameService_->acceptSignIn = true;
    ApplicationController::login();
    // The first unlock call must have left "first_race" pending, because it is not prepared again
    // before this one.
    Achievements::unlockPendingAchievements();
    ASSERT_EQ(gameService_->achievementReports.size(), 1u);
    EXPECT_EQ(gameService_->achievementReports[0].first, "first_race");
    EXPECT_EQ(gameService_->achievementReports[0].second, 100.0);
}

}  // namespace
}  // namespace ks::services_testing
