/*
 * Checks the player's profile: starting values, what is stored and under which key, which changes
 * fire events, and what a reset keeps. DataController sits between the game and a key-value store
 * and holds some values in memory, so many tests write, restart and read again to prove that a
 * value reached the store. Others write straight to the store to imitate old or damaged data.
 * Coins, settings and modes announce changes through static events, and wins and car purchases
 * feed the achievement queue. A profile reference is fetched anew after each restart.
 */
#include "data/data_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

#include "data/constants.h"
#include "data/profile_fixture.h"
#include "data/utilities.h"
#include "platform/engine/log.h"

namespace ks::data_testing {
namespace {

using namespace std::chrono;

// Every value is read from an empty store, so these are the defaults that other tests, such as the
// reset test, expect to find again.
TEST_F(ProfileTest, FreshProfileReadsTheStarterValues) {
    DataController& p = profile();
    EXPECT_EQ(p.coins(), 5000) << "a new player starts with 5000 coins";
    EXPECT_EQ(p.tickets(), 0);
    const std::string name = p.username();
    EXPECT_EQ(name.rfind("Player", 0), 0u) << name;
    // An assert, because the substr and stoi below need exactly this shape; stoi throws when it
    // finds no digits.
    ASSERT_EQ(name.size(), 11u) << "\"Player\" and five digits: " << name;
    const int number = std::stoi(name.substr(6));
    // The number starts at 10000, so it has five digits without padding.
    EXPECT_TRUE(number >= 10000 && number <= 99999) << name;
    EXPECT_EQ(p.qualityLevel(), 1) << "quality comes from the machine";
    EXPECT_EQ(p.sfxVolume(), 1.0f);
    EXPECT_EQ(p.musicVolume(), 1.0f);
    EXPECT_EQ(p.sensitivity(), 6.0f);
    EXPECT_EQ(p.cameraMode(), CameraMode::TOP);
    EXPECT_EQ(p.accelerationMode(), AccelerationMode::MANUEL);
    EXPECT_EQ(p.controlMode(), ControlMode::JOYSTICK) << "a desktop with a keyboard steers with the stick";
    EXPECT_EQ(p.freeModeDensity(), 0.5f);
    EXPECT_EQ(p.freeModeSpeed(), 0.5f);
    EXPECT_EQ(p.lastSelectedCarModel(), "golf_r4");
    EXPECT_EQ(p.lastSelectedLevel(), "");
    EXPECT_EQ(p.getPlateForCar("viper_gts"), "TARNWICK");
    EXPECT_TRUE(p.shouldDisplayTutorialForControls());
    EXPECT_TRUE(p.shouldDisplayTutorialForHighSpeed());
    EXPECT_TRUE(p.shouldDisplayTutorialForSlowMotion());
    EXPECT_TRUE(p.shouldDisplayTutorialForNitro());
    EXPECT_FALSE(p.offerFacebookCompleted());
    EXPECT_EQ(p.user_id(), 0);
    EXPECT_EQ(p.pass(), "");
    EXPECT_FALSE(p.tokenSent());
    EXPECT_EQ(p.highscoreForOneWay(), 0);
    // 0 stands for no time yet, not for a perfect run.
    EXPECT_EQ(p.getHighScoreForDistance(5), 0.0f);
    EXPECT_TRUE(p.isCarPurchased("golf_r4")) << "the starter car is always owned";
    EXPECT_FALSE(p.isCarPurchased("viper_gts"));
    // Two levels are open from the start, with nothing stored for them; desert has to be unlocked.
    EXPECT_TRUE(p.isLevelUnlocked("village"));
    EXPECT_TRUE(p.isLevelUnlocked("winter"));
    EXPECT_FALSE(p.isLevelUnlocked("desert"));
    EXPECT_EQ(p.nextBonusDate(), std::nullopt) << "a new player has no bonus date: the first day waits";
    const int64_t now = Utilities::currentUtcTimestamp();
    // The first read fixes the install time to the current clock, so a few seconds of tolerance
    // cover a slow run.
    EXPECT_NEAR(static_cast<double>(p.installTimeStamp()), static_cast<double>(now), 5.0);
}

TEST_F(ProfileTest, ANameTheStoreCannotReadBackIsReplacedByANewOne) {
    store().setInt("name", 7);  // a value of the wrong kind reads as the default, like a damaged one
    // Reading the name has a side effect: when no usable text is stored, a new name is made and
    // written back, so later reads agree.
    const std::string name = profile().username();
    EXPECT_EQ(name.rfind("Player", 0), 0u) << name;
    EXPECT_EQ(store().getString("name", ""), name);
    // A name that is missing and a name that is empty are different cases: only the first gets
    // replaced.
    profile().setUsername("");
    EXPECT_EQ(profile().username(), "") << "an empty name that was set stays";
}

// Writes one value of nearly every kind, restarts, and reads them back through the new profile. A
// value that lived only in memory would show its default here.
TEST_F(ProfileTest, ValuesSurviveARestart) {
    DataController& p = profile();
    // Read first, so that the generated name and the install time are stored before the restart
    // and there is something to compare.
    const std::string name = p.username();
    const int64_t installed = p.installTimeStamp();
    p.addCoins(250, CoinTransactionType::SINGLEPLAYER);
    p.setTickets(7);
    p.setSfxVolume(0.25f);
    p.setMusicVolume(0.5f);
    p.setSensitivity(3.5f);
    p.setQualityLevel(2);
    p.setControlMode(ControlMode::BUTTONS);
    p.setCameraMode(CameraMode::HOOD);
    p.setAccelerationMode(AccelerationMode::AUTO);
    p.setLaunchCount(4);
    // The setter takes an int and the getter gives a bool; 1 reads back as true.
    p.setTokenSent(1);
    p.setPushToken("token-abc");
    p.setPushID3(33);
    p.setUser_id(4711);
    p.setPass("server-issued");
    p.setWins(1);
    p.setShouldDisplayTutorialForNitro(false);
    p.setHighscoreForTwoWay(12345);
    // The first time for a distance counts as a best, so it is stored.
    p.setHighScoreForDistance(3, 95.5f);
    p.setLastSelectedLevel("city");
    p.setLastSelectedGameMode("TIME_ATTACK");
    p.setFeatureUsageShareCar(1'700'000'000);
    p.setCarPurchased("viper_gts", true);
    // Raised twice, so the level read after the restart must be 2. There is no setter for a level,
    // only a step up by one.
    p.increaseNitroUpgradeLevel("viper_gts");
    p.increaseNitroUpgradeLevel("viper_gts");
    // No catalogue is loaded in this test, and the index still reads back as written; with a
    // catalogue it would be checked against the car's list.
    p.setLastSelectedTiresForCar("viper_gts", 2);
    p.setPlateForCar("viper_gts", "FAST 1");
    p.unlockLevel("desert");
    p.setOfferAppCompleted("a:b");

    restart();
    // A new reference, because the restart replaces the profile that p was bound to.
    DataController& q = profile();
    EXPECT_EQ(q.username(), name);
    EXPECT_EQ(q.installTimeStamp(), installed) << "the install time is fixed by its first read";
    // 5000 starting coins + 250.
    EXPECT_EQ(q.coins(), 5250);
    EXPECT_EQ(q.tickets(), 7);
    EXPECT_EQ(q.sfxVolume(), 0.25f);
    EXPECT_EQ(q.musicVolume(), 0.5f);
    EXPECT_EQ(q.sensitivity(), 3.5f);
    EXPECT_EQ(q.qualityLevel(), 2);
    EXPECT_EQ(q.controlMode(), ControlMode::BUTTONS);
    EXPECT_EQ(q.cameraMode(), CameraMode::HOOD);
    EXPECT_EQ(q.accelerationMode(), AccelerationMode::AUTO);
    EXPECT_EQ(q.launchCount(), 4);
    EXPECT_TRUE(q.tokenSent());
    EXPECT_EQ(q.pushToken(), "token-abc");
    EXPECT_EQ(q.pushID3(), 33);
    EXPECT_EQ(q.user_id(), 4711);
    EXPECT_EQ(q.pass(), "server-issued");
    EXPECT_EQ(q.wins(), 1);
    EXPECT_FALSE(q.shouldDisplayTutorialForNitro());
    EXPECT_EQ(q.highscoreForTwoWay(), 12345);
    EXPECT_EQ(q.getHighScoreForDistance(3), 95.5f);
    EXPECT_EQ(q.lastSelectedLevel(), "city");
    EXPECT_EQ(q.lastSelectedGameMode(), "TIME_ATTACK");
    EXPECT_EQ(q.featureUsageShareCar(), 1'700'000'000);
    EXPECT_TRUE(q.isCarPurchased("viper_gts"));
    EXPECT_EQ(q.getNitroUpgradeLevelForCar("viper_gts"), 2);
    EXPECT_EQ(q.getLastSelectedTiresForCar("viper_gts"), 2);
    EXPECT_EQ(q.getPlateForCar("viper_gts"), "FAST 1");
    EXPECT_TRUE(q.isLevelUnlocked("desert"));
    EXPECT_EQ(q.offerAppCompleted(), "a:b");
}

TEST_F(ProfileTest, CoinChangesAreStoredBeforeTheirEventFires) {
    // Declared before the subscription because the handler writes to it by reference, and locals
    // are destroyed in reverse order.
    std::vector<int> storedAtEvent;
    // The handler looks in the store, not at the profile, so it sees what was written at the
    // moment the event fired. If the event came first, it would record the balance from before the
    // change.
    Subscription sub =
        DataController::coinsChanged.subscribe([&] { storedAtEvent.push_back(store().getInt("coins", -1)); });
    // Both coin methods return the new balance.
    EXPECT_EQ(profile().addCoins(0, CoinTransactionType::PUSH), 5000);
    EXPECT_EQ(profile().addCoins(120, CoinTransactionType::SINGLEPLAYER), 5120);
    // Spending code checks the balance first; the profile itself does not refuse.
    EXPECT_EQ(profile().removeCoins(6000, CoinTransactionType::CARPURCHASE), -880);
    // One entry per call, in order: 5000 + 0, then 5000 + 120, then 5120 - 6000 = -880. The
    // balance may go below zero here, so callers must check it first.
    EXPECT_EQ(storedAtEvent, (std::vector<int>{5000, 5120, -880}))
        << "adding 0 coins still stores and announces";
    EXPECT_EQ(profile().coins(), -880);
}

// Writing 3 twice fires twice: listeners cannot take the event as proof that the count changed.
TEST_F(ProfileTest, TicketWritesAlwaysAnnounceThemselves) {
    int fired = 0;
    Subscription sub = DataController::ticketsChanged.subscribe([&] { ++fired; });
    profile().setTickets(3);
    profile().setTickets(3);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(store().getInt("ticketCount", -1), 3);
}

// Volumes, sensitivity and quality announce only real changes (with the new value); the three modes announce
// every write, equal or not.
TEST_F(ProfileTest, SettingEventsFollowTheirRules) {
    struct Case {
        const char* name;
        // Called before the writes so that the profile has loaded its current value and has
        // something to compare with.
        std::function<void()> read;
        std::function<void()> writeSame;
        std::function<void()> writeOther;
        // A function and not a number, because the counters change after the table is built.
        std::function<int()> fired;
        int firesOnSameValue;
        // Empty for the three modes, whose events carry no argument; the loop tests for that
        // before calling it.
        std::function<float()> lastValue;  // the event argument, where the event has one
        float otherValue;
    };
    // One profile serves all the cases, so each case must touch only its own setting and its own
    // counter.
    DataController& p = profile();
    int sfx = 0, music = 0, sens = 0, quality = 0, control = 0, accel = 0, camera = 0;
    float sfxV = 0, musicV = 0, sensV = 0;
    int qualityV = 0;
    Subscriptions subs;
    subs += DataController::sfxVolumeChanged.subscribe([&](float v) {
        ++sfx;
        sfxV = v;
    });
    subs += DataController::musicVolumeChanged.subscribe([&](float v) {
        ++music;
        musicV = v;
    });
    subs += DataController::sensitivityChanged.subscribe([&](float v) {
        ++sens;
        sensV = v;
    });
    subs += DataController::qualityChanged.subscribe([&](int v) {
        ++quality;
        qualityV = v;
    });
    subs += DataController::controlChanged.subscribe([&] { ++control; });
    subs += DataController::accelerationChanged.subscribe([&] { ++accel; });
    subs += DataController::cameraChanged.subscribe([&] { ++camera; });

    // The writeSame values are the defaults of a fresh profile: 1 for both volumes, 6, 1,
    // JOYSTICK, MANUEL and TOP. If a default changes, its row must change too, or the write counts
    // as a real change.
    const Case cases[] = {
        {"sfx", [&] { p.sfxVolume(); }, [&] { p.setSfxVolume(1); }, [&] { p.setSfxVolume(0.4f); },
         [&] { return sfx; }, 0, [&] { return sfxV; }, 0.4f},
        {"music", [&] { p.musicVolume(); }, [&] { p.setMusicVolume(1); }, [&] { p.setMusicVolume(0.3f); },
         [&] { return music; }, 0, [&] { return musicV; }, 0.3f},
        {"sensitivity", [&] { p.sensitivity(); }, [&] { p.setSensitivity(6); }, [&] { p.setSensitivity(8); },
         [&] { return sens; }, 0, [&] { return sensV; }, 8.0f},
        {"quality", [&] { p.qualityLevel(); }, [&] { p.setQualityLevel(1); }, [&] { p.setQualityLevel(0); },
         [&] { return quality; }, 0, [&] { return static_cast<float>(qualityV); }, 0.0f},
        {"control", [&] { p.controlMode(); }, [&] { p.setControlMode(ControlMode::JOYSTICK); },
         [&] { p.setControlMode(ControlMode::GYRO); }, [&] { return control; }, 1, nullptr, 0},
        {"acceleration", [&] { p.accelerationMode(); },
         [&] { p.setAccelerationMode(AccelerationMode::MANUEL); },
         [&] { p.setAccelerationMode(AccelerationMode::AUTO); }, [&] { return accel; }, 1, nullptr, 0},
        {"camera", [&] { p.cameraMode(); }, [&] { p.setCameraMode(CameraMode::TOP); },
         [&] { p.setCameraMode(CameraMode::BACK); }, [&] { return camera; }, 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        c.read();
        c.writeSame();
        // 0 for the settings that compare first, 1 for the modes that announce every write.
        EXPECT_EQ(c.fired(), c.firesOnSameValue) << c.name << ": writing the value it already has";
        c.writeOther();
        // Counters are not cleared between the two writes, so a mode stands at 2 here and a volume
        // at 1.
        EXPECT_EQ(c.fired(), c.firesOnSameValue + 1) << c.name << ": writing a new value";
        if (c.lastValue) {
            EXPECT_EQ(c.lastValue(), c.otherValue) << c.name << ": the event carries the new value";
        }
    }
}

// Both tutorials live under one stored key, so finishing either one finishes both. The test tries
// it in both directions and then inside one session.
TEST_F(ProfileTest, ControlsAndHighSpeedTutorialsShareOneFlag) {
    profile().setShouldDisplayTutorialForControls(false);
    restart();
    EXPECT_FALSE(profile().shouldDisplayTutorialForHighSpeed())
        << "finishing the controls tutorial also skips high speed";

    // Puts the shared flag back to "show", this time through the other setter, so the second half
    // does not pass on what the first half left behind.
    profile().setShouldDisplayTutorialForHighSpeed(true);
    restart();
    profile().setShouldDisplayTutorialForHighSpeed(false);
    restart();
    EXPECT_FALSE(profile().shouldDisplayTutorialForControls());

    // Within one session too: both were read, then one is finished.
    profile().setShouldDisplayTutorialForControls(true);
    restart();
    // Both getters are called on purpose: each must have loaded its value before one is changed,
    // or a stale copy could not show up. The assert stops the test if the starting point is wrong.
    ASSERT_TRUE(profile().shouldDisplayTutorialForControls() &&
                profile().shouldDisplayTutorialForHighSpeed());
    profile().setShouldDisplayTutorialForControls(false);
    EXPECT_FALSE(profile().shouldDisplayTutorialForHighSpeed())
        << "the high-speed tutorial read a stale copy";
}

// Points and distance keep the higher value and silently ignore a lower one; multiplayer times
// keep the lower one and report whether it was a new best.
TEST_F(ProfileTest, HighScoresKeepTheBest) {
    DataController& p = profile();
    p.setHighscoreForOneWay(900);
    p.setHighscoreForOneWay(400);
    EXPECT_EQ(p.highscoreForOneWay(), 900);
    p.setHighscoreForMaxDistance(12.5f);
    p.setHighscoreForMaxDistance(3.0f);
    EXPECT_EQ(p.highscoreForMaxDistance(), 12.5f);

    // Multiplayer times: lower is better, 0 means none yet.
    EXPECT_TRUE(p.setHighScoreForDistance(5, 80));
    EXPECT_FALSE(p.setHighScoreForDistance(5, 90));
    EXPECT_EQ(p.getHighScoreForDistance(5), 80.0f);
    EXPECT_TRUE(p.setHighScoreForDistance(5, 70));
    EXPECT_EQ(p.getHighScoreForDistance(5), 70.0f);
    // The distance is part of the key, which is how the times stay apart.
    EXPECT_EQ(store().getFloat("highScoreMultiplayer5", 0), 70.0f);
    EXPECT_EQ(p.getHighScoreForDistance(10), 0.0f) << "each distance keeps its own time";
}

// Scores are kept per pair of level and mode. The return value is true only when the score beats
// the stored one, so a first score counts and a tie does not.
TEST_F(ProfileTest, EachLevelKeepsItsOwnBestOfEachMode) {
    DataController& p = profile();
    EXPECT_TRUE(p.setLevelHighscore("city", "oneway", 900));
    EXPECT_FALSE(p.setLevelHighscore("city", "oneway", 900)) << "a tie is not a new best";
    EXPECT_FALSE(p.setLevelHighscore("city", "oneway", 400));
    EXPECT_TRUE(p.setLevelHighscore("city", "twoway", 300));
    EXPECT_TRUE(p.setLevelHighscore("winter", "oneway", 50));
    EXPECT_FALSE(p.setLevelHighscore("", "oneway", 50)) << "a race with no level keeps no level best";
    restart();
    DataController& q = profile();
    EXPECT_EQ(q.levelHighscore("city", "oneway"), 900);
    EXPECT_EQ(q.levelHighscore("city", "twoway"), 300);
    // A pair that was never written reads as 0.
    EXPECT_EQ(q.levelHighscore("city", "timeattack"), 0);
    EXPECT_EQ(q.levelHighscore("winter", "oneway"), 50);
    EXPECT_EQ(q.levelHighscore("desert", "oneway"), 0);

    struct Case {
        GameType type;
        LaneType lanes;
        const char* mode;
    };
    // In endless play the lane type picks the mode: four lanes are "oneway" and two are "twoway".
    // Free ride and multiplayer give an empty mode, as they have no level best.
    const Case cases[] = {{GameType::ENDLESS, LaneType::FOURLANES, "oneway"},
                          {GameType::ENDLESS, LaneType::TWOLANES, "twoway"},
                          {GameType::TIME_ATTACK, LaneType::FOURLANES, "timeattack"},
                          {GameType::FREE_RIDE, LaneType::FOURLANES, ""},
                          {GameType::MULTIPLAYER, LaneType::TWOLANES, ""}};
    for (const Case& c : cases) EXPECT_EQ(DataController::highscoreMode(c.type, c.lanes), c.mode);
}

TEST_F(ProfileTest, OldSingleBestsGoToTheLastChosenLevelOnce) {
    // A profile from before the level bests: only the all-levels keys are stored.
    store().setInt("highscoreForOneWay", 1200);
    // Lower than the level best of 900 set below, so the move must take the higher of the two and
    // not simply overwrite.
    store().setInt("highscoreForTimeAttack", 700);
    // The level that will be credited with the old bests.
    store().setString("lastSelectedLevel", "village");
    store().setInt("highscore_village_timeattack", 900);  // a level best already higher stays
    // A new profile has to start on top of these values, as it would after an update of the game.
    restart();
    DataController& p = profile();
    EXPECT_EQ(p.levelHighscore("village", "oneway"), 1200);
    // No old two-way best was stored, so nothing is moved for that mode.
    EXPECT_EQ(p.levelHighscore("village", "twoway"), 0);
    EXPECT_EQ(p.levelHighscore("village", "timeattack"), 900);
    EXPECT_EQ(p.levelHighscore("desert", "oneway"), 0);
    EXPECT_EQ(p.highscoreForOneWay(), 1200) << "the all-levels best is kept as it was";

    // Later bests on other levels are never credited to the old level again.
    p.setLastSelectedLevel("city");
    // This raises only the best across all levels. It must not look like an old best that still
    // has to be moved.
    p.setHighscoreForOneWay(5000);
    restart();
    EXPECT_EQ(profile().levelHighscore("village", "oneway"), 1200);
    // If the move ran again, city would now receive 5000, since it is the last chosen level.
    EXPECT_EQ(profile().levelHighscore("city", "oneway"), 0);
}

TEST_F(ProfileTest, OldBestsOfAPlayerWhoNeverChoseALevelGoToTheDefaultLevel) {
    // No last chosen level is stored, so the old best has no level of its own and falls to the
    // default one.
    store().setInt("highscoreForTwoWay", 640);
    restart();
    // A new all-levels write first moves the old best, so the new one is not credited with it.
    profile().setHighscoreForTwoWay(800);
    // 640 and not 800: the old value was moved before the write replaced it. Had the move waited
    // until this read, it would have found 800.
    EXPECT_EQ(profile().levelHighscore(Constants::defaultLevel, "twoway"), 640);
}

// The free period is stored as an end time in seconds, and the hours left are worked out from the
// clock at each read.
TEST_F(ProfileTest, FreeCarPeriodCountsWholeHoursUpAndEnds) {
    DataController& p = profile();
    const int64_t now = Utilities::currentUtcTimestamp();
    p.setCarFreeUntil("viper_gts", now + 90 * 60);
    // Rounded up: (5400 + 3599) / 3600 = 2 in whole numbers. Without rounding up, a car with a few
    // minutes left would show 0 hours.
    EXPECT_EQ(p.hoursLeftForFreeCar("viper_gts"), 2) << "90 minutes left shows as 2 hours";
    EXPECT_TRUE(p.isCarPurchased("viper_gts")) << "a lent car can be driven";

    p.setCarFreeUntil("viper_gts", now - 10);
    // This read also removes the key, which is why the check of the store comes after it.
    EXPECT_EQ(p.hoursLeftForFreeCar("viper_gts"), 0);
    EXPECT_FALSE(store().hasKey("carFree_viper_gts")) << "an ended free period is forgotten";
    EXPECT_FALSE(p.isCarPurchased("viper_gts"));

    // Times past the 32-bit range (after 2038) keep every bit through a restart.
    const int64_t far = now + (int64_t{1} << 33);
    // The end time is 2^33 seconds ahead, about 272 years. Cut to 32 bits it would lose that part
    // and the period would seem to end now.
    p.setCarFreeUntil("actros", far);
    restart();
    // The clock is read again and the same rounding repeated, since a second may have passed since
    // the start of the test.
    EXPECT_EQ(profile().hoursLeftForFreeCar("actros"),
              (far - Utilities::currentUtcTimestamp() + 3599) / 3600);
    // A period stored as a 32-bit int by an older build still reads.
    store().setInt("carFree_viper_gts", static_cast<int>(Utilities::currentUtcTimestamp() + 3600));
    // (3600 + 3599) / 3600 = 1, so a full hour does not show as 2.
    EXPECT_EQ(profile().hoursLeftForFreeCar("viper_gts"), 1);
}

TEST_F(ProfileTest, PlateMarkerYieldsTheDefaultButAnEmptyPlateStaysEmpty) {
    DataController& p = profile();
    // Reading a plate that was never set returns the default and also stores it, as the next line
    // shows.
    EXPECT_EQ(p.getPlateForCar("golf_r4"), "TARNWICK");
    EXPECT_EQ(store().getString("carPlate_golf_r4", ""), "TARNWICK");
    // An empty plate is a choice of the player and must not fall back to the default.
    p.setPlateForCar("golf_r4", "");
    EXPECT_EQ(p.getPlateForCar("golf_r4"), "");
    // This text is a marker for "no plate chosen", so it cannot be used as a real plate.
    p.setPlateForCar("golf_r4", "_EMPTY_");
    EXPECT_EQ(p.getPlateForCar("golf_r4"), "TARNWICK");
}

// Ownership is looked up by car model, kind of item and index. Index 0 is the standard item and
// counts as owned without being stored.
TEST_F(ProfileTest, StandardItemsAreOwnedAndBoughtItemsAreKeptPerKind) {
    useCatalogue();
    DataController& p = profile();
    CarData& viper = car("viper_gts");
    EXPECT_TRUE(p.isGarageItemPurchased("viper_gts", viper.availableColors[0]));
    EXPECT_TRUE(p.isGarageItemPurchased("viper_gts", viper.availableDecals[0]));
    EXPECT_TRUE(p.isGarageItemPurchased("viper_gts", viper.availableTires[0]));
    EXPECT_FALSE(p.isGarageItemPurchased("viper_gts", viper.availableTires[2]));

    p.setGarageItemPurchased("viper_gts", viper.availableTires[2]);
    restart();
    EXPECT_TRUE(profile().isGarageItemPurchased("viper_gts", viper.availableTires[2]));
    // Colour 2 has the same index as the rim that was bought, so a list shared by all kinds would
    // wrongly report it as owned.
    EXPECT_FALSE(profile().isGarageItemPurchased("viper_gts", viper.availableColors[2]))
        << "kinds are kept apart";
    EXPECT_FALSE(profile().isGarageItemPurchased("golf_r4", car("golf_r4").availableTires[2]))
        << "cars are kept apart";
    // The key is made of the model and the kind, and the value is a list of indices.
    EXPECT_EQ(store().getIntList("carItems_viper_gts_tire"), (std::vector<int>{2}))
        << "index 0 is never stored";
}

// The check happens when the index is read, so a saved profile still works after a car's list has
// become shorter.
TEST_F(ProfileTest, StoredItemIndexOutsideTheCarsListReadsAsTheStandardItem) {
    useCatalogue();  // golf_r4 has 4 items of each kind
    struct Case {
        int stored;
        int expected;
    };
    // With 4 items the valid range is 0 to 3. 3 is the last good index and 4 the first bad one;
    // negative values fall back to 0 as well.
    const Case cases[] = {{0, 0}, {3, 3}, {4, 0}, {99, 0}, {-1, 0}, {std::numeric_limits<int>::min(), 0}};
    for (const Case& c : cases) {
        // Written straight to the store, past the profile's setters. The getters see it without a
        // restart, so these indices are not served from an older copy.
        store().setInt("carLastSelectedColor_golf_r4", c.stored);
        store().setInt("carLastSelectedDecal_golf_r4", c.stored);
        store().setInt("carLastSelectedTires_golf_r4", c.stored);
        EXPECT_EQ(profile().getLastSelectedColorForCar("golf_r4"), c.expected) << "stored " << c.stored;
        EXPECT_EQ(profile().getLastSelectedDecalForCar("golf_r4"), c.expected) << "stored " << c.stored;
        EXPECT_EQ(profile().getLastSelectedTiresForCar("golf_r4"), c.expected) << "stored " << c.stored;
        // The same rule seen through the car, which uses the index to pick an element; an
        // unchecked one would read outside the list.
        EXPECT_EQ(car("golf_r4").lastSelectedTire().index, c.expected) << "stored " << c.stored;
        EXPECT_EQ(car("golf_r4").lastSelectedTire().folder, "rim" + std::to_string(c.expected));
    }
}

// A stored model can disappear when a car is taken out of the catalogue. The reader then gets the
// first car and never a model that cannot be found.
TEST_F(ProfileTest, LastCarNotInTheCatalogueReadsAsTheFirstCar) {
    profile().setLastSelectedCarModel("retired_model");
    EXPECT_EQ(profile().lastSelectedCarModel(), "retired_model")
        << "without a catalogue nothing can be checked";
    useCatalogue();
    EXPECT_EQ(profile().lastSelectedCarModel(), "golf_r4");
    // A model that is in the catalogue passes through unchanged, so the fallback applies only to
    // unknown ones.
    profile().setLastSelectedCarModel("top_b");
    EXPECT_EQ(profile().lastSelectedCarModel(), "top_b");
}

// The names do not match across the layers: handling is raised by the StrafeSpeed method and
// stored under carStrafeSpeed, and braking is raised and stored as BrakingSpeed. Renaming a key
// would lose the levels players have already bought.
TEST_F(ProfileTest, UpgradeLevelsCountUpPerCarAndStat) {
    DataController& p = profile();
    p.increaseMaxSpeedUpgradeLevel("viper_gts");
    p.increaseMaxSpeedUpgradeLevel("viper_gts");
    p.increaseBrakingSpeedUpgradeLevel("viper_gts");
    p.increaseStrafeSpeedUpgradeLevel("golf_r4");
    p.increaseAccelerationUpgradeLevel("viper_gts");
    EXPECT_EQ(p.getMaxSpeedUpgradeLevelForCar("viper_gts"), 2);
    EXPECT_EQ(p.getBrakingUpgradeLevelForCar("viper_gts"), 1);
    // Only golf_r4 had its handling raised, so this one must still be 0.
    EXPECT_EQ(p.getHandlingUpgradeLevelForCar("viper_gts"), 0);
    EXPECT_EQ(p.getHandlingUpgradeLevelForCar("golf_r4"), 1);
    EXPECT_EQ(p.getAccelerationUpgradeLevelForCar("viper_gts"), 1);
    EXPECT_EQ(store().getInt("carMaxSpeed_viper_gts", 0), 2);
    EXPECT_EQ(store().getInt("carBrakingSpeed_viper_gts", 0), 1);
    EXPECT_EQ(store().getInt("carStrafeSpeed_golf_r4", 0), 1);
}

TEST_F(ProfileTest, WinsQueueTheRacerAchievementsTheyReach) {
    struct Case {
        int wins;
        std::vector<std::string> queued;
    };
    const std::string b(Constants::achievementRacerBronze), s(Constants::achievementRacerSilver),
        g(Constants::achievementRacerGold);
    // The limits are 3, 10 and 30 wins, each tested with the value just below it. Reaching a
    // higher one also queues those beneath it, so 30 wins queue all three.
    const Case cases[] = {{2, {}}, {3, {b}}, {9, {b}}, {10, {b, s}}, {29, {b, s}}, {30, {b, s, g}}};
    for (const Case& c : cases) {
        // The queue is static and outlives a case. What is queued depends on the total and not on
        // the step: 9 wins queue bronze again even though the case before already passed 3.
        Achievements::pendingAchievements.clear();
        profile().setWins(c.wins);
        EXPECT_EQ(Achievements::pendingAchievements, c.queued) << c.wins << " wins";
        EXPECT_EQ(profile().wins(), c.wins);
    }
}

// Counts owned cars, including the free ones and the starter car, after each purchase.
TEST_F(ProfileTest, BuyingCarsQueuesTheCarCountAchievementsOnlyWhenSignedIn) {
    useCatalogue();  // golf_r4 (always owned) and the free "cheap" make 2 owned cars
    std::vector<std::string> reported;
    // Records the ids instead of sending them. The hooks are static and hold references to locals
    // of this test, so they must not be called after it ends.
    Achievements::reportProgress = [&](const std::string& id, double) { reported.push_back(id); };
    EXPECT_EQ(profile().getPurchasedCarCount(), 2);

    // The third owned car, bought while signed out.
    profile().setCarPurchased("viper_gts", true);
    EXPECT_TRUE(Achievements::pendingAchievements.empty()) << "signed out: nothing queued";

    bool signedIn = true;
    Achievements::isSignedIn = [&] { return signedIn; };
    profile().setCarPurchased("mid_a", true);  // 4 owned
    EXPECT_EQ(Achievements::pendingAchievements,
              (std::vector<std::string>{std::string(Constants::achievementRichieRichBronze)}));
    profile().setCarPurchased("mid_b", true);  // 5 owned
    // Two entries and not three: bronze is still waiting in the queue and is not added a second
    // time.
    EXPECT_EQ(Achievements::pendingAchievements.size(), 2u);
    EXPECT_EQ(Achievements::pendingAchievements[1], Constants::achievementRichieRichSilver);
    // The first purchase reports bronze, the second reports bronze and silver, which makes 3
    // calls. Reporting alone does not take an entry off the queue.
    EXPECT_EQ(reported.size(), 1u + 2u) << "each purchase reports the whole queue";
    EXPECT_EQ(profile().getPurchasedCarCount(), 5);
}

// The refusal to sign in has to outlast the session, so it is checked both through a new profile
// and in the store.
TEST_F(ProfileTest, RejectedSignInIsKeptByTheProfile) {
    profile().setRejectedSignIn(true);
    restart();
    EXPECT_TRUE(profile().rejectedSignIn());
    EXPECT_TRUE(store().getBool("rejectedSignIn", false));
}

// ---- Bonus date ------------------------------------------------------------------------------------------

TEST_F(ProfileTest, BonusDateReadsIsoAndTheOlderLocalFormsAndRewritesThemAsIso) {
    struct Case {
        const char* stored;
        year_month_day expected;
    };
    // With slashes the month comes first, so 3/4/2027 is March 4, unless that cannot be a month,
    // as in 24/12/2026. With dots the day comes first, so 4.3.2027 is also March 4. A first part
    // of four digits is the year, two-digit years fall in the 2000s, and a time after the date is
    // ignored.
    const Case cases[] = {
        {"2026-12-24", 2026y / 12 / 24},       {"12/24/2026", 2026y / 12 / 24},
        {"24/12/2026", 2026y / 12 / 24},       {"24.12.2026", 2026y / 12 / 24},
        {"2026/12/24", 2026y / 12 / 24},       {"12/24/26", 2026y / 12 / 24},
        {"3/4/2027", 2027y / 3 / 4},           {"4.3.2027", 2027y / 3 / 4},
        {"1/2/2027 00:00:00", 2027y / 1 / 2},  {"2028-02-29", 2028y / 2 / 29},
        {"2026. 12. 24.", 2026y / 12 / 24},    {"24-12-2026", 2026y / 12 / 24},
        {"24.12.2026 23:59", 2026y / 12 / 24},
    };
    for (const Case& c : cases) {
        store().setString("nextBonusDate", c.stored);
        EXPECT_EQ(profile().nextBonusDate(), c.expected) << c.stored;
        // yyyy-MM-dd needs 10 characters and the closing zero, so 16 is enough for these years.
        char iso[16];
        // The chrono types convert only by explicit cast. The zero padding turns 2027, 3, 4 into
        // 2027-03-04.
        std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", static_cast<int>(c.expected.year()),
                      static_cast<unsigned>(c.expected.month()), static_cast<unsigned>(c.expected.day()));
        // The read itself rewrites the stored text, so an old form has to be interpreted only
        // once.
        EXPECT_EQ(store().getString("nextBonusDate", ""), iso)
            << c.stored << " is stored as yyyy-MM-dd from now on";
    }
}

TEST_F(ProfileTest, UnreadableBonusDateIsLoggedAndForgottenLikeAFirstUse) {
    // Among these are a day that does not exist, 13 as both day and month, too few and too many
    // parts, a five-digit year, mixed separators, a leading space and a date before 1970.
    const char* broken[] = {"garbage",   "2026-02-30", "13/13/2026",  "",          "12/24", "2026-12-24-1",
                            "99999/1/1", "2026-12/24", " 2026-12-24", "1969-12-31"};
    for (const char* text : broken) {
        // Capturing must start before the read, because it is the read that logs.
        Log::startCapture();
        store().setString("nextBonusDate", text);
        EXPECT_EQ(profile().nextBonusDate(), std::nullopt) << "\"" << text << "\"";
        EXPECT_TRUE(Log::contains(std::string("wrong time: ") + text)) << "\"" << text << "\"";
        Log::stopCapture();
        // With the key gone the profile looks like one that never had a bonus date, the same state
        // a new player starts in.
        EXPECT_FALSE(store().hasKey("nextBonusDate")) << "\"" << text << "\" is logged once, then forgotten";
    }
}

TEST_F(ProfileTest, BonusDateIsWrittenAsIso) {
    // Month and day have one digit here, so the stored text shows the padding.
    profile().setNextBonusDate(2027y / 1 / 5);
    EXPECT_EQ(store().getString("nextBonusDate", ""), "2027-01-05");
    restart();
    EXPECT_EQ(profile().nextBonusDate(), 2027y / 1 / 5);
}

// ---- Reset -----------------------------------------------------------------------------------------------

TEST_F(ProfileTest, ResetKeepsIdentityCalendarOffersAndSeenTutorials) {
    // Needed for the garage item below, which is taken from the car's list of colours.
    useCatalogue();
    DataController& p = profile();
    // Reading it also stores it, so there is an install time for the reset to keep.
    const int64_t installed = p.installTimeStamp();
    p.setNextBonusDate(2027y / 6 / 1);
    p.setLastClaimedDailyBonusDayNumber(4);
    p.setOfferPlusOneCompleted(true);
    p.setOfferSigninCompleted(true);
    p.setOfferFacebookCompleted(true);
    p.setOfferTwitterCompleted(true);
    p.setOfferRateCompleted(true);
    // Set together with the offers, but this one is expected to be gone after the reset.
    p.setOfferMultiplayerCompleted(true);
    p.setShouldDisplayTutorialForSlowMotion(false);
    p.setShouldDisplayTutorialForNitro(false);
    // Gives the five ids the values 101 to 105, so that a mix-up between them would show.
    for (int n = 1; n <= 5; ++n) p.setPushID(n, 100 + n);
    p.setOfferAppCompleted("app1:app2");
    p.setUser_id(99);
    p.setPass("issued-by-server");
    // ...and what a reset returns to the start.
    p.addCoins(10000, CoinTransactionType::SINGLEPLAYER);
    p.setTickets(9);
    p.setSfxVolume(0.2f);
    p.setMusicVolume(0.1f);
    p.setSensitivity(2);
    p.setQualityLevel(0);
    p.setControlMode(ControlMode::BUTTONS);
    p.setLaunchCount(12);
    p.setPushToken("tok");
    p.setCarPurchased("viper_gts", true);
    p.increaseMaxSpeedUpgradeLevel("viper_gts");
    p.setGarageItemPurchased("viper_gts", car("viper_gts").availableColors[2]);
    p.unlockLevel("desert");
    p.setHighscoreForOneWay(777);
    p.setWins(2);
    p.setRejectedSignIn(true);
    // Written straight to the store, to show that a reset also removes keys other than those it
    // puts back.
    store().setString("settings", "{\"x\":1}");

    p.clearAll();

    // Values held in memory read as their defaults at once, without a restart.
    EXPECT_EQ(p.coins(), 5000);
    // The getters may answer from memory, so emptying the store is not enough: the copies have to
    // be dropped too.
    EXPECT_EQ(p.tickets(), 0);
    EXPECT_EQ(p.sfxVolume(), 1.0f);
    EXPECT_EQ(p.musicVolume(), 1.0f);
    EXPECT_EQ(p.sensitivity(), 6.0f);
    EXPECT_EQ(p.qualityLevel(), 1);
    EXPECT_EQ(p.launchCount(), 0);
    EXPECT_EQ(p.pushToken(), "");

    // From here on the values come from the store, which shows that the kept ones were really
    // written back and not just left in memory.
    restart();
    DataController& q = profile();
    EXPECT_EQ(q.installTimeStamp(), installed);
    EXPECT_EQ(q.nextBonusDate(), 2027y / 6 / 1);
    EXPECT_EQ(q.lastClaimedDailyBonusDayNumber(), 4);
    EXPECT_TRUE(q.offerPlusOneCompleted());
    EXPECT_TRUE(q.offerSigninCompleted());
    EXPECT_TRUE(q.offerFacebookCompleted());
    EXPECT_TRUE(q.offerTwitterCompleted());
    EXPECT_TRUE(q.offerRateCompleted());
    EXPECT_FALSE(q.shouldDisplayTutorialForSlowMotion());
    EXPECT_FALSE(q.shouldDisplayTutorialForNitro());
    // The reset must carry over the state of each tutorial and not mark them all as seen.
    EXPECT_TRUE(q.shouldDisplayTutorialForControls()) << "a tutorial not yet seen stays to be shown";
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(q.pushID(n), 100 + n);
    EXPECT_EQ(q.offerAppCompleted(), "app1:app2");
    EXPECT_EQ(q.user_id(), 99);
    EXPECT_EQ(q.pass(), "issued-by-server");

    EXPECT_FALSE(q.offerMultiplayerCompleted())
        << "the multiplayer introduction is not an offer that was paid";
    EXPECT_EQ(q.coins(), 5000);
    EXPECT_EQ(q.tickets(), 0);
    EXPECT_EQ(q.qualityLevel(), 1);
    EXPECT_EQ(q.controlMode(), ControlMode::JOYSTICK);
    EXPECT_FALSE(q.isCarPurchased("viper_gts"));
    EXPECT_EQ(q.getMaxSpeedUpgradeLevelForCar("viper_gts"), 0);
    EXPECT_FALSE(q.isGarageItemPurchased("viper_gts", car("viper_gts").availableColors[2]));
    EXPECT_FALSE(q.isLevelUnlocked("desert"));
    EXPECT_EQ(q.highscoreForOneWay(), 0);
    EXPECT_EQ(q.wins(), 0);
    EXPECT_FALSE(q.rejectedSignIn());
    EXPECT_FALSE(store().hasKey("settings"));
    // The name is not kept. The check must come before any call to username(), because reading a
    // missing name stores a new one.
    EXPECT_FALSE(store().hasKey("name"));
}

// Kept values held in memory must reach the emptied store even when the copy already holds them, and stale
// copies must not outlive the reset.
TEST_F(ProfileTest, ResetWritesKeptValuesBackWhateverTheCopiesHold) {
    // The danger is a setter that skips the write when the value equals its copy. After the store
    // is emptied, such a setter would leave the kept value out.
    DataController& p = profile();
    p.setShouldDisplayTutorialForControls(false);  // the copy now holds false
    p.setPushID2(22);                              // the copy holds 22
    p.installTimeStamp();                          // the copy holds the time
    p.clearAll();
    // Asks for the key and not the value, because a getter could still answer correctly from its
    // copy while the store is empty.
    EXPECT_TRUE(store().hasKey("tutorialControls"));
    EXPECT_TRUE(store().hasKey("pushID2"));
    EXPECT_TRUE(store().hasKey("installTimeStamp"));
    // After the restart the copies are gone, so the values below can only come from what the reset
    // wrote.
    restart();
    EXPECT_FALSE(profile().shouldDisplayTutorialForControls());
    EXPECT_EQ(profile().pushID2(), 22);
}

TEST_F(ProfileTest, ResetMarksBothSharedTutorialsSeenIfEitherWasSeen) {
    struct Case {
        bool controlsSeen, highSpeedSeen;
        bool expectedToShow;
    };
    // Either one being seen is enough: only the first row, with neither seen, still shows the
    // tutorials afterwards.
    const Case cases[] = {
        {false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases) {
        restart();
        // A reset keeps the seen flag, so the case before would leave it set and the next one
        // would pass without doing anything.
        store().deleteKey("tutorialControls");
        // Drops the profile as well, so that no copy loaded before the key was deleted is used.
        DataController::resetInstance();
        DataController& p = profile();
        // Both copies loaded first, then only the seen ones written: the copies disagree, as they do in a
        // session where one tutorial was just finished.
        p.shouldDisplayTutorialForControls();
        // Loaded before either is written, so the reset has to settle two copies and cannot simply
        // trust one.
        p.shouldDisplayTutorialForHighSpeed();
        if (c.controlsSeen) p.setShouldDisplayTutorialForControls(false);
        if (c.highSpeedSeen) p.setShouldDisplayTutorialForHighSpeed(false);
        p.clearAll();
        restart();
        EXPECT_EQ(profile().shouldDisplayTutorialForControls(), c.expectedToShow)
            << "controls seen " << c.controlsSeen << ", high speed seen " << c.highSpeedSeen;
        // Both getters must agree after the restart, since they read the same stored flag.
        EXPECT_EQ(profile().shouldDisplayTutorialForHighSpeed(), c.expectedToShow);
    }
}

}  // namespace
}  // namespace ks::data_testing
