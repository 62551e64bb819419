#include "platform/engine/trigger.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/platform/engine/probe.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

constexpr int kCarLayer = 8, kPickupLayer = 9, kSceneryLayer = 10;

struct TriggerTest : ::testing::Test {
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
    car.transform().localPosition = {0, 0, 4};
    game.step(3);
    EXPECT_EQ(triggers(), (Journal{"car.enter:coin", "coin.enter:car"}));
    car.transform().localPosition = {0, 0, 10};
    game.step();
    EXPECT_EQ(triggers(), (Journal{"car.enter:coin", "coin.enter:car", "car.exit:coin", "coin.exit:car"}));
}

TEST_F(TriggerTest, ABoxThatGrowsOrWhoseParentMovesIsSeenWhereItIsNow) {
    game.step();
    car.getComponent<TriggerBox>()->size = {1, 1, 12};  // reaches the coin without moving
    game.step();
    EXPECT_EQ(triggers(), (Journal{"car.enter:coin", "coin.enter:car"}));
    j.clear();
    car.getComponent<TriggerBox>()->size = {1, 1, 2};
    game.step();
    EXPECT_EQ(triggers(), (Journal{"car.exit:coin", "coin.exit:car"}));
    // The coin rides on a carrier: moving the carrier alone carries the coin onto the car.
    j.clear();
    auto& carrier = GameObject::create("carrier");
    coin.transform().setParent(&carrier.transform());
    game.step();
    EXPECT_TRUE(triggers().empty());
    carrier.transform().localPosition = {0, 0, -4.5f};
    game.step();
    EXPECT_EQ(triggers(), (Journal{"car.enter:coin", "coin.enter:car"}));
}

TEST_F(TriggerTest, TheTestRunsAfterLateUpdate) {
    class MoveInLate : public BehaviourOf<MoveInLate> {
      public:
        void lateUpdate() override { transform().localPosition = {0, 0, 4.5f}; }
    };
    car.addComponent<MoveInLate>();
    game.step();
    EXPECT_EQ(triggers().size(), 2u) << "a move made in lateUpdate is seen in the same frame";
}

TEST_F(TriggerTest, LayersThatDoNotInteractNeverTrigger) {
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
        make("coin", kPickupLayer, {0, 0, 0.5f});
        game.step();
        ASSERT_EQ(only(j, "car.enter").size() + only(j, "coin.enter").size(), 2u);
        j.clear();
        c.leave(car);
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
    EXPECT_NEAR(mn.z, -1, 1e-5);
    EXPECT_NEAR(mx.z, 1, 1e-5);
    EXPECT_NEAR(mx.y, 0.5f, 1e-5);
}

TEST_F(TriggerTest, WorldBoundsAreExactlyTheTransformedCornersExtent) {
    // Enter and exit frames hang on these numbers, so they must be the very ones the matrix product gives.
    auto* box = car.getComponent<TriggerBox>();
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
        Vec3 emn(std::numeric_limits<float>::max()), emx(std::numeric_limits<float>::lowest());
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
            EXPECT_EQ(mn[a], emn[a]) << "axis " << a;
            EXPECT_EQ(mx[a], emx[a]) << "axis " << a;
        }
    }
}

}  // namespace
}  // namespace ks::testing
