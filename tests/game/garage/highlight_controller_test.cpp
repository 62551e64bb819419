// The feature pointer: the shade closes to a circle round the button over half a second, the arrow and the
// text box follow the button's quarter of the screen, only a tap inside the circle presses the button, and
// the garage points out the picture button once from the second launch on, then not for sixty days.
#include "garage/highlight_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "data/utilities.h"
#include "menus/share_controller.h"
#include "platform/l10n/localization.h"
#include "tests/game/garage/garage_fixture.h"

namespace ks::testing {
namespace {

TEST(Highlight, SinLerpEasesOut) {
    EXPECT_FLOAT_EQ(HighlightController::sinLerp(2, 10, 0), 2);
    EXPECT_NEAR(HighlightController::sinLerp(2, 10, 0.5f), 2 + 8 * std::sin(3.14159265f / 4), 1e-5f);
    EXPECT_FLOAT_EQ(HighlightController::sinLerp(2, 10, 1), 10);
}

TEST(Highlight, TheCircleClosesOnTheButtonAndOnlyATapInsidePressesIt) {
    GarageFixture f;
    f.open();
    f.press("garageBackButton");
    // A button in the lower left: the settings button on the play-now screen.
    Button* target = f.screens().canvas().root().findAs<Button>("settingsButton");
    if (!target) GTEST_SKIP() << "no settings button on this menu";
    int presses = 0;
    auto token = target->onClicked.subscribe([&] { ++presses; });
    HighlightController::show(*target, 50, "featureCarShareTitle", "featureCarShareDescription");
    HighlightController* h = HighlightController::instance();
    ASSERT_NE(h, nullptr);
    f.game().step(10);
    EXPECT_TRUE(HighlightController::isOpen());
    EXPECT_GT(h->holeRadius, 50) << "the shade closes over half a second";
    f.game().stepSeconds(0.6);
    EXPECT_FLOAT_EQ(h->holeRadius, 50);
    EXPECT_TRUE(h->box->activeSelf());
    EXPECT_EQ(h->title->text, tr("featureCarShareTitle"));
    const Vec2 p = HighlightController::targetPosition;
    const Vec2 size = h->container->size();
    const bool right = p.x > size.x / 2, upper = p.y > size.y / 2;
    EXPECT_EQ(h->arrowTL->activeSelf(), !right && upper);
    EXPECT_EQ(h->arrowTR->activeSelf(), right && upper);
    EXPECT_EQ(h->arrowBL->activeSelf(), !right && !upper);
    EXPECT_EQ(h->arrowBR->activeSelf(), right && !upper);
    h->click(p + Vec2(80, 0));
    EXPECT_TRUE(HighlightController::isOpen()) << "a tap outside the circle closed it";
    EXPECT_EQ(presses, 0);
    h->click(p + Vec2(10, -10));
    EXPECT_FALSE(HighlightController::isOpen());
    EXPECT_EQ(presses, 1) << "a tap inside the circle presses the button";
    // A pointer belongs to its screen: the menu switching screens closes it.
    HighlightController::show(*target, 50, "featureCarShareTitle", "featureCarShareDescription");
    f.game().step(2);
    ASSERT_TRUE(HighlightController::isOpen());
    f.menu()->goTo(MenuState::CARSELECT);
    EXPECT_FALSE(HighlightController::isOpen());
}

TEST(Highlight, ThePictureButtonIsPointedOutFromTheSecondLaunchOnceInSixtyDays) {
    struct Case {
        int launches;
        int64_t lastShownAgo;  // seconds; -1: never
        bool shown;
    };
    for (const Case c : {Case{1, -1, false}, Case{2, -1, true}, Case{3, 86'400, false},
                         Case{3, GarageController::shareHighlightSeconds + 1, true}}) {
        SCOPED_TRACE(std::to_string(c.launches) + " launches, last " + std::to_string(c.lastShownAgo));
        GarageFixture f;
        f.open();
        f.press("garageBackButton");
        HighlightController::hide();
        f.profile().setLaunchCount(c.launches);
        const int64_t last = c.lastShownAgo < 0 ? 0 : Utilities::currentTimestamp() - c.lastShownAgo;
        f.profile().setFeatureUsageShareCar(last);
        f.game().step(40);
        f.press("playSingleButton");
        f.game().step(5);
        EXPECT_EQ(HighlightController::isOpen(), c.shown);
        if (c.shown) {
            EXPECT_GE(f.profile().featureUsageShareCar(), Utilities::currentTimestamp() - 5);
        }
        HighlightController::hide();
    }
}

TEST(Highlight, KeysReachOnlyThePointerAndLeavingTheGarageAnyWayTakesItAway) {
    enum class Leave { BACK_KEY_TWICE, BACK_BUTTON, NEXT_BUTTON };
    for (Leave leave : {Leave::BACK_KEY_TWICE, Leave::BACK_BUTTON, Leave::NEXT_BUTTON}) {
        SCOPED_TRACE(static_cast<int>(leave));
        GarageFixture f;
        f.profile().setLaunchCount(2);  // the picture button is pointed out from the second launch on
        f.open();
        f.game().step(5);
        ASSERT_TRUE(HighlightController::isOpen());
        // The garage's buttons under the shade: the arrows and Return must reach none of them.
        int pressed = 0;
        std::vector<Subscription> counting;
        std::function<void(Widget&)> listen = [&](Widget& w) {
            if (auto* b = dynamic_cast<Button*>(&w))
                counting.push_back(b->onClicked.subscribe([&] { ++pressed; }));
            for (const auto& c : w.children()) listen(*c);
        };
        listen(f.screens().canvas().root());
        for (Key k : {Key::DownArrow, Key::LeftArrow, Key::RightArrow, Key::Return}) f.tap(k);
        EXPECT_FALSE(f.showing("focusFrame/frame")) << "a frame shows on a button behind the shade";
        EXPECT_EQ(pressed, 0) << "a key pressed a button under the shade";
        counting.clear();
        EXPECT_EQ(MenuController::menuState, MenuState::CARSELECT);
        switch (leave) {
            case Leave::BACK_KEY_TWICE:
                f.tap(Key::Escape);
                EXPECT_FALSE(HighlightController::isOpen()) << "the back key closes the pointer first";
                EXPECT_EQ(MenuController::menuState, MenuState::CARSELECT);
                f.tap(Key::Escape);
                EXPECT_EQ(MenuController::menuState, MenuState::PLAYNOWSCREEN);
                break;
            case Leave::BACK_BUTTON:
                f.press("garageBackButton");
                break;
            case Leave::NEXT_BUTTON:
                f.press("garageNextButton");
                break;
        }
        f.game().step(2);
        EXPECT_FALSE(HighlightController::isOpen()) << "the shade stays over the next screen";
        EXPECT_NE(MenuController::menuState, MenuState::CARSELECT);
    }
}

}  // namespace
}  // namespace ks::testing
