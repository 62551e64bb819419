/*
 * Pins down the order of work inside one engine frame and the life cycle of behaviours. Behaviours
 * and hooks append short entries to a journal, the game is stepped by hand, and the journal is
 * compared with the expected sequence. Cases usually step once to get startup entries out of the
 * way, clear the journal and then measure a later frame. The remaining cases cover pause messages,
 * tasks posted from other threads and the quality setting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/routine.h"
#include "platform/engine/time.h"
#include "platform/engine/tween.h"
#include "tests/platform/engine/probe.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

// Marks each step of the frame in the journal from the hook or callback that runs in it.
class StepMarker : public BehaviourOf<StepMarker> {
  public:
    explicit StepMarker(Journal* j) : j_(j) {}
    void start() override {
        startRoutine(nextFrames());
        startRoutine(endOfFrames());
        // Zero delay and zero interval make this fire once per step, so it shows up in the
        // measured frame.
        invokeRepeating("tick", 0, 0, [this] { j_->push_back("invoke"); });
        TweenSettings slow;
        // Long enough that the tween is still running in the measured frame; a finished one would
        // leave no entry.
        slow.duration = 100;
        Tweens::value(
            this, "v", 0, 1, [this](float) { j_->push_back("tween"); }, slow, this);
    }
    void update() override { j_->push_back("update"); }
    void lateUpdate() override { j_->push_back("lateUpdate"); }

  private:
    Routine nextFrames() {
        // The loop waits again after each entry, so the routine reports once in each later frame.
        // The wait comes first, which is why starting it records nothing.
        for (;;) {
            co_await NextFrame{};
            j_->push_back("routine");
        }
    }
    Routine endOfFrames() {
        for (;;) {
            co_await EndOfFrame{};
            j_->push_back("endOfFrame");
        }
    }
    Journal* j_;
};

TEST(FrameOrder, StepsRunInTheDocumentedOrder) {
    Journal j;  // outlives the game: shutdown still reports onDisable/onDestroy
    HeadlessGame game;
    game.engine().hooks().pollInput = [&] { j.push_back("input"); };
    game.engine().hooks().render = [&] { j.push_back("render"); };
    game.engine().postToMainThread([&] { j.push_back("posted"); });
    GameObject::create("marker").addComponent<StepMarker>(&j);
    game.step();  // start() runs here; its routine, delayed call and tween begin
    j.clear();
    // A posted task runs once, so the one from the first frame is used up and the measured frame
    // needs its own.
    game.engine().postToMainThread([&] { j.push_back("posted"); });
    game.step();
    EXPECT_EQ(j, (Journal{"input", "posted", "update", "routine", "invoke", "tween", "lateUpdate", "render",
                          "endOfFrame"}));
}

TEST(FrameOrder, AwakeAndOnEnableRunAtOnceAndStartBeforeTheFirstUpdateInCreationOrder) {
    Journal j;  // outlives the game: shutdown still reports onDisable/onDestroy
    HeadlessGame game;
    auto& a = GameObject::create("a");
    a.addComponent<Probe>(&j, "a");
    EXPECT_EQ(j, (Journal{"a.awake", "a.onEnable"})) << "awake/onEnable must not wait for a frame";
    GameObject::create("b").addComponent<Probe>(&j, "b");
    // All starts come before the first update, and all updates before the first lateUpdate. The
    // frame goes through the behaviours phase by phase, not object by object.
    game.step();
    EXPECT_EQ(j, (Journal{"a.awake", "a.onEnable", "b.awake", "b.onEnable", "a.start", "b.start", "a.update",
                          "b.update", "a.lateUpdate", "b.lateUpdate"}));
    j.clear();
    game.step();
    EXPECT_EQ(j, (Journal{"a.update", "b.update", "a.lateUpdate", "b.lateUpdate"})) << "start runs only once";
}

// Behaviours that override one of the two callbacks, both through separate components, or neither
// are mixed here. Being left out of one phase must not cost a behaviour its place in the other.
TEST(FrameOrder, BehavioursWithOnlyOneOfUpdateAndLateUpdateKeepGettingItInCreationOrder) {
    class UpdateOnly : public BehaviourOf<UpdateOnly> {
      public:
        UpdateOnly(Journal* j, std::string t) : j_(j), t_(std::move(t)) {}
        void update() override { j_->push_back(t_ + ".update"); }
        Journal* j_;
        std::string t_;
    };
    class LateUpdateOnly : public BehaviourOf<LateUpdateOnly> {
      public:
        LateUpdateOnly(Journal* j, std::string t) : j_(j), t_(std::move(t)) {}
        void lateUpdate() override { j_->push_back(t_ + ".lateUpdate"); }
        Journal* j_;
        std::string t_;
    };
    class Idle : public BehaviourOf<Idle> {};
    Journal j;
    HeadlessGame game;
    GameObject::create("a").addComponent<UpdateOnly>(&j, "a");
    GameObject::create("idle").addComponent<Idle>();
    GameObject::create("b").addComponent<LateUpdateOnly>(&j, "b");
    auto& c = GameObject::create("c");
    c.addComponent<UpdateOnly>(&j, "c");
    c.addComponent<LateUpdateOnly>(&j, "c");
    // Three frames are compared because a behaviour dropped from a phase, or moved within it,
    // might show up only after the first one.
    for (int frame = 0; frame < 3; ++frame) {
        j.clear();
        game.step();
        EXPECT_EQ(j, (Journal{"a.update", "c.update", "b.lateUpdate", "c.lateUpdate"})) << "frame " << frame;
    }
    // Switched off and on again, and a newcomer made after the idle ones dropped out, all in order.
    c.setActive(false);
    GameObject::create("d").addComponent<UpdateOnly>(&j, "d");
    game.step();
    // c comes back after d was made, yet must run before it: the order follows creation, not the
    // latest activation. Appending c to the end of a list on activation would break this.
    c.setActive(true);
    j.clear();
    game.step();
    EXPECT_EQ(j, (Journal{"a.update", "c.update", "d.update", "b.lateUpdate", "c.lateUpdate"}));
}

TEST(FrameOrder, BehaviourMadeDuringUpdateStartsAndUpdatesFromTheNextFrame) {
    class Spawner : public BehaviourOf<Spawner> {
      public:
        explicit Spawner(Journal* j) : j_(j) {}
        void update() override {
            // Spawns once, so the second frame shows the newcomer's entries and no further awake.
            if (!spawned_) {
                spawned_ = true;
                GameObject::create("late").addComponent<Probe>(j_, "late");
            }
        }
        bool spawned_ = false;
        Journal* j_;
    };
    Journal j;  // outlives the game: shutdown still reports onDisable/onDestroy
    HeadlessGame game;
    GameObject::create("spawner").addComponent<Spawner>(&j);
    game.step();
    // The newcomer wakes inside the spawner's update, but start, update and lateUpdate are all
    // held back until the next step, even though lateUpdate of this frame had not run yet.
    EXPECT_EQ(j, (Journal{"late.awake", "late.onEnable"}));
    j.clear();
    game.step();
    EXPECT_EQ(j, (Journal{"late.start", "late.update", "late.lateUpdate"}));
}

// The acting object is created first, so its update runs before that of the target. Whatever it
// does to the target must already count when the target's turn comes in the same frame.
TEST(FrameOrder, ChangesMadeDuringUpdateApplyToLaterBehavioursOfTheSameFrame) {
    // The first behaviour acts on the second one during its update; what does the second get this frame?
    class Actor : public BehaviourOf<Actor> {
      public:
        explicit Actor(std::function<void()> act) : act_(std::move(act)) {}
        void update() override { act_(); }
        std::function<void()> act_;
    };
    struct Case {
        const char* what;
        std::function<void(Probe&)> act;
        // The first three cases expect no b.update and no b.lateUpdate: switching off or
        // destroying takes effect in the middle of the frame. The last case is the control that
        // shows both would otherwise arrive.
        Journal second;  // the second behaviour's entries during the frame
    };
    const Case cases[] = {
        {"destroyed", [](Probe& p) { GameObject::destroy(p.gameObject()); }, {"b.onDisable", "b.onDestroy"}},
        {"disabled", [](Probe& p) { p.setEnabled(false); }, {"b.onDisable"}},
        {"deactivated", [](Probe& p) { p.gameObject().setActive(false); }, {"b.onDisable"}},
        {"left alone", [](Probe&) {}, {"b.update", "b.lateUpdate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Journal j;
        HeadlessGame game;
        Probe* target = nullptr;
        // Keeps the action back during the first step, so that the target has started before
        // anything happens to it. It is cleared after use, which makes the action run once.
        bool armed = false;
        GameObject::create("a").addComponent<Actor>([&] {
            if (armed) c.act(*target);
            armed = false;
        });
        // Assigned after the actor exists, because the actor has to be created first. The actor's
        // callback reads this pointer only once armed is set, which happens later still.
        target = &GameObject::create("b").addComponent<Probe>(&j, "b");
        game.step();
        j.clear();
        armed = true;
        game.step();
        EXPECT_EQ(j, c.second);
    }
}

TEST(FrameOrder, DisabledBehaviourGetsNoCallbacksAndStartsWhenEnabled) {
    Journal j;  // outlives the game: shutdown still reports onDisable/onDestroy
    HeadlessGame game;
    auto& go = GameObject::create("x");
    auto& p = go.addComponent<Probe>(&j, "p");
    // Awake and onEnable have already run by this point, but start has not. Three frames pass
    // without it, and enabling brings it in the next step, just before the first update.
    p.setEnabled(false);
    game.step(3);
    EXPECT_EQ(j, (Journal{"p.awake", "p.onEnable", "p.onDisable"}));
    j.clear();
    p.setEnabled(true);
    game.step();
    EXPECT_EQ(j, (Journal{"p.onEnable", "p.start", "p.update", "p.lateUpdate"}));
}

TEST(FrameOrder, InactiveObjectAwakensWhenFirstActivated) {
    Journal j;  // outlives the game: shutdown still reports onDisable/onDestroy
    HeadlessGame game;
    auto& parent = GameObject::create("parent");
    parent.setActive(false);
    auto& child = GameObject::create("child");
    // The parent is already inactive when the child joins it, so the component added next finds
    // itself under an inactive ancestor and does not wake.
    child.transform().setParent(&parent.transform());
    child.addComponent<Probe>(&j, "c");
    game.step(2);
    EXPECT_TRUE(j.empty()) << "a behaviour under an inactive parent must stay asleep";
    parent.setActive(true);
    // Activation wakes the child within the call itself; no step is taken in between.
    EXPECT_EQ(j, (Journal{"c.awake", "c.onEnable"}));
    parent.setActive(false);
    EXPECT_EQ(j.back(), "c.onDisable");
    EXPECT_FALSE(child.activeInHierarchy());
    // The child's own switch stays on while the parent is off. Only the combined state in the
    // hierarchy becomes false, so the child returns when its parent does.
    EXPECT_TRUE(child.activeSelf());
}

TEST(FrameOrder, ApplicationPauseReachesActiveBehavioursInStepOne) {
    Journal j;  // outlives the game: shutdown still reports onDisable/onDestroy
    HeadlessGame game;
    GameObject::create("on").addComponent<Probe>(&j, "on");
    auto& off = GameObject::create("off");
    off.addComponent<Probe>(&j, "off");
    off.setActive(false);
    game.step();
    j.clear();
    game.engine().notifyApplicationPause(true);
    EXPECT_TRUE(j.empty()) << "pause is delivered in the next frame, not from the platform's callback";
    // The pause entry must be the first of the frame, ahead of the updates. The object switched
    // off earlier must add nothing at all.
    game.step();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.front(), "on.pause");
    EXPECT_EQ(only(j, "off."), Journal{});
}

TEST(FrameOrder, TasksPostedFromOtherThreadsRunOnTheMainThreadNextFrame) {
    HeadlessGame game;
    std::atomic<int> ran{0};
    // ranOn is a plain variable, unlike the atomic counter, because the tasks that write it are
    // expected to run on the thread that reads it.
    std::thread::id mainId = std::this_thread::get_id(), ranOn;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                game.engine().postToMainThread([&] {
                    ranOn = std::this_thread::get_id();
                    ++ran;
                });
        });
    // Joining first makes sure that all 4 x 50 = 200 tasks are queued before the step, and the
    // zero count shows that posting alone runs none of them.
    for (auto& w : workers) w.join();
    EXPECT_EQ(ran, 0);
    game.step();
    EXPECT_EQ(ran, 200);
    EXPECT_EQ(ranOn, mainId);
}

TEST(FrameOrder, WorkerPostsOnlyReachARunningEngine) {
    // Ends an engine that an earlier test may have left, so that the first post really meets none.
    Engine::shutdown();
    int ran = 0;
    EXPECT_FALSE(Engine::post([&] { ++ran; })) << "no engine: the task is refused, not kept for a later one";
    {
        HeadlessGame game;
        EXPECT_TRUE(Engine::post([&] { ++ran; }));
        game.step();
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(Engine::post([&] { ++ran; }));  // still queued when the game ends
    }
    // The leftover task would raise ran to 2 here if the queue outlived its engine.
    HeadlessGame next;
    next.step();
    EXPECT_EQ(ran, 1) << "a task posted to an engine that shut down must not run in the next one";
}

TEST(FrameOrder, QualityLevelIsClampedAndAnnounced) {
    HeadlessGame game;
    std::vector<int> seen;
    auto sub = Engine::qualityChanged.subscribe([&](int q) { seen.push_back(q); });
    EXPECT_EQ(game.engine().settings.qualityLevel, 2);
    EXPECT_EQ(game.engine().settings.targetFrameRate, 60);
    // From the starting level 2, the first call announces 0, the repeat changes nothing and stays
    // silent, and 7 is clamped to 2 and announced as 2.
    game.engine().setQualityLevel(0);
    game.engine().setQualityLevel(0);
    game.engine().setQualityLevel(7);
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

}  // namespace
}  // namespace ks::testing
