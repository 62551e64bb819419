/*
 * Checks that trigger boxes report enter and exit once to each side, judged by the bounds the
 * boxes have in the current frame. The fixture places a car and a coin apart; its tests move,
 * resize, reparent or turn them, step the headless game and read the calls that the probes wrote
 * to a shared journal. Other tests take a box away in mid-contact, compare worldBounds with
 * corners transformed by hand, and hold the contacts of many moving boxes against a brute-force
 * overlap check. Layers are paired through setLayerCollision before the first step, as unpaired
 * ones do not report.
 */
#include "platform/engine/trigger.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/engine/probe.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

constexpr int kCarLayer = 8, kPickupLayer = 9, kSceneryLayer = 10;

struct TriggerTest : ::testing::Test {
    // Members are built in this order, so the journal and the game are ready before make() runs
    // for the car and the coin. Destruction goes the other way, so the journal outlives the game
    // whose probes hold a pointer to it.
    Journal j;
    HeadlessGame game;
    GameObject& car = make("car", kCarLayer, {0, 0, 0});
    GameObject& coin = make("coin", kPickupLayer, {0, 0, 5});

    GameObject& make(const char* name, int layer, Vec3 at) {
        auto& go = GameObject::create(name);
        go.layer = layer;
        go.transform().localPosition = at;
        go.addComponent<TriggerBox>().size = {1, 1, 2};
        go.addComponent<Probe>(&j, name);
        return go;
    }
    // Drops every entry that is not an enter or exit, so whole journals can be compared by
    // equality, order included.
    Journal triggers() const {
        Journal out;
        for (auto& e : j)
            if (e.find(".enter:") != std::string::npos || e.find(".exit:") != std::string::npos)
                out.push_back(e);
        return out;
    }
    void SetUp() override { TriggerBox::setLayerCollision(kCarLayer, kPickupLayer, true); }
};

TEST_F(TriggerTest, EnterAndExitReachBothObjectsOnce) {
    game.step();
    EXPECT_TRUE(triggers().empty());
    // The boxes are 2 deep in z, so the car now spans 3 to 5 and the coin 4 to 6. Three steps with
    // the overlap in place must still give one enter per side.
    car.transform().localPosition = {0, 0, 4};
    game.step(3);
    EXPECT_EQ(triggers(), (Journal{"car.enter:coin", "coin.enter:car"}));
    // The car spans 9 to 11 here, clear of the coin, so one step is enough for both exits.
    car.transform().localPosition = {0, 0, 10};
    game.step();
    EXPECT_EQ(triggers(), (Journal{"car.enter:coin", "coin.enter:car", "car.exit:coin", "coin.exit:car"}));
}

TEST_F(TriggerTest, ABoxThatGrowsOrWhoseParentMovesIsSeenWhereItIsNow) {
    game.step();
    // Half of 12 each way puts the car's box at z -6 to 6, over the coin's 4 to 6.
    car.getComponent<TriggerBox>()->size = {1, 1, 12};  // reaches the coin without moving
    game.step();
    EXPECT_EQ(triggers(), (Journal{"car.enter:coin", "coin.enter:car"}));
    j.clear();
    car.getComponent<TriggerBox>()->size = {1, 1, 2};
    game.step();
    EXPECT_EQ(triggers(), (Journal{"car.exit:coin", "coin.exit:car"}));
    // The coin rides on a carrier: moving the carrier alone carries the coin onto the car.
    j.clear();
    // The carrier starts at the origin, so taking the coin as a child leaves it at z 5 and must
    // not cause a contact.
    auto& carrier = GameObject::create("carrier");
    coin.transform().setParent(&carrier.transform());
    game.step();
    EXPECT_TRUE(triggers().empty());
    // The coin's world z becomes 5 - 4.5 = 0.5, so its box spans -0.5 to 1.5 and meets the car's
    // -1 to 1, though the coin's own local position was not touched.
    carrier.transform().localPosition = {0, 0, -4.5f};
    game.step();
    EXPECT_EQ(triggers(), (Journal{"car.enter:coin", "coin.enter:car"}));
}

