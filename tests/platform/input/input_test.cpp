/*
 * Checks how raw device events become axes, key states, touches, wheel turns and tilt. A test
 * tells the scripted backend what the player did, calls frame() to poll once, and then reads
 * Input, so everything reported between two polls belongs to one frame. Input is static and its
 * results depend on earlier frames, which is why the steps inside a test cannot be reordered. The
 * shared fixture resets it around each test.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/input/input_backend_fixture.h"
#include "platform/input/scripted_input_backend.h"

namespace ks {
namespace {

class InputTest : public InputBackendTest<ScriptedInputBackend> {
  protected:
    // One poll is one frame. The default of 0.1 s moves a key-driven axis by 0.3, the number that
    // the expected values below build on.
    void frame(float dt = 0.1f) { Input::poll(dt); }
};

TEST_F(InputTest, HeldKeyRampsAxisAtThreePerSecondAndBackToZero) {
    struct Step {
        const char* what;
        Key press, release;
        float expected;
    };
    // 0.1 s frames: 0.3 per frame toward the target, clamped at the ends.
    const Step steps[] = {
        {"D pressed", Key::D, Key::None, 0.3f},
        {"D held", Key::None, Key::None, 0.6f},
        {"D held", Key::None, Key::None, 0.9f},
        {"D held, capped", Key::None, Key::None, 1.0f},
        {"D released", Key::None, Key::D, 0.7f},
        {"nothing held", Key::None, Key::None, 0.4f},
        {"nothing held", Key::None, Key::None, 0.1f},
        {"nothing held, settles on 0", Key::None, Key::None, 0.0f},
    };
    // Each row goes on from the axis value the previous one left. Key::None means that no key
    // event happens in that frame, not that nothing is held.
    for (const Step& s : steps) {
        if (s.press != Key::None) backend->keyDown(s.press);
        if (s.release != Key::None) backend->keyUp(s.release);
        frame();
        EXPECT_NEAR(Input::getAxis("Horizontal"), s.expected, 1e-5f) << s.what;
    }
}

TEST_F(InputTest, ReversingDirectionSnapsThroughZero) {
    backend->keyDown(Key::RightArrow);
    frame();
    frame();
    ASSERT_NEAR(Input::getAxis(Axis::Horizontal), 0.6f, 1e-5f);
    // Both events fall between two polls, so Input sees the direction change within a single
    // frame.
    backend->keyUp(Key::RightArrow);
    backend->keyDown(Key::LeftArrow);
    frame();
    // From +0.6 a gradual return would still read +0.3; the snap starts the new direction from 0.
    EXPECT_NEAR(Input::getAxis(Axis::Horizontal), -0.3f, 1e-5f);
}

TEST_F(InputTest, VerticalFollowsWAndSAndOppositeKeysCancel) {
    backend->keyDown(Key::W);
    frame();
    EXPECT_NEAR(Input::getAxis("Vertical"), 0.3f, 1e-5f);
    // Down comes from the arrow keys while W is still held: keys of either set feed the same axis,
    // and the 0.3 reached so far is gone after one frame.
    backend->keyDown(Key::DownArrow);  // both directions held: the axis heads back to 0
    frame();
    EXPECT_NEAR(Input::getAxis("Vertical"), 0.0f, 1e-5f);
    EXPECT_EQ(Input::getAxis("Horizontal"), 0.0f);
    EXPECT_EQ(Input::getAxis("Sideways"), 0.0f) << "unknown axis names read 0";
}

TEST_F(InputTest, StickMapsDirectlyOutsideTheDeadZone) {
    struct Case {
        float stickX, expected;
    };
    // The edge of the dead zone is 0.15: 0.149 reads 0 while 0.15 comes through unchanged. Values
    // outside are not rescaled to start from 0, and a stick that reports beyond 1 is cut to 1.
    const Case cases[] = {{0.0f, 0.0f}, {0.1f, 0.0f},   {-0.149f, 0.0f}, {0.15f, 0.15f},
                          {0.5f, 0.5f}, {-0.9f, -0.9f}, {1.0f, 1.0f},    {1.3f, 1.0f}};
    for (const Case& c : cases) {
        backend->setStick({c.stickX, 0});
        frame();
        EXPECT_NEAR(Input::getAxis(Axis::Horizontal), c.expected, 1e-6f) << "stick x " << c.stickX;
    }
}

TEST_F(InputTest, TriggersDriveVerticalAsGasAndBrake) {
    // The first argument is the left trigger and the second the right: right pushes the axis up,
    // left pulls it down.
    backend->setTriggers(0, 0.8f);
    frame();
    EXPECT_NEAR(Input::getAxis(Axis::Vertical), 0.8f, 1e-6f);
    backend->setTriggers(1, 0);
    frame();
    EXPECT_NEAR(Input::getAxis(Axis::Vertical), -1.0f, 1e-6f);
    backend->setTriggers(0.1f, 0);  // a resting trigger is inside the dead zone
    frame();
    EXPECT_EQ(Input::getAxis(Axis::Vertical), 0.0f);
}

TEST_F(InputTest, TriggersCountAsButtonsPastHalfAndLetGoBelowTheLowerPull) {
    struct Step {
        float pull;
        bool held;
    };
    // Pulled past half it is pressed; it stays pressed down to the lower pull, so a wavering finger
    // does not press it twice.
    const Step steps[] = {{0.3f, false}, {0.5f, true},  {0.4f, true},
                          {0.36f, true}, {0.3f, false}, {0.6f, true}};
    for (const Step& s : steps) {
        backend->setTriggers(s.pull, 0);
        frame();
        EXPECT_EQ(Input::getPadButton(PadButton::LeftTrigger), s.held) << "pulled to " << s.pull;
    }
}

TEST_F(InputTest, APadButtonReleasesTheKeyItPressedWhenTheMapChangesMeanwhile) {
    // While this map is in force X acts as the N key.
    Input::setPadRemap({{PadButton::X, Key::N}});
    backend->padDown(PadButton::X);
    frame();
    EXPECT_TRUE(Input::getKey(Key::N));
    EXPECT_FALSE(Input::getKey(Key::Return));
    Input::setPadRemap({});  // the bindings were reset while X was held
    backend->padUp(PadButton::X);
    // The key let go must be the one chosen at the press. Looking X up again in the emptied map
    // would miss N and leave it held.
    frame();
    EXPECT_FALSE(Input::getKey(Key::N)) << "nitro stuck on after the button was let go";
    // The release must not press the key that X stands for under the new map either.
    EXPECT_FALSE(Input::getKey(Key::Return));
}

TEST_F(InputTest, StrongerOfStickAndKeysWins) {
    backend->keyDown(Key::A);
    backend->setStick({0.5f, 0});
    // The larger value wins whatever its sign, so 0.5 beats -0.3; the two are not added together.
    frame();  // keys at -0.3, stick at 0.5
    EXPECT_NEAR(Input::getAxis(Axis::Horizontal), 0.5f, 1e-6f);
    frame();
    // The keys go on ramping while the stick is in use, which is how they get to -0.9 by the third
    // frame and take over.
    frame();  // keys at -0.9
    EXPECT_NEAR(Input::getAxis(Axis::Horizontal), -0.9f, 1e-5f);
}

TEST_F(InputTest, KeyEdgesLastOneFrameAndATapWithinAFrameStillCounts) {
    backend->keyDown(Key::Space);
    frame();
    EXPECT_TRUE(Input::getKeyDown(Key::Space));
    EXPECT_TRUE(Input::getKey(Key::Space));
    EXPECT_TRUE(Input::anyKeyDown());
    // No event arrives before this poll: the down edge must end by itself while the key stays
    // held.
    frame();
    EXPECT_FALSE(Input::getKeyDown(Key::Space));
    EXPECT_TRUE(Input::getKey(Key::Space));
    backend->keyUp(Key::Space);
    frame();
    EXPECT_TRUE(Input::getKeyUp(Key::Space));
    EXPECT_FALSE(Input::getKey(Key::Space));

    // Press and release both fall before the next poll. The press is shown in the first frame and
    // the release is put off to the second, so neither edge hides the other.
    backend->tapKey(backKey);
    frame();
    EXPECT_TRUE(Input::getKeyDown(Key::Escape)) << "a quick tap of Back would be lost";
    EXPECT_FALSE(Input::getKeyUp(Key::Escape));
    frame();
    EXPECT_TRUE(Input::getKeyUp(Key::Escape));
    EXPECT_FALSE(Input::getKey(Key::Escape));
}

TEST_F(InputTest, TouchesGoThroughTheirPhasesPerFinger) {
    std::vector<std::pair<int, TouchPhase>> events;
    // Records each phase change in order for the comparison at the end. The subscription is kept
    // in a variable for the whole test.
    auto sub =
        Input::touchChanged.subscribe([&](const Touch& t) { events.emplace_back(t.fingerId, t.phase); });

    backend->touchBegin(1, {100, 100});
    backend->mouseDown({500, 300});
    frame();
    // Touches are listed in order of arrival, so index 0 is finger 1 and index 1 is the mouse with
    // finger id 0; an index is not a finger id.
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::getTouch(1).fingerId, 0) << "the mouse is touch 0";
    EXPECT_EQ(Input::mousePosition(), Vec2(500, 300));

    backend->touchMove(1, {130, 90});
    frame();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    // The move since the last frame: 130 - 100 and 90 - 100.
    EXPECT_EQ(Input::getTouch(0).deltaPosition, Vec2(30, -10));
    EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::Stationary);

    backend->touchEnd(1, {130, 90});
    backend->touchCancel(0);
    frame();
    // A finished touch stays in the list for the frame that shows its last phase and is gone in
    // the next.
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::Canceled);
    frame();
    EXPECT_EQ(Input::touchCount(), 0);

    using P = TouchPhase;
    // The mouse's stationary frame is missing on purpose: a touch that did not change raises no
    // event.
    std::vector<std::pair<int, TouchPhase>> expected{
        {1, P::Began}, {0, P::Began}, {1, P::Moved}, {1, P::Ended}, {0, P::Canceled}};
    EXPECT_EQ(events, expected);
}

TEST_F(InputTest, ATapInsideOneFrameIsSeenBeganThenEnded) {
    backend->touchBegin(2, {10, 10});
    // Began and Ended cannot share one frame, so the end waits for the next poll and the touch
    // lives for two frames.
    backend->touchEnd(2, {10, 10});
    frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, WheelNotchesCountForOneFrame) {
    std::vector<Vec2> seen;
    auto sub = Input::wheelScrolled.subscribe([&](Vec2 at, Vec2) { seen.push_back(at); });
    backend->mouseMove({40, 50});
    backend->scrollWheel({0, 1});
    backend->scrollWheel({0, 2});
    frame();
    // The two turns, 1 and 2, are summed into one delta for the frame, while the event is still
    // raised once per turn.
    EXPECT_EQ(Input::mouseScrollDelta(), Vec2(0, 3));
    EXPECT_EQ(seen, (std::vector<Vec2>{{40, 50}, {40, 50}})) << "each turn is reported where the mouse is";
    frame();
    // Without this reset a single turn would keep scrolling.
    EXPECT_EQ(Input::mouseScrollDelta(), Vec2(0, 0));
}

TEST_F(InputTest, TiltIsEmulatedFromSteeringUntilASensorReports) {
    EXPECT_NEAR(Input::acceleration().x, 0.0f, 1e-6f);
    backend->setStick({-0.6f, 0});
    frame();
    EXPECT_NEAR(Input::acceleration().x, -0.6f, 1e-6f);
    // The emulated vector keeps length 1: with x at -0.6, y is -sqrt(1 - 0.36) = -0.8.
    EXPECT_NEAR(Input::acceleration().y, -0.8f, 1e-6f) << "the rest of gravity points down the device";
    // The stick is still at -0.6, yet from here the sensor's reading is passed on unchanged.
    backend->setTilt({0.25f, -0.9f, -0.3f});
    frame();
    EXPECT_EQ(Input::acceleration(), Vec3(0.25f, -0.9f, -0.3f));
}

TEST_F(InputTest, LosingFocusReleasesEverythingHeld) {
    backend->keyDown(Key::W);
    backend->touchBegin(1, {5, 5});
    frame();
    // The second frame lets the press edge and the Began phase pass, so what follows is seen on
    // input that is simply held.
    frame();
    backend->loseFocus();
    frame();
    EXPECT_FALSE(Input::getKey(Key::W));
    // The release comes with its up edge, so code waiting for the key to be let go is not left
    // hanging.
    EXPECT_TRUE(Input::getKeyUp(Key::W));
    ASSERT_EQ(Input::touchCount(), 1);
    // Canceled instead of Ended, so code that acts on a finished touch does not take the lost
    // focus for a tap.
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Canceled);
}

}  // namespace
}  // namespace ks
