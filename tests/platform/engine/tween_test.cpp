/*
 * Checks the easing curves and the tweens that apply them over time. Each tween test starts tweens
 * under a headless game with a fixed frame length, steps it a known number of frames and compares
 * the value its setter received. The first frame after the start applies t = 0, so n steps reach n
 * - 1 frame lengths; the expected numbers rest on that. A tween is identified by its target
 * together with a property name, while the value itself travels through the setter callback.
 */
#include "platform/engine/tween.h"

#include <gtest/gtest.h>

#include "platform/engine/time.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

// Shorthand for settings with just a duration and an easing; the other fields keep their defaults
// until a test changes them.
TweenSettings over(float seconds, Ease ease = Ease::Linear) {
    TweenSettings s;
    s.duration = seconds;
    s.ease = ease;
    return s;
}

// Penner's values at t = 0.2, 0.5 and 0.7, worked out from his original (t, b, c, d) forms with b = 0,
// c = 1, d = 1 (overshoot s = 1.70158; elastic period 0.3, or 0.45 for in-out).
TEST(Tween, EveryEasingMatchesPennersFormulas) {
    // Entry i of at belongs to ts[i] below. For example InQuad at 0.7 is 0.49, and OutBounce at
    // 0.2 is 7.5625 * 0.04 = 0.3025. Back and elastic curves leave the 0 to 1 range, so values
    // below 0 or above 1 are right.
    struct Case {
        Ease ease;
        float at[3];
    };
    const Case cases[] = {
        {Ease::Linear, {0.2000000f, 0.5000000f, 0.7000000f}},
        {Ease::InSine, {0.0489435f, 0.2928932f, 0.5460095f}},
        {Ease::OutSine, {0.3090170f, 0.7071068f, 0.8910065f}},
        {Ease::InOutSine, {0.0954915f, 0.5000000f, 0.7938926f}},
        {Ease::InQuad, {0.0400000f, 0.2500000f, 0.4900000f}},
        {Ease::OutQuad, {0.3600000f, 0.7500000f, 0.9100000f}},
        {Ease::InOutQuad, {0.0800000f, 0.5000000f, 0.8200000f}},
        {Ease::InCubic, {0.0080000f, 0.1250000f, 0.3430000f}},
        {Ease::OutCubic, {0.4880000f, 0.8750000f, 0.9730000f}},
        {Ease::InOutCubic, {0.0320000f, 0.5000000f, 0.8920000f}},
        {Ease::InCirc, {0.0202041f, 0.1339746f, 0.2858572f}},
        {Ease::OutCirc, {0.6000000f, 0.8660254f, 0.9539392f}},
        {Ease::InOutCirc, {0.0417424f, 0.5000000f, 0.9000000f}},
        {Ease::InExpo, {0.0039062f, 0.0312500f, 0.1250000f}},
        {Ease::OutExpo, {0.7500000f, 0.9687500f, 0.9921875f}},
        {Ease::InOutExpo, {0.0078125f, 0.5000000f, 0.9687500f}},
        {Ease::InBack, {-0.0464506f, -0.0876975f, 0.0928677f}},
        {Ease::OutBack, {0.7058022f, 1.0876975f, 1.0801995f}},
        {Ease::InOutBack, {-0.0925557f, 0.5000000f, 1.0788335f}},
        {Ease::InElastic, {-0.0019531f, -0.0156250f, 0.1250000f}},
        {Ease::OutElastic, {1.1250000f, 1.0156250f, 1.0039062f}},
        {Ease::InOutElastic, {-0.0039062f, 0.5000000f, 0.9760611f}},
        {Ease::InBounce, {0.0600000f, 0.2343750f, 0.3193750f}},
        {Ease::OutBounce, {0.3025000f, 0.7656250f, 0.9306250f}},
        {Ease::InOutBounce, {0.1137500f, 0.5000000f, 0.9550000f}},
    };
    const float ts[3] = {0.2f, 0.5f, 0.7f};
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(evaluateEase(c.ease, ts[i]), c.at[i], 2e-6)
                << "easing #" << int(c.ease) << " at " << ts[i];
        }
        // The ends must be exact, which the bare formulas do not all give: the exponential 2^(10(t
        // - 1)) is about 0.001 at t = 0. Without this a tween would start or finish slightly off
        // its values.
        EXPECT_EQ(evaluateEase(c.ease, 0.0f), 0.0f) << "easing #" << int(c.ease);
        EXPECT_EQ(evaluateEase(c.ease, 1.0f), 1.0f) << "easing #" << int(c.ease);
    }
}

TEST(Tween, ValueFollowsTheCurveOverGameTimeAndLandsOnTheEnd) {
    HeadlessGame game(0.1);
    float v = -1;
    bool completed = false;
    TweenSettings s = over(1.0f, Ease::InQuad);
    s.onComplete = [&] { completed = true; };
    Tweens::value(
        &v, "v", 10, 20, [&](float x) { v = x; }, s);
    game.step(6);  // the last step ran at t = 0.5
    // InQuad at 0.5 is 0.25, so the value is 10 + 0.25 * 10.
    EXPECT_NEAR(v, 12.5f, 1e-4);
    EXPECT_FALSE(completed);
    // These steps run well past the one-second duration; the value must stop exactly on 20 instead
    // of following the curve further.
    game.step(10);
    EXPECT_EQ(v, 20.0f);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(Tweens::isTweening(&v, "v"));
}

