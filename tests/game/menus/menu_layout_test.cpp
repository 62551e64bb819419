// Every menu screen fits every window shape from 5:4 to 21:9: no button of the screen shown reaches past
// the canvas's edges, where a player could not see or press it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/canvas.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

// Walks the tree depth first and gathers the buttons a player can see. An inactive widget ends its
// branch, so buttons under a hidden screen are not measured. The pointers are borrowed from the
// canvas and hold only as long as its widgets do.
void collectButtons(Widget& w, std::vector<Button*>& out) {
    if (!w.activeSelf()) return;
    // Anchors from (0,0) to (1,1) stretch a button over its whole parent, so it is left out of the
    // edge check, though its children are still visited. A button stretched along one axis only is
    // kept.
    if (auto* b = dynamic_cast<Button*>(&w); b && !(w.anchorMin == Vec2{0, 0} && w.anchorMax == Vec2{1, 1}))
        out.push_back(b);
    for (const auto& c : w.children()) collectButtons(*c, out);
}

TEST(MenuLayout, EveryScreenKeepsItsButtonsOnTheCanvasAtEveryAspectRatio) {
    struct Aspect {
        const char* name;
        int width, height;
    };
    // Every shape is 720 high and only the width varies: 900 / 720 is 1.25 for 5:4, and 1680 / 720
    // is about 2.33 for 21:9.
    const Aspect aspects[] = {
        {"4:3", 960, 720}, {"5:4", 900, 720}, {"16:10", 1152, 720}, {"16:9", 1280, 720}, {"21:9", 1680, 720}};
    for (const std::string& screen : MenuController::screenNames()) {
        SCOPED_TRACE(screen);
        MenuFixture f;
        // Set after the fixture is built, because its constructor clears this name, and before
        // boot, which opens the menu.
        MenuController::openOnScreen = screen;
        f.boot();
        f.game().step(3);
        Canvas& canvas = f.screens().canvas();
        for (const Aspect& a : aspects) {
            SCOPED_TRACE(a.name);
            canvas.setScreenSize(a.width, a.height);
            // The bounds read below must belong to the new size, so the layout runs again after
            // each change of shape.
            canvas.layout();
            const Vec2 size = canvas.size();
            ASSERT_NEAR(size.x, 720.0f * static_cast<float>(a.width) / static_cast<float>(a.height), 1.0f)
                << "the canvas keeps its height and takes the window's width";
            std::vector<Button*> buttons;
            collectButtons(canvas.root(), buttons);
            ASSERT_FALSE(buttons.empty());
            for (Button* b : buttons) {
                // The y axis grows upwards, so r.y is the bottom edge. Half a unit of slack
                // absorbs rounding: on a canvas 900 wide a right edge at 900.4 passes and one at
                // 901 fails.
                const Rect r = b->canvasBounds();
                EXPECT_GE(r.x, -0.5f) << b->name << " sticks out on the left";
                EXPECT_LE(r.x + r.width, size.x + 0.5f) << b->name << " sticks out on the right";
                EXPECT_GE(r.y, -0.5f) << b->name << " sticks out at the bottom";
                EXPECT_LE(r.y + r.height, size.y + 0.5f) << b->name << " sticks out at the top";
            }
        }
    }
}

TEST(MenuLayout, TheGarageTabsAndCarArrowsStayClearOfTheirNeighboursAtEveryAspectRatio) {
    MenuFixture f;
    MenuController::openOnScreen = "garage";
    f.boot();
    f.game().step(3);
    Canvas& canvas = f.screens().canvas();
    // The comparisons are strict, so rectangles that merely touch do not overlap: one spanning 0
    // to 100 and one starting at 100 are clear of each other.
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    for (const auto& [name, width] : {std::pair{"4:3", 960}, std::pair{"5:4", 900}, std::pair{"16:10", 1152},
                                      std::pair{"16:9", 1280}, std::pair{"21:9", 1680}}) {
        SCOPED_TRACE(name);
        canvas.setScreenSize(width, 720);
        f.game().step();  // the garage fits its bar to the new width
        canvas.layout();
        for (const char* edge : {"garageBackButton", "garageNextButton"})
            for (const char* tab : {"tab_garage_paint", "tab_garage_decals", "tab_garage_upgrades",
                                    "tab_garage_rims", "plateButton"}) {
                Widget* a = canvas.find(edge);
                Widget* b = canvas.find(tab);
                // Both lookups are checked before their bounds are read, so a renamed widget fails
                // with its name instead of a null dereference.
                ASSERT_TRUE(a && b) << edge << " or " << tab << " missing";
                EXPECT_FALSE(overlap(a->canvasBounds(), b->canvasBounds())) << tab << " lies over " << edge;
            }
        // The stat panel on the left is drawn over the previous-car arrow where they meet.
        Widget* stats = canvas.find("statPanel");
        Widget* prev = canvas.find("carPrevButton");
        Widget* next = canvas.find("carNextButton");
        ASSERT_TRUE(stats && prev && next);
        EXPECT_FALSE(overlap(stats->canvasBounds(), prev->canvasBounds())) << "the stat panel covers <";
        const Rect p = prev->canvasBounds(), n = next->canvasBounds();
        // Arrows placed evenly about the middle have centres that add up to the canvas width: on
        // 1280, centres at 200 and 1080 give 1280. The sum may be off by 1, which is half a unit
        // at the midpoint.
        EXPECT_NEAR(p.x + p.width / 2 + n.x + n.width / 2, canvas.size().x, 1.0f)
            << "the arrows sit off-centre";
    }
}

}  // namespace
}  // namespace ks::testing
