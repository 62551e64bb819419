/*
 * Checks what a car costs to upgrade, what each upgrade adds, and which items and cars count as
 * owned or chosen. CarData holds the catalogue values, while levels, purchases and choices are
 * kept in the profile's store under keys ending in the car's model, so most tests first load the
 * fixture's catalogue. CachedCarData is built from a CarData and keeps the values of that moment.
 * The price tests call the static formula directly and need no profile.
 */
#include "data/car_data.h"

#include <gtest/gtest.h>

#include "data/cached_car_data.h"
#include "data/profile_fixture.h"

namespace ks::data_testing {
namespace {

// The price is one share of the car's price plus a second share per level, cut down to whole
// hundreds. For 50,000 at level 1 with shares 10 and 20: 50000 / 10 + 50000 / 20 = 7500.
TEST(CarDataPrices, UpgradePricesAreWholeHundredsOfThePriceShares) {
    struct Case {
        int price, level;
        int maxSpeed, braking, nitro;  // acceleration and handling cost what max speed costs
    };
    // The cut comes last, after the shares are added. For 50,000 at level 1, braking is 3333.3 +
    // 1666.7 = 5000; cutting each share to whole coins first would give 4999 and then 4900.
    const Case cases[] = {
        {50000, 0, 5000, 3300, 10000},
        {50000, 1, 7500, 5000, 15000},
        {50000, 2, 10000, 6600, 20000},
        {15000, 0, 1500, 1000, 3000},
        {900, 0, 0, 0, 100},  // a cheap car's first upgrade is free
        {900, 1, 100, 0, 200},
        {0, 5, 0, 0, 0},
        {8000, 1, 1200, 800, 2400},
        {1999, 0, 100, 100, 300},
        {200000, 4, 60000, 40000, 120000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CarData::upgradePrice(c.price, c.level, 10, 20), c.maxSpeed)
            << c.price << " at level " << c.level;
        // Braking uses the smaller shares, a fifteenth and a thirtieth, so 1999 coins give 133,
        // which becomes 100.
        EXPECT_EQ(CarData::upgradePrice(c.price, c.level, 15, 30), c.braking)
            << c.price << " at level " << c.level;
        EXPECT_EQ(CarData::upgradePrice(c.price, c.level, 5, 10), c.nitro)
            << c.price << " at level " << c.level;
    }
}

TEST(CarDataPrices, AnExpensiveCarAtAHighLevelNeverCostsANegativePrice) {
    // The plain sum is 200,000,000 + 50 * 100,000,000 = 5,200,000,000, too big for a 32-bit int.
    // The result is held at the largest whole hundred below 2,147,483,647.
    EXPECT_EQ(CarData::upgradePrice(1'000'000'000, 50, 5, 10), 2147483600) << "held at the balance's limit";
    EXPECT_EQ(CarData::upgradePrice(1'000'000'000, 1, 10, 20), 150'000'000);
}

// The same formula, now fed with the level that the increase methods store for each stat.
TEST_F(ProfileTest, UpgradePricesFollowTheStoredLevels) {
    useCatalogue();
    CarData& viper = car("viper_gts");  // 50,000 coins
    EXPECT_EQ(viper.upgradeMaxSpeedPrice(), 5000);
    viper.increaseMaxSpeedUpgradeLevel();
    EXPECT_EQ(viper.upgradeMaxSpeedPrice(), 7500);
    EXPECT_EQ(viper.upgradeAccelerationPrice(), 5000) << "each stat has its own level";
    viper.increaseAccelerationUpgradeLevel();
    viper.increaseAccelerationUpgradeLevel();
    EXPECT_EQ(viper.upgradeAccelerationPrice(), 10000);
    viper.increaseHandlingUpgradeLevel();
    EXPECT_EQ(viper.upgradeHandlingPrice(), 7500);
    viper.increaseBrakingUpgradeLevel();
    EXPECT_EQ(viper.upgradeBrakingPrice(), 5000);
    viper.increaseNitroUpgradeLevel();
    viper.increaseNitroUpgradeLevel();
    // Two levels of nitro: 50000 / 5 + 2 * 50000 / 10 = 20000.
    EXPECT_EQ(viper.upgradeNitroPrice(), 20000);
}

TEST_F(ProfileTest, EachUpgradeLevelAddsItsFixedStep) {
    useCatalogue();
    CarData& c = car("viper_gts");  // 150 speed, 100 braking, 120 handling, 30 acceleration, 3 nitro
    struct Case {
        int level;
        float maxSpeed, braking, handling, acceleration, nitro;
    };
    // Steps per level are 7.8 speed, 7.5 braking, 7.5 handling, 3 acceleration and 1 nitro. At
    // level 5 the speed is 150 + 5 * 7.8 = 189.
    const Case cases[] = {
        {0, 150.0f, 100.0f, 120.0f, 30.0f, 3.0f},
        {1, 157.8f, 107.5f, 127.5f, 33.0f, 4.0f},
        {2, 165.6f, 115.0f, 135.0f, 36.0f, 5.0f},
        {5, 189.0f, 137.5f, 157.5f, 45.0f, 8.0f},
    };
    // Levels are only ever raised here, so this count carries over between cases and the cases
    // must be listed in rising order. Going from level 2 to 5 takes three rounds.
    int level = 0;
    for (const Case& k : cases) {
        while (level < k.level) {
            c.increaseMaxSpeedUpgradeLevel();
            c.increaseBrakingUpgradeLevel();
            c.increaseHandlingUpgradeLevel();
            c.increaseAccelerationUpgradeLevel();
            c.increaseNitroUpgradeLevel();
            ++level;
        }
        EXPECT_FLOAT_EQ(c.upgradedMaxSpeed(), k.maxSpeed) << "level " << k.level;
        EXPECT_FLOAT_EQ(c.upgradedBraking(), k.braking) << "level " << k.level;
        EXPECT_FLOAT_EQ(c.upgradedHandling(), k.handling) << "level " << k.level;
        EXPECT_FLOAT_EQ(c.upgradedAcceleration(), k.acceleration) << "level " << k.level;
        EXPECT_FLOAT_EQ(c.upgradedNitro(), k.nitro) << "level " << k.level;
    }
    EXPECT_EQ(car("golf_r4").upgradedMaxSpeed(), 150.0f) << "upgrades belong to one car";
}

TEST_F(ProfileTest, FreeAndVipCarsAreOwnedWithoutAStoredFlag) {
    useCatalogue();
    EXPECT_TRUE(car("cheap").isPurchased()) << "price 0";
    EXPECT_TRUE(car("golf_r4").isPurchased()) << "the starter car";
    // This car is neither free nor vip, so the flags below alone decide.
    CarData& top = car("top_d");
    EXPECT_FALSE(top.isPurchased());
    top.vip = true;
    EXPECT_TRUE(top.isPurchased());
    // Vip must be off again, or the next check would pass without the stored flag.
    top.vip = false;
    top.setPurchased(true);
    EXPECT_TRUE(top.isPurchased());
    EXPECT_TRUE(store().getBool("carPurchased_top_d", false));
    top.setPurchased(false);
    EXPECT_FALSE(top.isPurchased());
}

TEST_F(ProfileTest, SelectedItemsReadAndWriteTheirIndices) {
    useCatalogue();
    CarData& c = car("viper_gts");
    // Comparing addresses shows that the getter returns the element in the car's own list and not
    // a copy.
    EXPECT_EQ(&c.lastSelectedDecal(), &c.availableDecals[0]) << "the standard decal until one is chosen";
    c.setLastSelectedDecal(c.availableDecals[2]);
    c.setLastSelectedColor(c.availableColors[1]);
    EXPECT_EQ(&c.lastSelectedDecal(), &c.availableDecals[2]);
    EXPECT_EQ(&c.lastSelectedColor(), &c.availableColors[1]);
    // Only the index is stored, not the item, so the order of a car's items in the catalogue
    // carries meaning for saved profiles.
    EXPECT_EQ(store().getInt("carLastSelectedDecal_viper_gts", -1), 2);
}

TEST_F(ProfileTest, LowPolyRimIsAFreshItemEveryTime) {
    useCatalogue();
    CarData& c = car("viper_gts");
    CarTire a = c.lowPolyTires();
    a.folder = "changed";
    CarTire b = c.lowPolyTires();
    EXPECT_EQ(b.folder, "lowpoly");
    // The low-poly rim is kept out of the list of rims on offer, so it never takes one of their
    // indices.
    for (const CarTire& t : c.availableTires) EXPECT_NE(t.folder, "lowpoly");
}

TEST_F(ProfileTest, CachedCarDataIsASnapshotOfTheMomentItWasTaken) {
    useCatalogue();
    CarData& c = car("viper_gts");
    c.hasExtraLife = true;
    c.engineSoundID = 2;
    c.setLastSelectedTire(c.availableTires[1]);
    c.increaseMaxSpeedUpgradeLevel();
    // Taken with one speed level and rim 1, so speed is 150 + 7.8 = 157.8 and handling is still
    // 120. The second snapshot sees two speed levels, 165.6, and one handling level, 127.5.
    CachedCarData before(c);
    c.increaseMaxSpeedUpgradeLevel();
    c.increaseHandlingUpgradeLevel();
    c.setLastSelectedTire(c.availableTires[2]);
    CachedCarData after(c);

    EXPECT_FLOAT_EQ(before.upgradedMaxSpeed, 157.8f) << "upgrades bought later wait for the next car object";
    EXPECT_FLOAT_EQ(before.upgradedHandling, 120.0f);
    EXPECT_EQ(before.lastSelectedTire.folder, "rim1");
    EXPECT_FLOAT_EQ(after.upgradedMaxSpeed, 165.6f);
    EXPECT_FLOAT_EQ(after.upgradedHandling, 127.5f);
    EXPECT_EQ(after.lastSelectedTire.folder, "rim2");
    EXPECT_TRUE(before.hasExtraLife);
    EXPECT_EQ(before.engineSoundID, 2);
    EXPECT_EQ(before.availableTires.size(), c.availableTires.size());
    EXPECT_EQ(before.lowPolyTires.folder, "lowpoly");
}

TEST_F(ProfileTest, ACarBuiltWithoutItemsStillGivesItemsToDressIt) {
    CarData bare;
    // The model is set because the stored keys are built from it.
    bare.model = "bare";
    CachedCarData cached(bare);
    EXPECT_EQ(cached.lastSelectedTire.index, 0);
    EXPECT_EQ(cached.lastSelectedDecal.folder, "0");
}

}  // namespace
}  // namespace ks::data_testing
