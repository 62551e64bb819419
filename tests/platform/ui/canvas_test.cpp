/*
 * Drives a canvas with scripted taps, drags, wheel turns and window sizes, and checks where
 * widgets land, which one takes a pointer and which events follow. Pointer positions are window
 * pixels with y up. Cases that set no screen size rely on a 1280 x 720 default, where one canvas
 * unit is one pixel, so widget rectangles and pointer positions compare directly. Widgets belong
 * to the canvas tree and the cases hold plain references to them, so a canvas must outlive its use
 * of them. Input and the any-click signal are static and shared between cases.
 */
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/scripted_input_backend.h"
#include "platform/ui/button.h"
#include "platform/ui/mask.h"
#include "platform/ui/scroll_list.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"

namespace ks {
namespace {

// Press and release at one point with no move between, so no drag can begin and the pair counts as
// a click.
void tap(Canvas& canvas, Vec2 at, int pointer = 0) {
    canvas.pointerDown(pointer, at);
    canvas.pointerUp(pointer, at);
}

/// Buttons that write their name into `names` when clicked.
struct ClickLog {
    // Declared before `subs`, so it is destroyed after it: the handlers are dropped while the list
    // they write to still exists.
    std::vector<std::string> names;
    Subscriptions subs;
    // With anchor and pivot both at {0, 0}, `position` is the button's lower-left corner in its
    // parent: {100, 100} with size {200, 200} covers 100 to 300 on both axes. The handler keeps
    // `this`, so a log must stay where it is once a button has been added.
    Button& add(Widget& parent, const std::string& name, Vec2 position, Vec2 size) {
        auto& b = parent.add<Button>(name);
        b.setRect({0, 0}, position, size, {0, 0});
        // `name` is captured by copy because callers pass temporaries, such as "car" +
        // std::to_string(i), that are gone before the click.
        subs += b.onClicked.subscribe([this, name] { names.push_back(name); });
        return b;
    }
};

TEST(CanvasTest, AnchorsPlaceWidgetsAtTwoWindowSizes) {
    Canvas canvas;
    auto& corner = canvas.root().add<Panel>("corner");
    // At 1280 x 720 the right edge is 1280 - 20 = 1260 and the top 720 - 20 = 700, so the
    // lower-left corner is 1060, 600.
    corner.setRect({1, 1}, {-20, -20}, {200, 100}, {1, 1});  // top-right, 20 in
    auto& bar = canvas.root().add<Panel>("bar");
    bar.setAnchors({0, 0}, {1, 0});  // along the bottom, full width less 10 each side
    bar.pivot = {0.5f, 0};
    // On a stretched axis the size is added to the span between the anchors: 1280 - 20 = 1260
    // wide. The centred pivot shares the gap, 10 on each side. The height is a plain 60, as both
    // anchors have y 0.
    bar.sizeDelta = {-20, 60};

    struct Case {
        int w, h;
        Rect cornerPixels, barPixels;  // window pixels, y up
    };
    const Case cases[] = {
        {1280, 720, {1060, 600, 200, 100}, {10, 0, 1260, 60}},
        // Twice as tall and wider than 16:9: scale 2 (height matched), the canvas is 1600 units wide.
        {3200, 1440, {2760, 1200, 400, 200}, {20, 0, 3160, 120}},
    };
    // One canvas goes through both sizes, so the second pass also shows that a resize moves
    // widgets already laid out.
    for (const Case& c : cases) {
        canvas.setScreenSize(c.w, c.h);
        canvas.layout();
        for (auto [w, expected] : {std::pair<Widget*, Rect>{&corner, c.cornerPixels}, {&bar, c.barPixels}}) {
            Rect b = w->canvasBounds();
            // A size can go through the same conversion as a point because canvas to window is a
            // pure scale from the lower-left corner. An offset in that mapping would make the size
            // checks wrong.
            Vec2 mn = canvas.canvasToWindow({b.x, b.y}), sz = canvas.canvasToWindow({b.width, b.height});
            EXPECT_NEAR(mn.x, expected.x, 1e-3f) << w->name << " at " << c.w << "x" << c.h;
            EXPECT_NEAR(mn.y, expected.y, 1e-3f) << w->name << " at " << c.w << "x" << c.h;
            EXPECT_NEAR(sz.x, expected.width, 1e-3f) << w->name << " at " << c.w << "x" << c.h;
            EXPECT_NEAR(sz.y, expected.height, 1e-3f) << w->name << " at " << c.w << "x" << c.h;
        }
        Vec2 inside{c.cornerPixels.x + 5, c.cornerPixels.y + 5};
        EXPECT_EQ(canvas.hitTest(inside), &corner) << c.w << "x" << c.h;
        // Five pixels outside the corner there is just the root, which takes no pointers itself,
        // so the hit is null.
        EXPECT_EQ(canvas.hitTest({c.cornerPixels.x - 5, c.cornerPixels.y - 5}), nullptr) << c.w << "x" << c.h;
    }
}

TEST(CanvasTest, MatchingWidthScalesByWidthInstead) {
    Canvas canvas;
    canvas.matchWidthOrHeight = 0;
    canvas.setScreenSize(640, 480);
    // Width alone decides: 640 / 1280 = 0.5, and the canvas is then 480 / 0.5 = 960 units tall.
    // Matching height would have given 480 / 720, about 0.67.
    EXPECT_FLOAT_EQ(canvas.scaleFactor(), 0.5f);
    EXPECT_FLOAT_EQ(canvas.size().x, 1280);
    EXPECT_FLOAT_EQ(canvas.size().y, 960);
}

TEST(CanvasTest, RotationAndScaleTurnTheHitAreaAboutThePivot) {
    Canvas canvas;
    auto& bar = canvas.root().add<Panel>("bar");
    bar.setRect({0.5f, 0.5f}, {0, 0}, {400, 40});
    bar.rotation = 90;  // now a tall, thin bar through the centre
    // Turned about its centre at 640, 360, the bar covers x 620 to 660 and y 160 to 560, so 150 up
    // is inside and 150 to the right is outside.
    EXPECT_NE(canvas.hitTest({640, 360 + 150}), nullptr);
    EXPECT_EQ(canvas.hitTest({640 + 150, 360}), nullptr);
    bar.rotation = 0;
    // Half of 400 is 200 wide, so the bar reaches 100 either side of the centre: 90 hits and 110
    // misses.
    bar.scale = {0.5f, 1};
    EXPECT_NE(canvas.hitTest({640 + 90, 360}), nullptr);
    EXPECT_EQ(canvas.hitTest({640 + 110, 360}), nullptr);
}

TEST(CanvasTest, TopmostButtonTakesTheClick) {
    Canvas canvas;
    ClickLog clicks;
    auto& under = clicks.add(canvas.root(), "under", {100, 100}, {200, 200});
    auto& panel = canvas.root().add<Widget>("panel");
    // The panel covers the whole canvas, yet a plain Widget takes no pointers, so a tap beside
    // "over" still reaches "under".
    panel.stretch();
    clicks.add(panel, "over", {150, 150}, {200, 200});

    tap(canvas, {200, 200});  // inside both: the later one is drawn on top
    tap(canvas, {120, 120});  // only under
    EXPECT_EQ(clicks.names, (std::vector<std::string>{"over", "under"}));

    // Order among siblings decides before depth in the tree: "under" now comes after the whole
    // panel, and so lies above the panel's child "over" too.
    under.setAsLastSibling();
    clicks.names.clear();
    tap(canvas, {200, 200});
    EXPECT_EQ(clicks.names, (std::vector<std::string>{"under"})) << "brought to the front, it wins";
}

TEST(CanvasTest, HiddenOrNonInteractableWidgetsLetPointersThrough) {
    struct Case {
        const char* how;
        void (*hide)(Button& top, Widget& holder);
    };
    const Case cases[] = {
        {"deactivated", [](Button& top, Widget&) { top.setActive(false); }},
        {"invisible", [](Button& top, Widget&) { top.visible = false; }},
        {"not interactable", [](Button& top, Widget&) { top.interactable = false; }},
        {"parent deactivated", [](Button&, Widget& holder) { holder.setActive(false); }},
        {"parent not interactable", [](Button&, Widget& holder) { holder.interactable = false; }},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        ClickLog clicks;
        clicks.add(canvas.root(), "bottom", {0, 0}, {300, 300});
        auto& holder = canvas.root().add<Widget>("holder");
        holder.stretch();
        auto& top = clicks.add(holder, "top", {0, 0}, {300, 300});
        // "bottom" has the same rectangle, so a tap that passes through "top" must land there. An
        // empty log would mean the hidden button still swallowed it.
        c.hide(top, holder);
        tap(canvas, {150, 150});
        EXPECT_EQ(clicks.names, (std::vector<std::string>{"bottom"})) << "top button " << c.how;
    }
}

TEST(CanvasTest, EveryClickIsAnnouncedBeforeTheButtonsOwnHandler) {
    Canvas canvas;
    std::vector<std::string> order;
    // The signal is static and hears buttons of all canvases; the returned handle has to be kept
    // for as long as the announcements are wanted.
    auto any = Button::anyClicked.subscribe([&](Button& b) { order.push_back("click sound for " + b.name); });
    auto& restart = canvas.root().add<Button>("restartButton");
    auto own = restart.onClicked.subscribe([&] { order.push_back("restart"); });
    tap(canvas, {640, 360});
    // Disabled after the real tap, so `order` must still hold just the two entries from that tap.
    restart.interactable = false;
    restart.simulateClick();  // a shortcut key on a disabled button does nothing either
    EXPECT_EQ(order, (std::vector<std::string>{"click sound for restartButton", "restart"}));
}

TEST(CanvasTest, TestsTapWidgetsByNameOnlyWhereAPlayerCould) {
    Canvas canvas;
    ClickLog clicks;
    auto& restart = clicks.add(canvas.root(), "restartButton", {100, 100}, {200, 100});
    EXPECT_TRUE(canvas.tap("restartButton"));
    auto& popup = canvas.root().add<Panel>("popup", Color{0, 0, 0, 0.6f});
    popup.stretch();  // a dimmer over everything swallows taps
    // The tap is refused because the dimmer would take a pointer at the button's place, though the
    // button itself is active and enabled.
    EXPECT_FALSE(canvas.tap(restart));
    // With the dimmer gone, the next refusal can come only from the button being inactive.
    popup.setActive(false);
    restart.setActive(false);
    EXPECT_FALSE(canvas.tap("restartButton"));
    EXPECT_FALSE(canvas.tap("noSuchButton"));
    EXPECT_EQ(clicks.names, (std::vector<std::string>{"restartButton"}));
}

TEST(CanvasTest, AClickNeedsTheReleaseOverThePressedButton) {
    Canvas canvas;
    ClickLog clicks;
    auto& a = clicks.add(canvas.root(), "a", {0, 0}, {100, 100});
    clicks.add(canvas.root(), "b", {200, 0}, {100, 100});
    canvas.pointerDown(0, {50, 50});
    EXPECT_TRUE(a.isPressed());
    // The press stays with `a` while the pointer crosses to `b`: `b` gets no click as it never had
    // the press, and `a` gets none as the release is outside it.
    canvas.pointerMove(0, {250, 50});
    canvas.pointerUp(0, {250, 50});
    EXPECT_FALSE(a.isPressed());
    EXPECT_TRUE(clicks.names.empty()) << "sliding off a onto b clicked " << clicks.names.size() << " times";
}

TEST(CanvasTest, DragDeltasAddUpAndStayWithTheCapturingWidget) {
    Canvas canvas;
    auto& knob = canvas.root().add<Panel>("knob");
    knob.setRect({0, 0}, {100, 100}, {100, 100}, {0, 0});
    std::vector<std::string> events;
    Vec2 sum{0, 0};
    auto s1 = knob.onBeginDrag.subscribe([&](const PointerEvent&) { events.push_back("begin"); });
    auto s2 = knob.onDrag.subscribe([&](const PointerEvent& e) {
        events.push_back("drag");
        sum += e.delta;
    });
    auto s3 = knob.onEndDrag.subscribe([&](const PointerEvent&) { events.push_back("end"); });
    auto s4 = knob.onClick.subscribe([&](const PointerEvent&) { events.push_back("click"); });

    canvas.pointerDown(3, {150, 150});
    // Four units start nothing, but they are not lost: the first drag event reports 180 - 150 =
    // 30, not the 26 since this move.
    canvas.pointerMove(3, {154, 150});  // under the drag threshold
    EXPECT_TRUE(events.empty());
    canvas.pointerMove(3, {180, 150});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(sum, Vec2(30, 0)) << "the first drag carries the way from the press";
    // This step adds 600 - 180 = 420 and 500 - 150 = 350, which brings the sum to 450, 350.
    canvas.pointerMove(3, {600, 500});  // far outside the knob: still its drag
    EXPECT_EQ(sum, Vec2(450, 350));
    canvas.pointerUp(3, {600, 500});
    // No "click" is logged: a press that became a drag ends as a drag.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "drag", "drag", "end"}));
}

TEST(CanvasTest, TwoPointersPressTwoButtonsAtOnce) {
    Canvas canvas;
    ClickLog clicks;
    auto& gas = clicks.add(canvas.root(), "gas", {1000, 0}, {200, 200});
    auto& brake = clicks.add(canvas.root(), "brake", {0, 0}, {200, 200});
    canvas.pointerDown(1, {1100, 100});
    canvas.pointerDown(2, {100, 100});
    EXPECT_TRUE(gas.isPressed());
    EXPECT_TRUE(brake.isPressed());
    EXPECT_EQ(canvas.pressedBy(1), &gas);
    EXPECT_EQ(canvas.pressedBy(2), &brake);
    // Pointer 2 moves while pointer 1 is still down; a press is tracked by pointer id, so neither
    // disturbs the other.
    canvas.pointerMove(2, {110, 100});
    canvas.pointerUp(1, {1100, 100});
    EXPECT_FALSE(gas.isPressed());
    EXPECT_TRUE(brake.isPressed()) << "releasing one finger must not release the other";
    canvas.pointerUp(2, {110, 100});
    EXPECT_EQ(clicks.names, (std::vector<std::string>{"gas", "brake"}));
}

TEST(CanvasTest, AScrollListTakesTheDragFromAnItemButton) {
    Canvas canvas;
    auto& list = canvas.root().add<ScrollList>("cars");
    list.setRect({0, 0}, {0, 0}, {300, 400}, {0, 0});
    // Padding and spacing are cleared to keep the sums plain: ten items of 100 make 1000, less the
    // 400 in view leaves 600 to scroll.
    list.padding = 0;
    list.spacing = 0;
    ClickLog clicks;
    for (int i = 0; i < 10; ++i) {
        auto& item = clicks.add(list.content(), "car" + std::to_string(i), {0, 0}, {0, 100});
        item.sizeDelta = {0, 100};
    }
    canvas.layout();
    EXPECT_FLOAT_EQ(list.maxScrollOffset(), 600);
    EXPECT_EQ(canvas.hitTest({150, 350}), list.find("car0"));

    // The press lands on car0, which fills y 300 to 400. Once the move becomes a drag the list
    // takes it over, and the button loses its click.
    canvas.pointerDown(0, {150, 350});
    canvas.pointerMove(0, {150, 500});  // drag up by 150
    canvas.pointerUp(0, {150, 500});
    EXPECT_TRUE(clicks.names.empty()) << "a scroll must not click the car under the finger";
    EXPECT_FLOAT_EQ(list.scrollOffset(), 150);
    canvas.layout();
    // Scrolled by 150, car0 has moved up to 450 to 550 and car1 to 350 to 450, so y 380 is car1.
    EXPECT_EQ(canvas.hitTest({150, 380}), list.find("car1"));
    // Items scrolled outside the list are clipped: a point above it hits nothing.
    EXPECT_EQ(canvas.hitTest({150, 450}), nullptr);

    canvas.pointerDown(0, {150, 100});
    // A pull of 4900 units is far beyond the end and is held at the maximum of 600.
    canvas.pointerMove(0, {150, 5000});
    canvas.pointerUp(0, {150, 5000});
    EXPECT_FLOAT_EQ(list.scrollOffset(), 600) << "scrolling stops at the last item";

    canvas.pointerScroll({150, 200}, {0, 2});  // the wheel turned away from the player: back toward the top
    EXPECT_FLOAT_EQ(list.scrollOffset(), 600 - 2 * list.wheelStep);
    canvas.pointerScroll({900, 200}, {0, 2});  // not over the list
    EXPECT_FLOAT_EQ(list.scrollOffset(), 600 - 2 * list.wheelStep);
}

TEST(CanvasTest, AFlickedListGlidesOnAndSlowsToAStop) {
    Canvas canvas;
    auto& list = canvas.root().add<ScrollList>("levels");
    list.setRect({0, 0}, {0, 0}, {300, 400}, {0, 0});
    // Forty items of 100 in a window of 400 leave some 3600 units to scroll, so the flick has room
    // to slow down before it meets the end.
    for (int i = 0; i < 40; ++i) list.content().add<Panel>("level" + std::to_string(i)).sizeDelta = {0, 100};
    canvas.layout();
    canvas.pointerDown(0, {150, 100});
    // 20 units a frame at 60 frames a second: a flick of about 1200 units per second.
    for (int f = 1; f <= 6; ++f) {
        canvas.pointerMove(0, {150, 100 + 20.0f * f});
        // Time has to pass between the moves: the flick's speed comes from distance over time.
        canvas.update(1 / 60.0f, 1 / 60.0f);
    }
    canvas.pointerUp(0, {150, 220});
    float released = list.scrollOffset();
    EXPECT_GT(list.velocity(), 300);
    // The first argument is game time, zero while paused, and the second is real time, which the
    // glide uses.
    canvas.update(0, 0.1f);  // paused game: the menu list still glides on real time
    float glided = list.scrollOffset() - released;
    EXPECT_GT(glided, 30);
    canvas.update(0, 0.1f);
    EXPECT_LT(list.scrollOffset() - released - glided, glided) << "the glide slows down";
    for (int i = 0; i < 100; ++i) canvas.update(0, 0.1f);
    // Compared exactly: the speed must be set to zero in the end, not just shrink towards it, or
    // the list would creep on for ever.
    EXPECT_EQ(list.velocity(), 0) << "the list comes to rest";
    float rest = list.scrollOffset();
    canvas.update(0, 0.1f);
    EXPECT_EQ(list.scrollOffset(), rest);
}

TEST(CanvasTest, MaskClipsDrawingAndPointers) {
    Canvas canvas;
    auto& mask = canvas.root().add<Mask>("window");
    mask.setRect({0, 0}, {100, 100}, {200, 200}, {0, 0});
    auto& big = mask.add<Panel>("big");
    // The position counts from the mask's corner, so the child covers 0 to 600 on the canvas while
    // the mask shows 100 to 300. The point 350, 350 is inside the child but outside the mask.
    big.setRect({0, 0}, {-100, -100}, {600, 600}, {0, 0});
    EXPECT_EQ(canvas.hitTest({150, 150}), &big);
    EXPECT_EQ(canvas.hitTest({350, 350}), nullptr) << "outside the mask the child cannot be touched";

    const UiDrawList& list = canvas.buildDrawList();
    ASSERT_EQ(list.commands.size(), 1u);
    const Rect& clip = list.commands[0].clip;  // window pixels, y down
    EXPECT_FLOAT_EQ(clip.x, 100);
    // The draw list counts y downwards, so the clip starts at the mask's top edge, y 300 from
    // below, which is 420 from above.
    EXPECT_FLOAT_EQ(clip.y, 720 - 300);
    EXPECT_FLOAT_EQ(clip.width, 200);
    EXPECT_FLOAT_EQ(clip.height, 200);
}

TEST(CanvasTest, SliderFollowsThePointerAndToggleGroupsKeepOneOn) {
    Canvas canvas;
    auto& volume = canvas.root().add<Slider>("volume");
    volume.setRect({0, 0}, {0, 0}, {440, 40}, {0, 0});  // the handle's centre runs from x 20 to 420
    std::vector<float> values;
    auto s = volume.onValueChanged.subscribe([&](float v) { values.push_back(v); });
    // The press alone already sets a value: (120 - 20) / 400 = 0.25. The move to 320 gives 0.75,
    // and 900 is held at 1. The release at the same place reports nothing more.
    canvas.pointerDown(0, {120, 20});
    canvas.pointerMove(0, {320, 25});
    canvas.pointerMove(0, {900, 25});
    canvas.pointerUp(0, {900, 25});
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.75f, 1.0f}));

    auto group = std::make_shared<ToggleGroup>();
    auto& tilt = canvas.root().add<Toggle>("tilt");
    tilt.setRect({0, 0}, {0, 100}, {50, 50}, {0, 0});
    auto& buttons = canvas.root().add<Toggle>("buttons");
    buttons.setRect({0, 0}, {100, 100}, {50, 50}, {0, 0});
    tilt.setGroup(group);
    buttons.setGroup(group);
    tilt.setIsOn(true);
    // Switching "buttons" on must switch "tilt" off through the group they share.
    tap(canvas, {125, 125});
    EXPECT_TRUE(buttons.isOn());
    EXPECT_FALSE(tilt.isOn());
    tap(canvas, {125, 125});
    EXPECT_TRUE(buttons.isOn()) << "the only toggle on in a group cannot switch itself off";
}

