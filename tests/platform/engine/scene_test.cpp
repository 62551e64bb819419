/*
 * Checks scene loading, object lifetime, lookups, prefabs and cloning on a running headless
 * engine. SceneTest registers two scenes whose build functions create a root with a Probe, and the
 * tests load them, step the game and read the order of callbacks from the journal. Refs taken
 * beforehand show whether an object is gone, and Marker's value tells a rebuilt or copied
 * component from another. SceneManager::loadScene merely asks for a load that the next frame
 * carries out, while game.loadScene also runs that frame.
 */
#include "platform/engine/scene.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "tests/platform/engine/probe.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

class Marker : public BehaviourOf<Marker> {
  public:
    int value = 0;
    // The static cache is shared by all games of the process. As a Ref it reads empty once its
    // Marker is destroyed, and the reload test relies on a new search being made then.
    static Marker* instance() { return cachedInstance<Marker>(cache_); }
    static inline Ref<Marker> cache_;
};

// j is declared before game and so destroyed after it, which keeps the address held by the probes
// valid while the game comes down.
struct SceneTest : ::testing::Test {
    Journal j;
    HeadlessGame game;
    // The build functions run at each load, not here. They capture the fixture and may be called
    // only while it lives.
    void SetUp() override {
        SceneManager::registerScene(
            "menu", [this] { GameObject::create("menuRoot").addComponent<Probe>(&j, "menu"); });
        SceneManager::registerScene("race", [this] {
            auto& root = GameObject::create("raceRoot");
            root.addComponent<Probe>(&j, "race");
            root.addComponent<Marker>().value = 7;
        });
    }
};

TEST_F(SceneTest, LoadHappensAtTheStartOfTheNextFrame) {
    ASSERT_TRUE(game.loadScene("menu"));
    // Drops the callbacks of the menu's own first frame, so the list below holds the switch alone.
    j.clear();
    game.engine().hooks().pollInput = [this] { j.push_back("input"); };
    SceneManager::loadScene("race");
    EXPECT_TRUE(SceneManager::isLoadPending());
    EXPECT_EQ(SceneManager::activeSceneName(), "menu");
    EXPECT_TRUE(j.empty()) << "nothing changes before the next frame";
    game.step();
    EXPECT_EQ(SceneManager::activeSceneName(), "race");
    // One frame does the whole switch: input first, then the old scene goes down, then the new one
    // is built and still gets its start, update and lateUpdate.
    EXPECT_EQ(j, (Journal{"input", "menu.onDisable", "menu.onDestroy", "race.awake", "race.onEnable",
                          "race.start", "race.update", "race.lateUpdate"}));
}

TEST_F(SceneTest, PersistentObjectsSurviveAndOthersAreGone) {
    ASSERT_TRUE(game.loadScene("menu"));
    auto& keep = GameObject::create("keep");
    auto& keepChild = GameObject::create("keepChild");
    keepChild.transform().setParent(&keep.transform());
    keepChild.addComponent<Probe>(&j, "keep");
    GameObject::dontDestroyOnLoad(keepChild);  // takes its root along
    // keep has already left the active scene, so the front root is menuRoot. The Refs must be
    // taken before the load, while there is something to point to.
    Ref<GameObject> menuRoot = game.engine().activeScene().rootObjects().front();
    Ref<Probe> menuProbe = menuRoot->getComponent<Probe>();
    Ref<GameObject> keepRef = &keep;
    ASSERT_TRUE(game.loadScene("race"));
    EXPECT_FALSE(menuRoot) << "a Ref to an object of the old scene must read empty";
    EXPECT_FALSE(menuProbe);
    ASSERT_TRUE(keepRef);
    // keep itself was not named in the call above; it moved because its child was.
    EXPECT_EQ(keepRef->scene(), &game.engine().persistentScene());
    EXPECT_EQ(keep.transform().childCount(), 1u);
    EXPECT_EQ(only(j, "keep."),
              (Journal{"keep.awake", "keep.onEnable", "keep.start", "keep.update", "keep.lateUpdate"}))
        << "a persistent behaviour is neither disabled nor destroyed by a load";
    EXPECT_EQ(game.engine().activeScene().rootObjects().size(), 1u);
}

