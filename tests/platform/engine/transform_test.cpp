#include <gtest/gtest.h>

#include "platform/engine/object.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

void expectVec(Vec3 v, Vec3 e, const char* what) {
    EXPECT_NEAR(v.x, e.x, 1e-4) << what;
    EXPECT_NEAR(v.y, e.y, 1e-4) << what;
    EXPECT_NEAR(v.z, e.z, 1e-4) << what;
}

TEST(Transform, ChildWorldValuesComeFromTheParentChain) {
    HeadlessGame game;
    auto& car = GameObject::create("car");
    car.transform().localPosition = {10, 0, 0};
    car.transform().setLocalEulerAngles({0, 90, 0});
    car.transform().localScale = {2, 2, 2};
    auto& light = GameObject::create("light");
    light.transform().setParent(&car.transform(), false);
    light.transform().localPosition = {0, 1, 1};
    expectVec(light.transform().position(), {12, 2, 0}, "a point 1 ahead of a car facing +x, scaled 2");
    expectVec(light.transform().forward(), {1, 0, 0}, "children face where their parent faces");
    expectVec(light.transform().right(), {0, 0, -1}, "right of a car facing +x");
    expectVec(light.transform().lossyScale(), {2, 2, 2}, "scale multiplies down the chain");
    expectVec(car.transform().inverseTransformPoint({12, 2, 0}), {0, 1, 1}, "inverse of transformPoint");
    light.transform().setPosition({10, 0, 4});
    expectVec(light.transform().localPosition, {-2, 0, 0}, "setPosition solves for the local value");
}

TEST(Transform, ReparentingKeepsTheWorldPlaceUnlessToldOtherwise) {
    HeadlessGame game;
    auto& a = GameObject::create("a");
    a.transform().localPosition = {5, 0, 0};
    a.transform().setLocalEulerAngles({0, 180, 0});
    auto& b = GameObject::create("b");
    b.transform().localPosition = {1, 2, 3};
    b.transform().setParent(&a.transform());
    expectVec(b.transform().position(), {1, 2, 3}, "worldPositionStays keeps the world position");
    EXPECT_NEAR(b.transform().eulerAngles().y, 0, 1e-3);
    b.transform().setParent(nullptr, false);
    EXPECT_EQ(b.transform().parent(), nullptr);
    EXPECT_EQ(a.transform().childCount(), 0u);
    auto& c = GameObject::create("c");
    c.transform().setParent(&b.transform());
    b.transform().setParent(&c.transform());  // would make a loop: refused
    EXPECT_EQ(b.transform().parent(), nullptr);
    EXPECT_EQ(c.transform().parent(), &b.transform());
}

TEST(Transform, FindWalksNamedPaths) {
    HeadlessGame game;
    auto& car = GameObject::create("car");
    auto& body = GameObject::create("body");
    body.transform().setParent(&car.transform());
    auto& wheel = GameObject::create("wheel_fl");
    wheel.transform().setParent(&body.transform());
    EXPECT_EQ(car.transform().find("body"), &body.transform());
    EXPECT_EQ(car.transform().find("body/wheel_fl"), &wheel.transform());
    EXPECT_EQ(car.transform().find("wheel_fl"), nullptr) << "a plain name is a direct child only";
    EXPECT_EQ(car.transform().find("body/none"), nullptr);
}

}  // namespace
}  // namespace ks::testing
