/*
 * Runs coroutine routines and delayed calls in a headless game, one frame at a time, and compares
 * the journal they leave with the expected one. Runner supplies the routines, which write entries
 * around their suspensions, several of them with the frame number they resumed on. RoutineTest
 * offers a game with one object and one Runner, while the tests that go through cases or several
 * games build their own. The first step runs as frame 0, so an entry marked @3 was written during
 * the fourth step.
 */
#include "platform/engine/routine.h"

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "tests/platform/engine/probe.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

// A behaviour whose routines write into a journal; tests start the routines they need.
class Runner : public BehaviourOf<Runner> {
  public:
    explicit Runner(Journal* j) : j(j) {}
    Journal* j;

    // Needs n resumptions to end: with n = 2 it writes s0 when started, s1 on the first step and
    // s.done on the second. The tag is taken by value because the coroutine goes on using it long
    // after the caller's argument is gone.
    Routine steps(std::string tag, int n) {
        for (int i = 0; i < n; ++i) {
            j->push_back(tag + std::to_string(i));
            co_await NextFrame{};
        }
        j->push_back(tag + ".done");
    }
    Routine gameSeconds(float s) {
        co_await WaitForSeconds{s};
        j->push_back("game@" + std::to_string(Time::frameCount()));
    }
    Routine realSeconds(float s) {
        co_await WaitForRealSeconds{s};
        j->push_back("real@" + std::to_string(Time::frameCount()));
    }
    Routine child() {
        j->push_back("child.begin");
        co_await NextFrame{};
        j->push_back("child.end");
    }
    Routine parent() {
        j->push_back("parent.begin");
        co_await child();
        j->push_back("parent.after@" + std::to_string(Time::frameCount()));
    }
    // Takes a pointer so that the test can flip the flag while the routine waits; the flag has to
    // outlive the wait.
    Routine until(const bool* flag) {
        co_await WaitUntil{[flag] { return *flag; }};
        j->push_back("until@" + std::to_string(Time::frameCount()));
    }
    // An awaitable that is not one of the wait types: ready() tells when to go on, and the await
    // hands back the reply, whose text was filled in meanwhile.
    struct Reply {
        bool done = false;
        std::string text;
        bool ready() const { return done; }
    };
    Routine external(const Reply* r) {
        const Reply& got = co_await *r;
        j->push_back("reply@" + std::to_string(Time::frameCount()) + ":" + got.text);
    }
    Routine selfDestruct() {
        co_await NextFrame{};
        // The next line still reads j through this, so the Runner's memory has to outlast the
        // destroy call at least until the routine suspends.
        GameObject::destroy(gameObject());
        j->push_back("after-destroy");  // the routine still runs to its next suspension
        co_await NextFrame{};
        j->push_back("never");
    }
    Routine throws() {
        // Suspending first makes the exception come out of a game step and not out of
        // startRoutine.
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }
};

// Members are built in this order: the game must exist before an object is created in it, and j,
// declared first, outlives the game and the routines that hold its address.
struct RoutineTest : ::testing::Test {
    Journal j;
    HeadlessGame game;
    GameObject& go = GameObject::create("runner");
    Runner& r = go.addComponent<Runner>(&j);
};

TEST_F(RoutineTest, StartRunsSynchronouslyToTheFirstSuspensionThenOnceAFrame) {
    RoutineHandle h = r.startRoutine(r.steps("s", 2));
    EXPECT_EQ(j, (Journal{"s0"}));
    EXPECT_TRUE(h.isRunning());
    game.step();
    EXPECT_EQ(j, (Journal{"s0", "s1"}));
    game.step();
    EXPECT_EQ(j, (Journal{"s0", "s1", "s.done"}));
    EXPECT_FALSE(h.isRunning());
}

TEST_F(RoutineTest, WaitForSecondsUsesGameTimeAndRealSecondsDoNot) {
    game.setFrameSeconds(0.1);
    Time::setTimeScale(0.0f);
    r.startRoutine(r.gameSeconds(0.25f));
    r.startRoutine(r.realSeconds(0.25f));
    // Ten steps run frames 0 to 9. At 0.1 s a frame, real time first passes 0.25 s on frame 3,
    // where it stands at 0.3 s.
    game.step(10);
    EXPECT_EQ(j, (Journal{"real@3"})) << "with the game paused only the real-time wait ends";
    Time::setTimeScale(1.0f);
    game.step(4);
    // Game time starts moving after frame 10's clock step: 0.1 s per frame, due at 0.25 s → frame 13.
    EXPECT_EQ(j, (Journal{"real@3", "game@13"}));
}