TEST_F(SceneTest, ReloadRebuildsTheCurrentScene) {
    ASSERT_TRUE(game.loadScene("race"));
    Marker* first = Marker::instance();
    ASSERT_NE(first, nullptr);
    // Differs from the 7 that the build function sets, so a Marker carried over from the old scene
    // would be noticed.
    first->value = 99;
    Ref<Marker> oldRef = first;
    SceneManager::reloadScene();
    game.step();
    EXPECT_FALSE(oldRef);
    Marker* second = Marker::instance();
    ASSERT_NE(second, nullptr) << "the class-wide instance must be found again after the reload";
    EXPECT_EQ(second->value, 7);
    EXPECT_EQ(only(j, "race.awake").size(), 2u);
}

TEST_F(SceneTest, UnknownSceneIsLoggedAndIgnored) {
    Log::setEcho(false);
    Log::startCapture();
    ASSERT_TRUE(game.loadScene("menu"));
    SceneManager::loadScene("nowhere");
    // The name is turned down in the call itself, not when the next frame would load it.
    EXPECT_FALSE(SceneManager::isLoadPending());
    game.step();
    EXPECT_EQ(SceneManager::activeSceneName(), "menu");
    EXPECT_TRUE(Log::contains("nowhere"));
    Log::setEcho(true);
}

TEST_F(SceneTest, FindObjectOfTypeSeesInactiveObjectsAndThePersistentRootFirst) {
    auto& hidden = GameObject::create("hidden");
    hidden.addComponent<Marker>().value = 1;
    hidden.setActive(false);
    EXPECT_EQ(findObjectOfType<Marker>()->value, 1);
    // With false, objects that are not active are passed over; by default they are found.
    EXPECT_EQ(findObjectOfType<Marker>(false), nullptr);
    auto& kept = GameObject::create("kept");
    kept.addComponent<Marker>().value = 2;
    GameObject::dontDestroyOnLoad(kept);
    // hidden was created earlier, yet kept wins, as the persistent scene is searched first.
    EXPECT_EQ(findObjectOfType<Marker>()->value, 2);
    EXPECT_EQ(findObjectsOfType<Marker>().size(), 2u);
}