TEST(Tween, RealTimeTweenRunsWhileTheGameIsPaused) {
    HeadlessGame game(0.1);
    // With the time scale at 0 the game clock stands still, so the first tween stays at its start
    // value while frames go on.
    Time::setTimeScale(0.0f);
    float game_ = 0, real = 0;
    Tweens::value(
        &game_, "v", 0, 1, [&](float x) { game_ = x; }, over(1.0f));
    TweenSettings rs = over(1.0f);
    rs.realTime = true;
    // Same property name but another target, so it does not replace the tween above.
    Tweens::value(
        &real, "v", 0, 1, [&](float x) { real = x; }, rs);
    game.step(4);
    EXPECT_EQ(game_, 0.0f);
    // Four frames of 0.1 s, the first at t = 0, leave 0.3 s of real time.
    EXPECT_NEAR(real, 0.3f, 1e-5);
}

TEST(Tween, SameTargetAndPropertyReplacesWithoutCompleting) {
    HeadlessGame game(0.1);
    float v = 0;
    int firstDone = 0, secondDone = 0;
    TweenSettings a = over(1.0f);
    a.onComplete = [&] { ++firstDone; };
    TweenHandle h1 = Tweens::value(
        &v, "alpha", 0, 1, [&](float x) { v = x; }, a);
    float other = 0;
    // The target is still &v although the setter writes other: the pair of target and name decides
    // what replaces what, not the variable written.
    Tweens::value(
        &v, "size", 0, 1, [&](float x) { other = x; }, over(1.0f));  // another property: untouched
    game.step(3);
    TweenSettings b = over(0.5f);
    b.onComplete = [&] { ++secondDone; };
    // Starts while the first alpha tween is at t = 0.2, and the old handle must stop running at
    // once, with no frame in between.
    TweenHandle h2 = Tweens::value(
        &v, "alpha", 5, 6, [&](float x) { v = x; }, b);
    EXPECT_FALSE(h1.isRunning());
    EXPECT_TRUE(h2.isRunning());
    game.step(20);
    // Had the first tween lived on, it would have ended after the shorter second one and left v at
    // 1.
    EXPECT_EQ(v, 6.0f);
    EXPECT_EQ(firstDone, 0);
    EXPECT_EQ(secondDone, 1);
    EXPECT_EQ(other, 1.0f);
}

TEST(Tween, TransformTweensMoveRotateAndScaleAndEndWithTheirObject) {
    HeadlessGame game(0.1);
    auto& go = GameObject::create("sign");
    // Three tweens on one transform run side by side, as moving, scaling and rotating do not
    // replace each other.
    Tweens::move(go.transform(), {10, 0, 0}, over(1.0f));
    Tweens::scale(go.transform(), {3, 3, 3}, over(1.0f));
    Tweens::rotate(go.transform(), eulerToQuat(0, 90, 0), over(1.0f));
    game.step(6);
    // Halfway through a linear second: x is 5 of 10, scale 2 between 1 and 3, the angle 45 of 90.
    EXPECT_NEAR(go.transform().position().x, 5.0f, 1e-4);
    EXPECT_NEAR(go.transform().localScale.y, 2.0f, 1e-4);
    EXPECT_NEAR(go.transform().localEulerAngles().y, 45.0f, 1e-3);
    // Destroyed at half time, so the tweens cannot have run out by themselves before the count is
    // read.
    GameObject::destroy(go);
    game.step();
    EXPECT_EQ(Tweens::runningCount(), 0u) << "a destroyed object's tweens end with it";
}

TEST(Tween, DelayHoldsTheStartAndCurveKeysShapeTheValue) {
    HeadlessGame game(0.1);
    float v = -1;
    TweenSettings s = over(1.0f, Ease::Curve);
    s.delay = 0.5f;
    s.curve.keys = {{0, 0}, {0.5f, 1}, {1, 0}};
    Tweens::value(
        &v, "v", 0, 10, [&](float x) { v = x; }, s);
    // The frames run at 0 to 0.4 s, all inside the delay, so the setter has not been called and v
    // keeps its -1.
    game.step(5);
    EXPECT_EQ(v, -1.0f) << "nothing applies during the delay";
    game.step(3);  // t = 0.2 into the tween
    // The keys rise from 0 to 1 over the first half, so 0.2 gives 0.4, and 0.4 of the way from 0
    // to 10 is 4.
    EXPECT_NEAR(v, 4.0f, 1e-4);
    game.step(10);
    // A custom curve ends on its last key, here 0, so the tween finishes back at its start value
    // and not at 10.
    EXPECT_NEAR(v, 0.0f, 1e-6);
}

TEST(Tween, ColorTweenBlendsEveryChannel) {
    HeadlessGame game(0.25);
    Color c;
    Tweens::color(
        &c, "tint", Color{0, 0, 0, 0}, Color{1, 0.5f, 0.25f, 1}, [&](Color x) { c = x; }, over(1.0f));
    // The third frame is at t = 0.5, so each channel is half its end value; green and blue end
    // differently, which would show a mix-up.
    game.step(3);
    EXPECT_NEAR(c.r, 0.5f, 1e-6);
    EXPECT_NEAR(c.g, 0.25f, 1e-6);
    EXPECT_NEAR(c.b, 0.125f, 1e-6);
    EXPECT_NEAR(c.a, 0.5f, 1e-6);
}

}  // namespace
}  // namespace ks::testing