TEST(Routines, WaitsEndOnTheFrameTheirTimeIsReachedDespiteRounding) {
    // Ten 0.1 s frames add up to 0.9999999999999999 s in double, and 0.1f is a hair above 0.1.
    struct Case {
        double frame;
        float wait;
        // The frameCount read at the moment of resuming, which equals the number of frame lengths
        // passed: 2.3 s at 0.05 s a frame gives 46.
        int64_t frameSeen;
    };
    const Case cases[] = {
        {0.1, 1.0f, 10}, {0.1, 0.1f, 1}, {1.0 / 60, 1.0f, 60}, {0.1, 0.3f, 3}, {0.05, 2.3f, 46}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "wait " << c.wait << " s at frames of " << c.frame << " s");
        Journal j;
        HeadlessGame game(c.frame);
        auto& r = GameObject::create("r").addComponent<Runner>(&j);
        r.startRoutine(r.gameSeconds(c.wait));
        r.startRoutine(r.realSeconds(c.wait));
        // No frame has the number -1, so a call that is not made cannot pass for one made on frame
        // 0.
        int64_t invoked = -1;
        r.invoke("x", c.wait, [&] { invoked = Time::frameCount(); });
        // Frame n runs in step n + 1. For frameSeen = 10 the 13 steps cover frames 0 to 12, so a
        // wait that ends a frame late shows up with its wrong number.
        game.step(static_cast<int>(c.frameSeen) + 3);
        const std::string at = std::to_string(c.frameSeen);
        EXPECT_EQ(j, (Journal{"game@" + at, "real@" + at}));
        EXPECT_EQ(invoked, c.frameSeen);
    }
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndBeforeTheParentGoesOn) {
    r.startRoutine(r.parent());
    EXPECT_EQ(j, (Journal{"parent.begin", "child.begin"}));
    game.step();
    // One step does it all: the child resumes and ends, and the parent goes on within the same
    // frame 0 without losing a frame in between.
    EXPECT_EQ(j, (Journal{"parent.begin", "child.begin", "child.end", "parent.after@0"}));
}

TEST_F(RoutineTest, WaitUntilAndExternalRepliesAreTestedInTheRoutineStep) {
    bool flag = false;
    Runner::Reply reply;
    r.startRoutine(r.until(&flag));
    r.startRoutine(r.external(&reply));
    game.step(3);
    EXPECT_TRUE(j.empty());
    flag = true;
    reply.done = true;
    reply.text = "ok";
    // The three steps before took frames 0 to 2, so this one is frame 3. Flag and reply changed
    // between steps, and both routines notice on the next one.
    game.step();
    EXPECT_EQ(j, (Journal{"until@3", "reply@3:ok"}));
}

TEST_F(RoutineTest, EndOfFrameResumesAfterRender) {
    Journal order;
    game.engine().hooks().render = [&] { order.push_back("render"); };
    struct Local {
        // A local class cannot reach the test's variables, so the journal comes in as a parameter,
        // which the coroutine frame keeps. Captures of a lambda would live in the lambda object
        // instead and be gone with it.
        static Routine eof(Journal* o) {
            co_await EndOfFrame{};
            o->push_back("eof");
            co_await EndOfFrame{};
            o->push_back("eof2");
        }
    };
    r.startRoutine(Local::eof(&order));
    game.step();
    EXPECT_EQ(order, (Journal{"render", "eof"}));
    game.step();
    EXPECT_EQ(order, (Journal{"render", "eof", "render", "eof2"}));
}

