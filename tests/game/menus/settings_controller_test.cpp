// The settings window: each control stores at once and a restart shows what was stored; opening the
// window stores nothing; the full reset keeps what a player must not lose and clears the rest.
#include "menus/settings_controller.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/l10n/localization.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

// Returns void because ASSERT_TRUE can only be used in such a function. A failed assert leaves
// this helper, not the test that called it.
void open(MenuFixture& f) {
    SettingsController::display();
    f.game().step(2);
    ASSERT_TRUE(SettingsController::instance()->isOpen);
}

TEST(SettingsController, EveryChoiceIsStoredAtOnceAndShownAgainAfterARestart) {
    MenuFixture f;
    f.boot();
    open(f);
    SettingsController* s = SettingsController::instance();
    f.press("sfxToggle");
    f.press("controlList");
    f.press("item_wheel");
    f.press("cameraList");
    f.press("item_hood");
    // The remaining controls are set through their own setValue instead of by pressing list items,
    // and must reach the profile all the same.
    s->accelerationList->setValue("auto");
    s->qualityList->setValue("low");
    s->windowList->setValue("fullscreen");
    s->sensitivitySlider->setValue(9.5f);
    s->languageList->setValue("Deutsch");

    DataController& p = f.profile();
    EXPECT_EQ(p.sfxVolume(), 0);
    // The music toggle was never pressed, so its 1 shows that the sound toggle wrote only its own
    // value.
    EXPECT_EQ(p.musicVolume(), 1);
    EXPECT_EQ(p.controlMode(), ControlMode::STEERING_WHEEL);
    EXPECT_EQ(p.cameraMode(), CameraMode::HOOD);
    EXPECT_EQ(p.accelerationMode(), AccelerationMode::AUTO);
    // The lists work with words while the profile holds numbers: "low" is stored as 0, and
    // "fullscreen" below as 1. The language list likewise shows "Deutsch" and stores "de".
    EXPECT_EQ(p.qualityLevel(), 0);
    EXPECT_EQ(Engine::get().settings.qualityLevel, 0) << "the graphics quality changes live";
    EXPECT_EQ(p.windowMode(), 1);
    EXPECT_FLOAT_EQ(p.sensitivity(), 9.5f);
    EXPECT_EQ(p.language(), "de");
    EXPECT_EQ(Localization::instance().currentLanguageCode(), "de");

    // A restart: the profile is read from the store again and the window shows what it holds.
    Localization::instance().setLanguage("en");
    // The reference p was bound to the instance before this reset, so nothing below reads through
    // it.
    DataController::resetInstance();
    ASSERT_TRUE(f.game().loadScene(MainMenuScene::sceneName));
    // The menu scene was loaded directly, without the boot scene, so the test applies the stored
    // language itself before the window opens.
    SettingsController::applyStoredLanguage();
    open(f);
    // The scene was loaded again, so the controller is fetched anew instead of using the earlier
    // pointer.
    s = SettingsController::instance();
    EXPECT_FALSE(s->sfxToggle->isChecked());
    EXPECT_TRUE(s->musicToggle->isChecked());
    EXPECT_EQ(s->controlList->value, "wheel");
    EXPECT_EQ(s->cameraList->value, "hood");
    EXPECT_EQ(s->accelerationList->value, "auto");
    EXPECT_EQ(s->qualityList->value, "low");
    EXPECT_EQ(s->windowList->value, "fullscreen");
    EXPECT_FLOAT_EQ(s->sensitivitySlider->value(), 9.5f);
    EXPECT_EQ(s->languageList->value, "Deutsch");
    // The language lives in a shared instance that outlasts this test's fixture, so it is put back
    // for whatever runs next.
    Localization::instance().setLanguage("en");
}

TEST(SettingsController, OpeningStoresNothingAndTheShownOptionOnlyCloses) {
    MenuFixture f;
    f.boot();
    int changes = 0;
    // Declared after the counter and therefore destroyed before it, as the handlers hold a
    // reference to it. All four signals feed the one count, so a single store of any of these
    // settings breaks the zero.
    Subscriptions subs;
    subs += DataController::cameraChanged.subscribe([&] { ++changes; });
    subs += DataController::controlChanged.subscribe([&] { ++changes; });
    subs += DataController::sfxVolumeChanged.subscribe([&](float) { ++changes; });
    subs += DataController::qualityChanged.subscribe([&](int) { ++changes; });
    open(f);
    EXPECT_EQ(changes, 0) << "opening the window with the stored values shown stores nothing";
    f.press("cameraList");
    EXPECT_TRUE(SettingsController::instance()->cameraList->isOpen());
    f.press("item_top");  // already shown
    EXPECT_FALSE(SettingsController::instance()->cameraList->isOpen());
    // Picking the value already shown closes the list without raising a signal, so the count has
    // not moved since the window opened.
    EXPECT_EQ(changes, 0);
    f.press("cameraList");
    f.press("cameraList_bg");  // a press outside the list
    EXPECT_FALSE(SettingsController::instance()->cameraList->isOpen());
    f.press("settingsCloseButton");
    EXPECT_FALSE(SettingsController::instance()->isOpen);
}

TEST(SettingsController, TheFullResetKeepsIdentityCalendarAndOffersAndClearsTheRest) {
    MenuFixture f;
    f.boot();
    DataController& p = f.profile();
    // The first three values must survive the reset. Those from the coins down must not, and each
    // is set away from what the checks expect afterwards, so a value left alone would show.
    p.setUser_id(77);
    p.setPass("secret-pass");
    p.setOfferRateCompleted(true);
    p.addCoins(1234, CoinTransactionType::SINGLEPLAYER);
    p.unlockLevel("city");
    p.setHighscoreForTwoWay(4321);
    p.setWindowMode(1);
    p.setLanguage("de");
    p.setCameraMode(CameraMode::BACK);
    open(f);
    f.press("resetButton");
    f.game().step(2);
    ASSERT_TRUE(PopupController::instance()->isOpen());
    ASSERT_EQ(PopupController::instance()->activeButtons.size(), 2u);
    // The second button confirms the reset. The size check above keeps this index in range.
    PopupController::instance()->clickButton(*PopupController::instance()->activeButtons[1]);
    f.game().step(3);
    EXPECT_EQ(p.user_id(), 77);
    EXPECT_EQ(p.pass(), "secret-pass");
    EXPECT_TRUE(p.offerRateCompleted());
    // The balance is set back to exactly 5000: the 1234 coins added earlier neither remain nor
    // count on top.
    EXPECT_EQ(p.coins(), 5000);
    EXPECT_FALSE(p.isLevelUnlocked("city"));
    EXPECT_EQ(p.highscoreForTwoWay(), 0);
    EXPECT_EQ(p.windowMode(), 0) << "the window mode goes back to a window";
    EXPECT_EQ(p.language(), "") << "the language follows the system again";
    EXPECT_EQ(p.cameraMode(), CameraMode::TOP);
    EXPECT_EQ(f.game().sceneName(), MainMenuScene::sceneName) << "the reset reloads the scene it was made in";
}

}  // namespace
}  // namespace ks::testing