TEST_F(TriggerTest, TheTestRunsAfterLateUpdate) {
    class MoveInLate : public BehaviourOf<MoveInLate> {
      public:
        // At z 4.5 the car spans 3.5 to 5.5 and reaches the coin. With the test run before
        // lateUpdate, the single step below would still see the car at 0.
        void lateUpdate() override { transform().localPosition = {0, 0, 4.5f}; }
    };
    car.addComponent<MoveInLate>();
    game.step();
    EXPECT_EQ(triggers().size(), 2u) << "a move made in lateUpdate is seen in the same frame";
}

TEST_F(TriggerTest, LayersThatDoNotInteractNeverTrigger) {
    // The tree stands exactly where the car does, so only the layer table can keep the two apart.
    auto& tree = make("tree", kSceneryLayer, {0, 0, 0});
    (void)tree;
    EXPECT_FALSE(TriggerBox::layersInteract(kCarLayer, kSceneryLayer));
    EXPECT_TRUE(TriggerBox::layersInteract(kPickupLayer, kCarLayer)) << "interaction is symmetric";
    game.step(2);
    EXPECT_TRUE(triggers().empty());
}

TEST(Triggers, DisablingDeactivatingOrDestroyingABoxSendsItsExit) {
    struct Case {
        const char* what;
        // Takes the car's box out of the contact in one of three ways. With just the box disabled
        // the car's probe still hears its exit; once the whole object is inactive or destroyed,
        // only the coin's side is expected to hear one.
        std::function<void(GameObject&)> leave;
        Journal expected;
    };
    const Case cases[] = {
        {"box disabled",
         [](GameObject& c) { c.getComponent<TriggerBox>()->setEnabled(false); },
         {"car.exit:coin", "coin.exit:car"}},
        {"object deactivated", [](GameObject& c) { c.setActive(false); }, {"coin.exit:car"}},
        {"object destroyed", [](GameObject& c) { GameObject::destroy(c); }, {"coin.exit:car"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own journal and game. The journal is declared first so that it is
        // still there while the game is torn down.
        Journal j;
        HeadlessGame game;
        TriggerBox::setLayerCollision(kCarLayer, kPickupLayer, true);
        auto make = [&](const char* name, int layer, Vec3 at) -> GameObject& {
            auto& go = GameObject::create(name);
            go.layer = layer;
            go.transform().localPosition = at;
            go.addComponent<TriggerBox>();
            go.addComponent<Probe>(&j, name);
            return go;
        };
        auto& car = make("car", kCarLayer, {0, 0, 0});
        // Half a unit apart, the default-sized boxes overlap from the first step.
        make("coin", kPickupLayer, {0, 0, 0.5f});
        game.step();
        ASSERT_EQ(only(j, "car.enter").size() + only(j, "coin.enter").size(), 2u);
        // Clearing after the enters means that anything found later was caused by leave() or by
        // the steps after it.
        j.clear();
        c.leave(car);
        // Lists the car's exits before the coin's whatever order they came in, so the expected
        // journals need not depend on that order.
        auto exits = [&] {
            Journal out = only(j, "car.exit");
            for (auto& e : only(j, "coin.exit")) out.push_back(e);
            return out;
        };
        EXPECT_EQ(exits(), c.expected) << "the exit comes at once";
        game.step(2);
        EXPECT_EQ(exits(), c.expected) << "no second exit";
        EXPECT_TRUE(only(j, "car.enter").empty() && only(j, "coin.enter").empty()) << "no re-entry";
    }
}

TEST_F(TriggerTest, RotatedAndScaledBoxesUseTheirWorldBounds) {
    Vec3 mn, mx;
    car.transform().localScale = {2, 1, 1};
    car.transform().setLocalEulerAngles({0, 90, 0});
    car.getComponent<TriggerBox>()->worldBounds(mn, mx);
    // size (1, 1, 2) scaled to (2, 1, 2), then turned a quarter: x and z extents swap.
    EXPECT_NEAR(mn.x, -1, 1e-5);
    EXPECT_NEAR(mx.x, 1, 1e-5);
    // World z takes the local x extent, 1 scaled to 2, hence -1 to 1; with the scale left out it
    // would reach only 0.5 each way.
    EXPECT_NEAR(mn.z, -1, 1e-5);
    EXPECT_NEAR(mx.z, 1, 1e-5);
    EXPECT_NEAR(mx.y, 0.5f, 1e-5);
}

TEST_F(TriggerTest, WorldBoundsAreExactlyTheTransformedCornersExtent) {
    // Enter and exit frames hang on these numbers, so they must be the very ones the matrix product gives.
    auto* box = car.getComponent<TriggerBox>();
    // The cases mix positions far from the origin, turns about several axes, uneven and mirrored
    // scale, and boxes off their object's centre.
    const struct {
        Vec3 position, euler, scale, center, size;
    } cases[] = {
        {{0.3f, 1.7f, 512.25f}, {0, 37, 0}, {1, 1, 1}, {0.1f, 0.5f, -0.3f}, {1.9f, 1.4f, 4.3f}},
        {{-7.7f, 0, -3.3f}, {12, -80, 170}, {2, 0.75f, 1.25f}, {0, 0, 0}, {1, 1, 1}},
        {{1e4f, -2, 3}, {-45, 45, 90}, {-1, 1, 3}, {2.5f, -1, 0.25f}, {0.2f, 3, 7}},
    };
    for (const auto& c : cases) {
        car.transform().localPosition = c.position;
        car.transform().setLocalEulerAngles(c.euler);
        car.transform().localScale = c.scale;
        box->center = c.center;
        box->size = c.size;
        const Mat4& m = car.transform().localToWorldMatrix();
        const Vec3 h = c.size * 0.5f;
        // Starting at the opposite extremes lets the first corner replace both. It has to be
        // lowest(), as min() for a float is the smallest positive value and would hide negative
        // maxima.
        Vec3 emn(std::numeric_limits<float>::max()), emx(std::numeric_limits<float>::lowest());
        // The three low bits of i pick the sign per axis: i = 5 gives +x, -y, +z, and 0 to 7 cover
        // all eight corners.
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner =
                c.center + Vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
            const Vec3 w = Vec3(m * Vec4(corner, 1));
            emn = glm::min(emn, w);
            emx = glm::max(emx, w);
        }
        Vec3 mn, mx;
        box->worldBounds(mn, mx);
        for (int a = 0; a < 3; ++a) {
            // Compared with EXPECT_EQ rather than a tolerance, so even a rounding difference from
            // another order of operations fails.
            EXPECT_EQ(mn[a], emn[a]) << "axis " << a;
            EXPECT_EQ(mx[a], emx[a]) << "axis " << a;
        }
    }
}

// Keeps the names of the boxes its object's box is inside of now, from the enter and exit calls alone.
class Touching : public BehaviourOf<Touching> {
  public:
    // Keyed by object name, so the boxes in a test need distinct names.
    std::set<std::string> now;
    void onTriggerEnter(TriggerBox& other) override {
        // insert() reports false for a name already there, so a second enter without an exit
        // between fails.
        EXPECT_TRUE(now.insert(other.gameObject().name).second);
    }
    // Erasing nothing returns 0, which catches an exit without an enter.
    void onTriggerExit(TriggerBox& other) override { EXPECT_EQ(now.erase(other.gameObject().name), 1u); }
};

TEST(TriggerBoxes, SensorsOnMovingCarsMeetExactlyTheZonesTheirBoundsOverlap) {
    // Cars (in a pool at the origin, and on their own) carry small sensors and drive, turn and grow through
    // long zones, some on a moved tile: after every frame the boxes each one is inside of must be exactly
    // those whose world bounds overlap its own, however the test found them.
    HeadlessGame game;
    constexpr int kSensor = 8, kZone = 9;
    TriggerBox::setLayerCollision(kSensor, kZone, true);
    std::vector<GameObject*> boxes;
    auto box = [&](const std::string& name, int layer, Transform* parent, Vec3 at, Vec3 size) -> GameObject& {
        auto& go = GameObject::create(name);
        go.layer = layer;
        if (parent) go.transform().setParent(parent, false);
        // Set after the parent, so the position counts in the parent's space.
        go.transform().localPosition = at;
        go.addComponent<TriggerBox>().size = size;
        go.addComponent<Touching>();
        boxes.push_back(&go);
        return go;
    };
    auto& pool = GameObject::create("pool");
    auto& tile = GameObject::create("tile");
    tile.transform().localPosition = {0.5f, 0, 40};
    // The turn makes the zone's world bounds wider than the zone: half its x extent grows from 4
    // to about 4.78 (4 cos 3° + 15 sin 3°).
    tile.transform().setLocalEulerAngles({0, 3, 0});
    box("zone_on_tile", kZone, &tile.transform(), {0, 2, 10}, {8, 4, 30});
    box("zone_short", kZone, nullptr, {-2, 1, 20}, {3, 2, 2.5f});
    box("zone_long", kZone, nullptr, {1, 1, 90}, {10, 3, 60});
    std::vector<GameObject*> cars;
    for (int i = 0; i < 12; ++i) {
        auto& car = GameObject::create("car" + std::to_string(i));
        // Cars 0, 3, 6 and 9 stand on their own; the other eight hang under the pool.
        if (i % 3) car.transform().setParent(&pool.transform(), false);
        car.transform().localPosition = {static_cast<float>(i % 4) * 1.5f - 2.5f, 0,
                                         static_cast<float>(i) * 9};
        box("front" + std::to_string(i), kSensor, &car.transform(), {0, 0.8f, 2.1f}, {1.8f, 1.2f, 0.4f});
        box("back" + std::to_string(i), kSensor, &car.transform(), {0, 0.8f, -2.1f}, {1.8f, 1.2f, 0.4f});
        cars.push_back(&car);
    }
    uint32_t seed = 12345;
    // A fixed seed makes each run repeat the same drive. The unsigned product wraps, and the top
    // 24 bits over 2^24 give a float from 0 up to but not including 1.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int frame = 0; frame < 400; ++frame) {
        for (size_t i = 0; i < cars.size(); ++i) {
            Transform& t = cars[i]->transform();
            t.localPosition.z += 0.2f + 0.6f * next();
            // Sends a car back to the start, 140.5 becoming -9.5, so cars can pass the zones
            // again.
            if (t.localPosition.z > 140) t.localPosition.z -= 150;
            t.localPosition.x += (next() - 0.5f) * 0.3f;
            if (i == 4) t.setLocalEulerAngles({0, static_cast<float>(frame) * 7, 0});  // a spinning wreck
            if (i == 7) t.localScale = Vec3(1 + 0.5f * next());
        }
        game.step();
        for (GameObject* a : boxes) {
            std::set<std::string> expected;
            Vec3 amin, amax;
            a->getComponent<TriggerBox>()->worldBounds(amin, amax);
            for (GameObject* b : boxes) {
                if (a == b || !TriggerBox::layersInteract(a->layer, b->layer)) continue;
                Vec3 bmin, bmax;
                b->getComponent<TriggerBox>()->worldBounds(bmin, bmax);
                bool overlap = true;
                // Ranges overlap if each starts before the other ends, on all three axes. The
                // strict comparison means boxes that merely touch faces do not count.
                for (int k = 0; k < 3; ++k) overlap = overlap && amin[k] < bmax[k] && bmin[k] < amax[k];
                if (overlap) expected.insert(b->name);
            }
            // ASSERT stops at the first wrong frame, as later sets would only carry the same error
            // on.
            ASSERT_EQ(a->getComponent<Touching>()->now, expected) << a->name << " in frame " << frame;
        }
    }
}

}  // namespace
}  // namespace ks::testing
