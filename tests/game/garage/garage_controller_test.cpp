// The garage's rules: stepping through the cars, the bars, buying cars, items and upgrades with enough and
// too few coins, previews that are never stored, stale stored indexes, the plate editor bound to its car, and
// Buy paying for exactly what its bar offered.
#include "garage/garage_controller.h"

#include <gtest/gtest.h>

#include "data/app_state.h"
#include "garage/garage_flare_controller.h"
#include "multiplayer/multiplayer_connection.h"
#include "platform/input/screen_keyboard.h"
#include "platform/l10n/localization.h"
#include "platform/render/components.h"
#include "race/race_data.h"
#include "tests/game/garage/garage_fixture.h"
#include "vehicles/plate_renderer.h"

namespace ks::testing {
namespace {

// Opens the garage through GarageFixture, works GarageController's button handlers and checks the
// profile, the car on the stand and the purchase bar. Showing a car that is not owned or clicking
// an item that is not owned sets the offer, and Buy pays for that offer and stores the choice.
// Cancel or a change of car drops an item's preview and leaves the profile as it was. Upgrades
// skip the offer and are paid for on the click. Most tests fix the coins, show a model by name,
// act, and then compare what is stored with what is shown.
TEST(Garage, BrowsingWrapsAndOffersCarsNotOwned) {
    GarageFixture f;
    f.open();
    GarageController& g = f.garage();
    ASSERT_NE(GarageCameraController::instance(), nullptr);
    EXPECT_EQ(GarageCameraController::instance()->cameraType, CameraType::GARAGE)
        << "the camera did not take the garage view when the garage opened";
    const int n = static_cast<int>(ApplicationController::instance()->cars.size());
    // Puts the first car on the stand whatever was shown at opening, so that Previous has to wrap
    // from index 0 to n - 1.
    g.displayCarModel(ApplicationController::instance()->cars.front().model);
    g.buttonPreviousCarClicked();
    EXPECT_EQ(g.currentCarIndex, n - 1) << "previous on the first car shows the last";
    g.buttonNextCarClicked();
    EXPECT_EQ(g.currentCarIndex, 0) << "next on the last car shows the first";
    // The step to the next car is in the loop header, so the body checks the car at index 0 first
    // and reaches each of the n cars once.
    for (int i = 0; i < n; ++i, g.buttonNextCarClicked()) {
        SCOPED_TRACE(f.shown().model);
        ASSERT_NE(g.currentCar, nullptr) << "every car stands on the stand";
        EXPECT_EQ(g.currentCar->model, f.shown().model);
        // Checked in both directions: an owned car must not leave an offer or an open bar behind
        // from the car shown before it.
        EXPECT_EQ(g.offer == GarageController::Offer::Car, !f.shown().isPurchased());
        EXPECT_EQ(g.purchaseBar->activeSelf(), !f.shown().isPurchased());
    }
}

TEST(Garage, BuyingACarTakesItsPriceOnceOrShowsThePopup) {
    for (bool enough : {true, false}) {
        SCOPED_TRACE(enough ? "enough coins" : "too few coins");
        GarageFixture f;
        // Opens with no coins, because the price is known only once the car is shown and exactly
        // that amount is added afterwards.
        f.open(0);
        f.showModel("sprint_rally");
        const int price = f.shown().price;
        // Tests both sides of the limit: a balance equal to the price buys the car and leaves 0,
        // while one coin less buys nothing and is left untouched.
        f.profile().addCoins(enough ? price : price - 1, CoinTransactionType::PUSH);
        ASSERT_EQ(f.garage().offer, GarageController::Offer::Car);
        f.garage().buttonBuyClicked();
        EXPECT_EQ(f.profile().isCarPurchased("sprint_rally"), enough);
        EXPECT_EQ(f.profile().coins(), enough ? 0 : price - 1);
        EXPECT_EQ(f.popupShown(), !enough);
        if (enough) {
            // Buying also makes the car the selected one, with no further click.
            EXPECT_EQ(f.profile().lastSelectedCarModel(), "sprint_rally");
            EXPECT_EQ(f.garage().offer, GarageController::Offer::None);
            f.garage().buttonBuyClicked();  // a second press has nothing to pay for
            EXPECT_EQ(f.profile().coins(), 0);
        }
    }
}

TEST(Garage, BuyingAnItemWithExactlyItsPriceMakesItTheStoredChoice) {
    for (bool enough : {true, false}) {
        SCOPED_TRACE(enough ? "enough coins" : "too few coins");
        GarageFixture f;
        f.open(0);
        f.showModel("golf_r4");
        f.garage().tabClicked(GarageTabType::Color);
        // Index 2 is the value expected in the profile after the purchase, while 0 is the standard
        // paint that stays stored when the coins fall short.
        const CarColor& paint = f.shown().availableColors[2];
        f.profile().addCoins(enough ? paint.price : paint.price - 1, CoinTransactionType::PUSH);
        // Only puts the paint on the shown car and opens the offer; nothing is paid or stored
        // until Buy.
        f.garage().buttonColorClicked(paint);
        ASSERT_EQ(f.garage().offer, GarageController::Offer::Item);
        EXPECT_FLOAT_EQ(f.garage().currentCar->paintColor().r, paint.color.r) << "the preview is worn";
        f.garage().buttonBuyClicked();
        EXPECT_EQ(f.profile().isGarageItemPurchased("golf_r4", paint), enough);
        // With too few coins the stored index stays 0 although the car was wearing the previewed
        // paint.
        EXPECT_EQ(f.profile().getLastSelectedColorForCar("golf_r4"), enough ? 2 : 0);
        EXPECT_EQ(f.profile().coins(), enough ? 0 : paint.price - 1);
        EXPECT_EQ(f.popupShown(), !enough);
    }
}

TEST(Garage, APreviewIsNeverStoredAndNextCarShowsItsStoredColour) {
    GarageFixture f;
    f.open(0);
    f.showModel("golf_r4");
    // Goes on naming the golf after Next has changed the shown car, so its decals and colours can
    // still be used below.
    const CarData& golf = f.shown();
    f.garage().buttonDecalClicked(golf.availableDecals[1]);
    ASSERT_EQ(f.garage().currentCar->decalFolder(), golf.availableDecals[1].folder);
    // Leaves the car without Buy or Cancel, so the preview has to be dropped by the change of car
    // itself.
    f.garage().buttonNextCarClicked();
    EXPECT_EQ(f.profile().getLastSelectedDecalForCar("golf_r4"), 0);
    // Shows the car again, which dresses it from the stored indexes and so reveals whether the
    // preview was kept.
    f.showModel("golf_r4");
    EXPECT_EQ(f.garage().currentCar->decalFolder(), "0");
    // Cancel takes a paint preview back to the owned paint.
    for (const CarColor& c : golf.availableColors) f.garage().buttonColorClicked(c);
    f.garage().buttonCancelClicked();
    EXPECT_FLOAT_EQ(f.garage().currentCar->paintColor().b, golf.availableColors[0].color.b);
    EXPECT_FLOAT_EQ(f.garage().currentCar->paintColor().r, golf.availableColors[0].color.r);
    // Cancel takes the preview back to the owned choice.
    f.garage().buttonDecalClicked(golf.availableDecals[2]);
    f.garage().buttonCancelClicked();
    EXPECT_EQ(f.garage().currentCar->decalFolder(), "0");
    EXPECT_EQ(f.garage().offer, GarageController::Offer::None);
}

TEST(Garage, UpgradesTableWithEnoughAndTooFewCoins) {
    for (const char* type : GarageController::upgradeTypes) {
        for (bool enough : {true, false}) {
            SCOPED_TRACE(std::string(type) + (enough ? " enough" : " too few"));
            // A new game for each type and each amount, so every upgrade starts from level 0 and
            // no coins carry over.
            GarageFixture f;
            f.open(0);
            f.showModel("golf_r4");
            const CarData& car = f.shown();
            const std::string t = type;
            // A function and not a value, because the level is read after the click. A type that
            // is none of the four named ones reads as nitro, here and in the price below.
            auto level = [&] {
                return t == "maxSpeed"       ? car.maxSpeedUpgradeLevel()
                       : t == "acceleration" ? car.accelerationUpgradeLevel()
                       : t == "handling"     ? car.handlingUpgradeLevel()
                       : t == "braking"      ? car.brakingUpgradeLevel()
                                             : car.nitroUpgradeLevel();
            };
            // Read before the click, while it is still the price of the first level.
            const int price = t == "maxSpeed"       ? car.upgradeMaxSpeedPrice()
                              : t == "acceleration" ? car.upgradeAccelerationPrice()
                              : t == "handling"     ? car.upgradeHandlingPrice()
                              : t == "braking"      ? car.upgradeBrakingPrice()
                                                    : car.upgradeNitroPrice();
            ASSERT_GT(price, 0);
            f.profile().addCoins(enough ? price : price - 1, CoinTransactionType::PUSH);
            // Pays at once, without the purchase bar or a press of Buy.
            f.garage().buttonUpgradeClicked(type);
            EXPECT_EQ(level(), enough ? 1 : 0);
            EXPECT_EQ(f.profile().coins(), enough ? 0 : price - 1);
            EXPECT_EQ(f.popupShown(), !enough);
        }
    }
}

TEST(Garage, AnUpgradeAtItsMaximumShowsMaxAndDoesNothing) {
    GarageFixture f;
    // Far more coins than the upgrades need, so that the refusal at the end can only come from the
    // maximum level.
    f.open(1'000'000);
    f.showModel("golf_r4");
    const CarData& car = f.shown();
    for (int i = 0; i < car.nitroMaxUpgrades; ++i) f.garage().buttonUpgradeClicked("nitro");
    // Stops the test here if any click of the loop failed to raise the level, as the extra click
    // below would then be an ordinary purchase.
    ASSERT_EQ(car.nitroUpgradeLevel(), car.nitroMaxUpgrades);
    const int coins = f.profile().coins();
    f.garage().buttonUpgradeClicked("nitro");
    EXPECT_EQ(f.profile().coins(), coins);
    // Label 4 belongs to nitro, the upgrade just brought to its maximum.
    EXPECT_EQ(f.garage().upgradeLabels[4]->text, tr("maxreached"));
    EXPECT_FLOAT_EQ(f.garage().upgradeLabels[4]->color.r, 0.54f);
}

TEST(Garage, StaleStoredChoicesReadAsTheStandardItems) {
    GarageFixture f;
    f.open();
    // The three indexes miss the lists on both sides, 99 and 1000 past the end and -3 below the
    // start. They are written before showModel, which reads them when it dresses the car.
    f.profile().setLastSelectedColorForCar("golf_r4", 99);
    f.profile().setLastSelectedDecalForCar("golf_r4", -3);
    f.profile().setLastSelectedTiresForCar("golf_r4", 1000);
    f.showModel("golf_r4");
    const CarData& car = f.shown();
    EXPECT_FLOAT_EQ(f.garage().currentCar->paintColor().b, car.availableColors[0].color.b);
    EXPECT_EQ(f.garage().currentCar->decalFolder(), "0");
    EXPECT_EQ(f.garage().currentCar->tireFolder(), car.availableTires[0].folder);
    // A stored last car the catalogue does not have opens on the first car.
    f.showModel("no_such_car");
    EXPECT_EQ(f.garage().currentCarIndex, 0);
}

TEST(Garage, CancelOnACarNotOwnedGoesBackToTheLastOwnedOrTheStarterCar) {
    GarageFixture f;
    f.open();
    f.garage().lastSelectedUsableCarIndex = -1;  // as after a free car's loan ran out
    f.showModel("phantom_v12");
    ASSERT_EQ(f.garage().offer, GarageController::Offer::Car);
    // Cleared again after the car was shown, so Cancel finds no owned car to return to and has to
    // fall back on the starter car.
    f.garage().lastSelectedUsableCarIndex = -1;
    f.garage().buttonCancelClicked();
    EXPECT_EQ(f.shown().model, GarageController::starterCar);
    // Back from the garage with a car on offer also returns to the owned car.
    f.showModel("phantom_v12");
    // The index is not cleared this time, so the way back leads to the owned car shown before,
    // which is again the starter.
    f.press("cancelButton");
    EXPECT_EQ(f.shown().model, GarageController::starterCar);
}

TEST(Garage, BuyPaysForWhatTheBarOfferedEvenIfOwnershipChanged) {
    GarageFixture f;
    f.open(100'000);
    f.showModel("sprint_rally");
    ASSERT_EQ(f.garage().offer, GarageController::Offer::Car);
    // The car becomes the player's some other way (a prize) while its purchase bar is open.
    f.profile().setCarPurchased("sprint_rally", true);
    f.garage().buttonBuyClicked();
    EXPECT_EQ(f.profile().coins(), 100'000) << "Buy charged for a car already owned";
    // The outdated offer has to be closed as well, not just refused.
    EXPECT_EQ(f.garage().offer, GarageController::Offer::None);
}

TEST(Garage, PlateEditorWritesOnlyTheCarItWasOpenedForAndCutsToElevenLetters) {
    GarageFixture f;
    f.open();
    f.showModel("golf_r4");
    f.garage().plateClicked();
    ASSERT_TRUE(f.garage().plateEditorOpen());
    // Fourteen letters, A to N, of which the first eleven, A to K, are kept.
    ScreenKeyboard::current()->text = "ABCDEFGHIJKLMN";
    // The typed text reaches the profile only as frames run, so the game is stepped before the
    // plate is read.
    f.game().step(2);
    EXPECT_EQ(f.profile().getPlateForCar("golf_r4"), "ABCDEFGHIJK");
    // Changing car closes the editor; what is typed afterwards reaches no car.
    const std::string viperPlate = f.profile().getPlateForCar("viper_gts");
    f.showModel("viper_gts");
    EXPECT_FALSE(f.garage().plateEditorOpen());
    // Closing the editor may leave no keyboard at all, so the pointer is checked; if there is one,
    // text typed into it must reach neither car.
    if (ScreenKeyboard* k = ScreenKeyboard::current()) k->text = "OTHER";
    f.game().step(2);
    EXPECT_EQ(f.profile().getPlateForCar("viper_gts"), viperPlate);
    EXPECT_EQ(f.profile().getPlateForCar("golf_r4"), "ABCDEFGHIJK");
}

TEST(Garage, EscapeWhileWritingThePlateClosesOnlyTheKeyboard) {
    GarageFixture f;
    f.open();
    f.showModel("golf_r4");
    f.garage().plateClicked();
    ASSERT_TRUE(f.garage().plateEditorOpen());
    // The first press is used up by the open keyboard, so the menu state must still be CARSELECT
    // after it.
    f.tap(Key::Escape);
    EXPECT_FALSE(f.garage().plateEditorOpen());
    EXPECT_EQ(MenuController::menuState, MenuState::CARSELECT) << "the garage was left";
    // With the keyboard closed, the same key now goes to the menu and leaves the garage.
    f.tap(Key::Escape);
    EXPECT_EQ(MenuController::menuState, MenuState::PLAYNOWSCREEN);
}

TEST(Garage, TheRaceCarWearsExactlyWhatTheGarageSold) {
    GarageFixture f;
    f.open(1'000'000);
    f.showModel("viper_gts");
    // The car is bought first, since its own offer stands in the bar as long as it is not owned.
    f.garage().buttonBuyClicked();
    const CarData& car = f.shown();
    ASSERT_TRUE(car.isPurchased());
    f.garage().buttonColorClicked(car.availableColors[3]);
    // Each preview is paid for before the next one is clicked, because the garage holds a single
    // offer and Buy pays for that one.
    f.garage().buttonBuyClicked();
    f.garage().buttonDecalClicked(car.availableDecals[2]);
    f.garage().buttonBuyClicked();
    f.garage().buttonTireClicked(car.availableTires[1]);
    f.garage().buttonBuyClicked();
    f.garage().buttonUpgradeClicked("maxSpeed");
    f.garage().plateClicked();
    ScreenKeyboard::current()->text = "VIPER 1";
    // The frames run while the keyboard is still open, so the text is taken over before close is
    // called.
    f.game().step(2);
    ScreenKeyboard::current()->close();
    f.game().step(2);

    AppState::menuState = MenuState::INGAME;
    // State and quality are set before the car is made, because at quality 0 it would get the
    // plain wheel and no plate.
    RaceData::setQualityLevel(2);
    // Receives only the model's name, so everything it wears has to come from the stored choices
    // and not from the car in the garage.
    CarController* racer = CarController::InstantiatePlayer("viper_gts");
    ASSERT_NE(racer, nullptr);
    EXPECT_FLOAT_EQ(racer->paintColor().r, car.availableColors[3].color.r);
    EXPECT_EQ(racer->decalFolder(), car.availableDecals[2].folder);
    EXPECT_EQ(racer->tireFolder(), car.availableTires[1].folder);
    EXPECT_EQ(racer->cachedCarData().maxSpeedUpgradeLevel, 1);
    ASSERT_NE(racer->plateRenderer, nullptr);
    EXPECT_EQ(racer->plateRenderer->gameObject().getComponent<PlateRenderer>()->text(), "VIPER 1");
}

TEST(Garage, TheGarageCarsLightsGlowTowardsTheCameraAndOnlyThere) {
    GarageFixture f;
    f.open();
    f.showModel("golf_r4");
    auto* flares = f.garage().currentCar->gameObject().getComponent<GarageFlareController>();
    ASSERT_NE(flares, nullptr);
    ASSERT_EQ(flares->flares.size(), 4u) << "two head lights and two tail lights";
    // Lets the flares take their places relative to the camera before the distances are measured.
    f.game().step(2);
    const Vec3 eye = Camera::main()->transform().position();
    for (const auto& fl : flares->flares) {
        ASSERT_NE(fl.flare, nullptr);
        // In front of its light, on the camera's side.
        EXPECT_LT(glm::length(eye - fl.flare->position()), glm::length(eye - fl.container->position()));
    }
    // A race car never keeps them.
    CarController* racer = CarController::InstantiatePlayer("golf_r4");
    ASSERT_NE(racer, nullptr);
    EXPECT_EQ(racer->gameObject().getComponent<GarageFlareController>(), nullptr);
}

TEST(Garage, NextGoesOnWithTheShownCar) {
    GarageFixture f;
    f.open();
    f.showModel("golf_r4");
    f.profile().setLastSelectedDecalForCar("golf_r4", 0);
    // This button leaves the garage for the level choice, unlike buttonNextCarClicked, which steps
    // to another car.
    f.press("garageNextButton");
    EXPECT_EQ(ApplicationController::selectedCar, "golf_r4");
    // The record is filled on the way out of the garage, so it is read only after the press.
    const MultiPlayerCarData& sent = MultiplayerConnection::instance().CarData;
    EXPECT_EQ(sent.CarModel, "golf_r4");
    EXPECT_FLOAT_EQ(sent.MaxSpeed, f.shown().upgradedMaxSpeed())
        << "the multiplayer record carries the upgraded stats";
    EXPECT_EQ(MenuController::menuState, MenuState::LEVELSELECT);
}

}  // namespace
}  // namespace ks::testing