TEST_F(SceneTest, RefReadsEmptyAfterDestroyAndDestroyCallsComeAtOnce) {
    auto& go = GameObject::create("doomed");
    auto& child = GameObject::create("child");
    child.transform().setParent(&go.transform());
    auto& p = child.addComponent<Probe>(&j, "c");
    Ref<Probe> ref = &p;
    Ref<GameObject> childRef = &child;
    Ref<Behaviour> asBase = ref;
    // Lets the probe go through its start and first update, so that after the clear just the
    // teardown calls are left to compare.
    game.step();
    j.clear();
    // Destroying the parent reaches the child's behaviours within this call, with no step in
    // between.
    GameObject::destroy(go);
    EXPECT_EQ(j, (Journal{"c.onDisable", "c.onDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(asBase);
    EXPECT_EQ(ref.get(), nullptr);
    game.step();
    EXPECT_EQ(j.size(), 2u) << "a destroyed behaviour gets no more updates";
    EXPECT_TRUE(game.engine().activeScene().objects().empty())
        << "memory is released at the end of the frame";
}

TEST_F(SceneTest, ResourcesBuildRegisteredPrefabs) {
    Resources::registerPrefab("Cars/test", [this]() -> GameObject& {
        auto& car = GameObject::create("car");
        car.addComponent<Probe>(&j, "car");
        return car;
    });
    EXPECT_TRUE(Resources::has("Cars/test"));
    GameObject* car = Resources::instantiate("Cars/test");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->name, "car");
    // awake and onEnable come while the component is added; start is not there yet because no
    // frame has run.
    EXPECT_EQ(j, (Journal{"car.awake", "car.onEnable"}));
    Log::setEcho(false);
    Log::startCapture();
    EXPECT_EQ(Resources::instantiate("Cars/none"), nullptr);
    EXPECT_TRUE(Log::contains("Cars/none"));
    Log::setEcho(true);
}

TEST_F(SceneTest, CloneCopiesChildrenComponentsAndSettings) {
    auto& original = GameObject::create("car");
    original.layer = 9;
    original.transform().localPosition = {1, 2, 3};
    original.addComponent<Marker>().value = 42;
    auto& wheel = GameObject::create("wheel");
    wheel.transform().setParent(&original.transform());
    wheel.transform().localPosition = {0.5f, 0, 0};
    wheel.addComponent<Probe>(&j, "wheel");
    auto& light = GameObject::create("light");
    light.transform().setParent(&wheel.transform());
    light.setActive(false);
    auto& disabled = light.addComponent<Marker>();
    disabled.setEnabled(false);
    // Adding the probe to the wheel already wrote its awake and onEnable; the clear leaves room
    // for those of the copy.
    j.clear();

    GameObject& copy = GameObject::instantiate(original);
    EXPECT_NE(&copy, &original);
    EXPECT_EQ(copy.name, "car");
    EXPECT_EQ(copy.layer, 9);
    EXPECT_EQ(copy.transform().position(), Vec3(1, 2, 3));
    ASSERT_NE(copy.getComponent<Marker>(), nullptr);
    EXPECT_EQ(copy.getComponent<Marker>()->value, 42);
    Transform* w = copy.transform().find("wheel");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w, &wheel.transform());
    // The car's 1 plus the wheel's local 0.5 gives 1.5 in x.
    EXPECT_EQ(w->position(), Vec3(1.5f, 2, 3));
    Transform* l = copy.transform().find("wheel/light");
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->gameObject().activeSelf());
    EXPECT_FALSE(l->gameObject().getComponent<Marker>()->enabled());
    // The copied probe has the same tag and journal pointer, which is why its entries land here
    // under "wheel".
    EXPECT_EQ(j, (Journal{"wheel.awake", "wheel.onEnable"}))
        << "the copy wakes at once, the original is untouched";
    EXPECT_EQ(findObjectsOfType<Probe>().size(), 2u);

    auto& holder = GameObject::create("holder");
    holder.transform().localPosition = {10, 0, 0};
    GameObject& under = GameObject::instantiate(wheel, &holder.transform());
    EXPECT_EQ(under.transform().parent(), &holder.transform());
    // The local 0.5 is added to the holder's 10. Keeping the wheel's world place would have given
    // 1.5.
    EXPECT_EQ(under.transform().position(), Vec3(10.5f, 0, 0)) << "with a parent the local values are kept";
}

TEST_F(SceneTest, CloneStartsWithoutTheOriginalsSubscriptions) {
    struct Listener : BehaviourOf<Listener> {
        explicit Listener(Event<>* s) : source(s) {}  // set before onEnable, which runs inside addComponent
        Event<>* source;
        Subscriptions subs;
        int heard = 0;
        void onEnable() override {
            // The handler counts on the object whose this it captured, so a subscription carried
            // over from the original would raise the original's count and not the clone's.
            if (source) subs += source->subscribe([this] { ++heard; });
        }
        void onDisable() override { subs.clear(); }
    };
    // The unique_ptr makes this type impossible to copy, so the clone goes without the component
    // and the log says so.
    struct Owning : BehaviourOf<Owning> {
        std::unique_ptr<int> data = std::make_unique<int>(1);
    };
    Event<> ping;
    auto& go = GameObject::create("listener");
    go.addComponent<Listener>(&ping);
    go.addComponent<Owning>();
    Log::setEcho(false);
    Log::startCapture();
    GameObject& copy = GameObject::instantiate(go);
    Log::setEcho(true);
    ping();
    EXPECT_EQ(go.getComponent<Listener>()->heard, 1);
    EXPECT_EQ(copy.getComponent<Listener>()->heard, 1) << "the clone subscribed once, in its own onEnable";
    EXPECT_EQ(ping.subscriberCount(), 2u);
    EXPECT_EQ(copy.getComponent<Owning>(), nullptr);
    EXPECT_TRUE(Log::contains("cannot be copied"));
}

}  // namespace
}  // namespace ks::testing