TEST(Routines, WhatStopsARoutineAndWhatDoesNot) {
    struct Case {
        const char* what;
        std::function<void(GameObject&, Runner&)> act;
        bool keepsRunning;
    };
    // Disabling is the one act a routine survives. Losing the active state ends it, even when just
    // a parent is switched off.
    const Case cases[] = {
        {"disabling the behaviour", [](GameObject&, Runner& b) { b.setEnabled(false); }, true},
        {"deactivating its object", [](GameObject& g, Runner&) { g.setActive(false); }, false},
        {"deactivating a parent",
         [](GameObject& g, Runner&) {
             auto& p = GameObject::create("parent");
             g.transform().setParent(&p.transform());
             p.setActive(false);
         },
         false},
        {"destroying the behaviour", [](GameObject&, Runner& b) { GameObject::destroy(b); }, false},
        {"destroying its object", [](GameObject& g, Runner&) { GameObject::destroy(g); }, false},
        {"stopAllRoutines", [](GameObject&, Runner& b) { b.stopAllRoutines(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Journal jj;
        HeadlessGame g;
        auto& obj = GameObject::create("o");
        auto& b = obj.addComponent<Runner>(&jj);
        RoutineHandle h = b.startRoutine(b.steps("s", 100));
        g.step();
        c.act(obj, b);
        // Taken after the act, so s0 and s1 do not count. With 100 steps to go the routine cannot
        // end by itself in these few frames, so an ended handle can come from the act alone.
        size_t before = jj.size();
        g.step(2);
        EXPECT_EQ(h.isRunning(), c.keepsRunning);
        EXPECT_EQ(jj.size() > before, c.keepsRunning);
    }
}

TEST(Routines, HandleFromAnEarlierGameReadsAsEnded) {
    Journal j;
    // Declared outside the block so that the handle outlives the game it came from.
    RoutineHandle old;
    {
        HeadlessGame game;
        auto& r = GameObject::create("r").addComponent<Runner>(&j);
        old = r.startRoutine(r.steps("a", 100));
        EXPECT_TRUE(old.isRunning());
    }
    HeadlessGame game;
    auto& r = GameObject::create("r").addComponent<Runner>(&j);
    // Like the old one, this is the first routine of its game, so a handle that matched by
    // position or running number alone could take it for its own.
    RoutineHandle fresh = r.startRoutine(r.steps("b", 100));
    EXPECT_TRUE(fresh.isRunning());
    EXPECT_FALSE(old.isRunning()) << "a new game's routine must not answer for an old handle";
}

TEST_F(RoutineTest, StopRoutineEndsOnlyThatRoutine) {
    RoutineHandle a = r.startRoutine(r.steps("a", 100));
    RoutineHandle b = r.startRoutine(r.steps("b", 100));
    r.stopRoutine(a);
    game.step();
    EXPECT_FALSE(a.isRunning());
    EXPECT_TRUE(b.isRunning());
    // a0 was written by the start itself, before the stop; the step adds nothing to it.
    EXPECT_EQ(only(j, "a"), (Journal{"a0"}));
    EXPECT_EQ(only(j, "b"), (Journal{"b0", "b1"}));
}

TEST_F(RoutineTest, AHandleOfAnEndedRoutineNeverAnswersForOneStartedLater) {
    // Ended routines give their bookkeeping and frames to the next ones; the old handle must stay ended
    // and stopping through it must leave the newcomer alone.
    RoutineHandle old = r.startRoutine(r.steps("a", 1));
    game.step(3);
    ASSERT_FALSE(old.isRunning());
    RoutineHandle fresh = r.startRoutine(r.steps("b", 3));
    EXPECT_FALSE(old.isRunning());
    r.stopRoutine(old);
    // b needs three resumptions to end. Two steps bring it to b2 and still running; the two after
    // that write b.done and leave one to spare.
    game.step(2);
    EXPECT_TRUE(fresh.isRunning());
    EXPECT_EQ(only(j, "b"), (Journal{"b0", "b1", "b2"}));
    game.step(2);
    EXPECT_EQ(only(j, "b").back(), "b.done");
    EXPECT_FALSE(fresh.isRunning());
}

TEST_F(RoutineTest, RoutineMayDestroyItsOwnObject) {
    RoutineHandle h = r.startRoutine(r.selfDestruct());
    // The first step destroys the object and reaches the second suspension. The other two would
    // write "never" if the routine were resumed again.
    game.step(3);
    EXPECT_EQ(j, (Journal{"after-destroy"}));
    EXPECT_FALSE(h.isRunning());
}

TEST_F(RoutineTest, FailingRoutineIsLoggedAndEnds) {
    Log::setEcho(false);
    Log::startCapture();
    RoutineHandle h = r.startRoutine(r.throws());
    game.step(2);
    EXPECT_FALSE(h.isRunning());
    EXPECT_TRUE(Log::contains("boom"));
    // The log is shared by the whole process, so the echo is switched back on for later tests; the
    // checks above use EXPECT, which does not leave the test early.
    Log::setEcho(true);
}

TEST_F(RoutineTest, InactiveObjectCannotStartARoutine) {
    go.setActive(false);
    RoutineHandle h = r.startRoutine(r.steps("s", 3));
    EXPECT_FALSE(h.isRunning());
    // Neither making the routine nor the refused start runs any of its body. On an active object
    // the start alone would have written s0.
    EXPECT_TRUE(j.empty());
}

TEST_F(RoutineTest, DelayedCallsFireOnGameTimeAndStopWithTheirBehaviour) {
    game.setFrameSeconds(0.1);
    int once = 0, repeats = 0;
    r.invoke("once", 0.25f, [&] { ++once; });
    // First delay 0, then a period of 0.2 s: due at 0, 0.2, 0.4 and 0.6 s of game time.
    r.invokeRepeating("tick", 0.0f, 0.2f, [&] { ++repeats; });
    EXPECT_TRUE(r.isInvoking("once"));
    game.step(3);  // times 0, 0.1, 0.2 during the frames
    EXPECT_EQ(once, 0);
    game.step();  // 0.3
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(r.isInvoking("once"));
    EXPECT_EQ(repeats, 2) << "fires at 0 and 0.2";
    Time::setTimeScale(0.0f);
    game.step();  // the clock already stands at 0.4 s: the pause holds it from this frame's end on
    EXPECT_EQ(repeats, 3);
    game.step(5);
    EXPECT_EQ(repeats, 3) << "a paused game fires no delayed call";
    Time::setTimeScale(1.0f);
    r.setEnabled(false);
    game.step(3);  // 0.4, 0.5, 0.6
    EXPECT_EQ(repeats, 4) << "disabling does not cancel delayed calls";
    r.cancelInvoke("tick");
    // Without a name this asks about any pending call: "once" has fired and "tick" was just
    // cancelled.
    EXPECT_FALSE(r.isInvoking());
    game.step(5);
    EXPECT_EQ(repeats, 4);
}

TEST_F(RoutineTest, DestroyCancelsDelayedCalls) {
    int fired = 0;
    r.invoke("later", 0.05f, [&] { ++fired; });
    // Destroyed before the first step, while the call is still pending.
    GameObject::destroy(go);
    game.step(10);
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace ks::testing