TEST(CanvasTest, AClickHandlerMayDestroyItsOwnScreen) {
    Canvas canvas;
    auto& popup = canvas.root().add<Panel>("popup");
    popup.stretch();
    auto& ok = popup.add<Button>("okButton");
    ok.setRect({0.5f, 0.5f}, {0, 0}, {200, 80});
    int clicked = 0;
    auto s = ok.onClicked.subscribe([&] {
        ++clicked;
        // Runs while the button is still sending its click, so destroying may only detach the
        // popup now; the memory has to last until the next update. After that update `popup` and
        // `ok` dangle, and the checks go through the canvas alone.
        popup.destroy();
    });
    tap(canvas, {640, 360});
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(canvas.find("okButton"), nullptr);
    canvas.update(0, 0);  // frees it
    EXPECT_EQ(canvas.hitTest({640, 360}), nullptr);
}

TEST(CanvasTest, InputTouchesReachTheCanvas) {
    // Input is global, so it is reset before and after the case to keep its state from leaking
    // between cases.
    Input::reset();
    auto backend = std::make_unique<ScriptedInputBackend>();
    ScriptedInputBackend& script = *backend;
    // Input takes over the backend; `script` stays valid until setBackend(nullptr) below.
    Input::setBackend(std::move(backend));
    {
        // The inner scope ends the connected canvas before the backend is taken away and Input is
        // reset.
        Canvas canvas;
        canvas.connectInput();
        ClickLog clicks;
        clicks.add(canvas.root(), "play", {500, 300}, {200, 100});
        script.mouseDown({600, 350});
        Input::poll(0.016f);
        script.mouseUp({600, 350});
        script.touchBegin(4, {550, 320});
        // The touch begins and ends within one poll and still has to give a full click; neither
        // half may be dropped or merged away. The drift of one pixel is too small to turn it into
        // a drag.
        script.touchEnd(4, {551, 321});
        Input::poll(0.016f);
        EXPECT_EQ(clicks.names, (std::vector<std::string>{"play", "play"}));
        EXPECT_EQ(Canvas::main(), &canvas);
    }
    Input::setBackend(nullptr);
    Input::reset();
}

}  // namespace
}  // namespace ks
