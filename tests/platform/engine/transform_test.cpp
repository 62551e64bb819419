/*
 * Checks that world positions, rotations, scales and matrices agree with the local values of a
 * transform tree, however the tree is changed. Local position and scale are plain fields written
 * directly, so cached world values have to notice a change without any setter being called.
 * Several tests therefore read a value, change something up the chain and read again. Where
 * replays depend on it the numbers must match exactly; elsewhere a tolerance of 1e-4 is enough.
 * The remaining tests cover active states inherited through the tree and lookup by path. Every
 * test builds its game before it creates objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <vector>

#include "platform/engine/object.h"
#include "tests/support/headless_game.h"

namespace ks::testing {
namespace {

// Compares by component with an absolute tolerance, so one failure reports all the axes that are
// off. The text names the case.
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
    // The local (0, 1, 1) is scaled to (0, 2, 2), turned by 90 degrees about y to (2, 2, 0), then
    // moved by the car's (10, 0, 0).
    expectVec(light.transform().position(), {12, 2, 0}, "a point 1 ahead of a car facing +x, scaled 2");
    expectVec(light.transform().forward(), {1, 0, 0}, "children face where their parent faces");
    expectVec(light.transform().right(), {0, 0, -1}, "right of a car facing +x");
    expectVec(light.transform().lossyScale(), {2, 2, 2}, "scale multiplies down the chain");
    expectVec(car.transform().inverseTransformPoint({12, 2, 0}), {0, 1, 1}, "inverse of transformPoint");
    light.transform().setPosition({10, 0, 4});
    // Backwards through the same chain: (10, 0, 4) less the car's place is (0, 0, 4), turned back
    // it is (-4, 0, 0), and divided by the scale of 2 it is (-2, 0, 0).
    expectVec(light.transform().localPosition, {-2, 0, 0}, "setPosition solves for the local value");
}

TEST(Transform, WorldMatrixIsTranslationTimesRotationTimesScaleBitForBit) {
    // Races are replayed and compared event for event, so the world matrix must hold exactly the numbers
    // the three matrices multiplied out give, not merely close ones.
    HeadlessGame game;
    const struct {
        Vec3 position, euler, scale;
    } cases[] = {
        {{10.3f, -0.7f, 1234.56f}, {0, 90, 0}, {1, 1, 1}},
        {{-3.1f, 2.2f, 0.9f}, {17.5f, -33.3f, 71.1f}, {2, 0.5f, 3.25f}},
        {{0, 0, 0}, {-120, 45, 200}, {-1, 1, 0.001f}},
    };
    auto& parent = GameObject::create("parent");
    parent.transform().localPosition = {4, 5, -6};
    parent.transform().setLocalEulerAngles({10, 20, 30});
    parent.transform().localScale = {1.5f, 1.5f, 1.5f};
    auto& child = GameObject::create("child");
    child.transform().setParent(&parent.transform(), false);
    // Multiplies from left to right, translation, rotation, scale. Rounding makes float products
    // depend on how they are grouped, so a change of grouping here or in the engine can alter the
    // last bits.
    auto product = [](const Transform& t) {
        return glm::translate(Mat4(1), t.localPosition) * glm::mat4_cast(t.localRotation) *
               glm::scale(Mat4(1), t.localScale);
    };
    for (const auto& c : cases) {
        // All three local values are set for each case, so nothing is left over from the one
        // before.
        child.transform().localPosition = c.position;
        child.transform().setLocalEulerAngles(c.euler);
        child.transform().localScale = c.scale;
        // Each node's own matrix is finished first, and then parent times child; multiplying all
        // six factors in one row could round differently.
        const Mat4 expected = product(parent.transform()) * product(child.transform());
        const Mat4& world = child.transform().localToWorldMatrix();
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                EXPECT_EQ(world[col][row], expected[col][row]) << "column " << col << " row " << row;
    }
}

TEST(Transform, PointsThroughAnUnmovedRootAreTheMatrixProductToTheBit) {
    // Pooled cars hang under a root that never moves; their positions skip its matrix but must keep the
    // very bits the product gives, zero signs included (a -0 through the identity comes out +0).
    HeadlessGame game;
    auto& root = GameObject::create("pool");
    const float inf = std::numeric_limits<float>::infinity();
    // Points where a shortcut could differ from the product: negative zeros, a value below the
    // smallest normal float, and an infinity, which times the matrix's zeros gives NaN in the
    // other two components.
    const Vec3 points[] = {{3.25f, -0.5f, 1e6f}, {-0.0f, 0.0f, -0.0f}, {-1e-40f, -7, 0}, {inf, 1, 2}};
    for (const Vec3& p : points) {
        const Vec3 expected = Vec3(root.transform().localToWorldMatrix() * Vec4(p, 1));
        const Vec3 got = root.transform().transformPoint(p);
        // Compares bytes because == takes -0 and +0 for equal and a NaN for unequal to itself.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << p.x << " " << p.y << " " << p.z << " came out " << got.x << " " << got.y << " " << got.z;
    }
    // Once the root is moved, even by a zero turned negative, the point goes through its matrix.
    root.transform().localPosition = {-0.0f, 0, 0};
    // The root's x is now -0, which == cannot tell from the 0 of an unmoved root.
    const Vec3 p{-0.0f, 2, 3};
    const Vec3 expected = Vec3(root.transform().localToWorldMatrix() * Vec4(p, 1));
    const Vec3 got = root.transform().transformPoint(p);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
    auto& car = GameObject::create("car");
    car.transform().setParent(&root.transform(), false);
    root.transform().localPosition = {0, 0, 100};
    car.transform().localPosition = {1, 0, 5};
    EXPECT_EQ(car.transform().position(), Vec3(1, 0, 105)) << "a moved root carries its children";
}

TEST(Transform, MatrixWithItsVersionTracksAParentsMove) {
    HeadlessGame game;
    auto& parent = GameObject::create("parent");
    auto& child = GameObject::create("child");
    child.transform().setParent(&parent.transform(), false);
    child.transform().localPosition = {1, 0, 0};
    uint64_t before = 0;
    // This overload also writes the version of the matrix into its argument, so that a caller can
    // tell later whether the matrix has changed.
    child.transform().localToWorldMatrix(before);
    EXPECT_EQ(before, child.transform().worldVersion());
    // Nothing on the child is touched; its version has to change on account of the parent alone.
    parent.transform().localPosition = {0, 0, 5};
    uint64_t after = 0;
    const Mat4& m = child.transform().localToWorldMatrix(after);
    EXPECT_NE(after, before) << "a parent's move is a new world matrix for the child";
    EXPECT_EQ(after, child.transform().worldVersion());
    // Column 3 holds the translation: the child's (1, 0, 0) plus the parent's (0, 0, 5).
    expectVec(Vec3(m[3]), {1, 0, 5}, "the matrix handed back is the new one");
}

TEST(Transform, ReparentingKeepsTheWorldPlaceUnlessToldOtherwise) {
    HeadlessGame game;
    auto& a = GameObject::create("a");
    a.transform().localPosition = {5, 0, 0};
    a.transform().setLocalEulerAngles({0, 180, 0});
    auto& b = GameObject::create("b");
    b.transform().localPosition = {1, 2, 3};
    // To stay in place, b gets new local values: its offset from a is (-4, 2, 3), which a's half
    // turn makes (4, 2, -3).
    b.transform().setParent(&a.transform());
    expectVec(b.transform().position(), {1, 2, 3}, "worldPositionStays keeps the world position");
    EXPECT_NEAR(b.transform().eulerAngles().y, 0, 1e-3);
    // With false the local values are kept instead, so b is now at about (4, 2, -3) in the world.
    b.transform().setParent(nullptr, false);
    EXPECT_EQ(b.transform().parent(), nullptr);
    EXPECT_EQ(a.transform().childCount(), 0u);
    auto& c = GameObject::create("c");
    c.transform().setParent(&b.transform());
    b.transform().setParent(&c.transform());  // would make a loop: refused
    // The refused call leaves both links as they were: b stays a root and c stays its child.
    EXPECT_EQ(b.transform().parent(), nullptr);
    EXPECT_EQ(c.transform().parent(), &b.transform());
}

// World values are cached; every way of moving something up the chain must still show in its children.
TEST(Transform, WorldValuesFollowEveryChangeUpTheChain) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing and get the three
        // transforms as arguments.
        void (*change)(Transform& root, Transform& mid, Transform& leaf);
    };
    const Case cases[] = {
        {"root moved", [](Transform& r, Transform&, Transform&) { r.localPosition.x += 3; }},
        {"root turned",
         [](Transform& r, Transform&, Transform&) {
             r.setLocalEulerAngles({0, 90, 0});
         }},
        {"root scaled",
         [](Transform& r, Transform&, Transform&) {
             r.localScale = {2, 1, 3};
         }},
        {"middle moved by setPosition",
         [](Transform&, Transform& m, Transform&) {
             m.setPosition({4, 5, 6});
         }},
        {"middle rotated",
         [](Transform&, Transform& m, Transform&) {
             m.rotate({0, 0, 30});
         }},
        {"leaf moved",
         [](Transform&, Transform&, Transform& l) {
             l.localPosition = {0, 0, -2};
         }},
        {"middle left the root", [](Transform&, Transform& m, Transform&) { m.setParent(nullptr, false); }},
        {"leaf moved under the root", [](Transform& r, Transform&, Transform& l) { l.setParent(&r, false); }},
    };
    for (const Case& c : cases) {
        // A fresh game for each case, so that changes do not add up.
        HeadlessGame game;
        Transform& root = GameObject::create("root").transform();
        Transform& mid = GameObject::create("mid").transform();
        Transform& leaf = GameObject::create("leaf").transform();
        // Parented with false and before the local values are set, so the numbers below are purely
        // local ones.
        mid.setParent(&root, false);
        leaf.setParent(&mid, false);
        root.localPosition = {1, 0, 0};
        mid.localPosition = {0, 2, 0};
        mid.setLocalEulerAngles({0, 45, 0});
        leaf.localPosition = {0, 0, 1};
        (void)leaf.position();  // read once, so the change below meets a filled cache
        (void)leaf.worldToLocalMatrix();
        c.change(root, mid, leaf);
        // Worked out from the local values alone, without the engine's matrices.
        Mat4 expected(1);
        std::vector<const Transform*> chain;
        // Walked after the change, because the last two cases alter the parents. Inserting at the
        // front puts the root first, the order in which the product is built.
        for (const Transform* t = &leaf; t; t = t->parent()) chain.insert(chain.begin(), t);
        for (const Transform* t : chain)
            expected = expected * glm::translate(Mat4(1), t->localPosition) *
                       glm::mat4_cast(t->localRotation) * glm::scale(Mat4(1), t->localScale);
        // In "root moved" the root's x goes from 1 to 4 and the leaf must read about (4.71, 2,
        // 0.71); a stale cache would still say 1.71 in x.
        expectVec(leaf.position(), Vec3(expected[3]), c.what);
        expectVec(leaf.transformPoint({1, 1, 1}), Vec3(expected * Vec4(1, 1, 1, 1)), c.what);
        // Sends (1, 2, 3) out through the expected matrix and back through the engine's inverse,
        // which checks the second cache filled above. It works because no case has a scale of 0.
        expectVec(leaf.inverseTransformPoint(Vec3(expected * Vec4(1, 2, 3, 1))), {1, 2, 3}, c.what);
    }
}

TEST(Transform, ActiveInTheHierarchyFollowsActivationAndParents) {
    HeadlessGame game;
    auto& root = GameObject::create("root");
    auto& mid = GameObject::create("mid");
    auto& leaf = GameObject::create("leaf");
    mid.transform().setParent(&root.transform());
    leaf.transform().setParent(&mid.transform());
    auto activeness = [&] {
        return std::vector<bool>{root.activeInHierarchy(), mid.activeInHierarchy(), leaf.activeInHierarchy()};
    };
    EXPECT_EQ(activeness(), (std::vector<bool>{true, true, true}));
    root.setActive(false);
    EXPECT_EQ(activeness(), (std::vector<bool>{false, false, false})) << "a root takes its whole tree along";
    // Switched off while the root is off too, which changes nothing visible yet; the state must be
    // remembered until the root comes back.
    mid.setActive(false);
    root.setActive(true);
    EXPECT_EQ(activeness(), (std::vector<bool>{true, false, false}))
        << "an inactive middle keeps its leaf off";
    // The leaf's own state was on all along, so its new parent alone decides.
    leaf.transform().setParent(&root.transform());
    EXPECT_TRUE(leaf.activeInHierarchy()) << "moved out from under the inactive middle";
    leaf.transform().setParent(&mid.transform());
    EXPECT_FALSE(leaf.activeInHierarchy()) << "moved back under it";
    // Nothing is done to the leaf here; it comes on again through its parent.
    mid.setActive(true);
    EXPECT_EQ(activeness(), (std::vector<bool>{true, true, true}));

    // A clone of an inactive tree under an active parent: off where the original was off, and its
    // behaviours wait until it is switched on.
    mid.setActive(false);
    // Copies mid together with its leaf. The active root does not switch the copy on, as mid's own
    // state is copied as off.
    auto& copy = GameObject::instantiate(mid, &root.transform());
    Transform* copiedLeaf = copy.transform().find("leaf");
    ASSERT_NE(copiedLeaf, nullptr);
    EXPECT_FALSE(copy.activeInHierarchy());
    EXPECT_FALSE(copiedLeaf->gameObject().activeInHierarchy());
    copy.setActive(true);
    // The copied leaf was on in itself, so switching on its parent is enough.
    EXPECT_TRUE(copiedLeaf->gameObject().activeInHierarchy());
    EXPECT_FALSE(leaf.activeInHierarchy()) << "the original stays as it was";
}

TEST(Transform, FindWalksNamedPaths) {
    HeadlessGame game;
    auto& car = GameObject::create("car");
    auto& body = GameObject::create("body");
    body.transform().setParent(&car.transform());
    auto& wheel = GameObject::create("wheel_fl");
    wheel.transform().setParent(&body.transform());
    EXPECT_EQ(car.transform().find("body"), &body.transform());
    // One name for each level, separated by slashes, starting below the transform that is asked.
    EXPECT_EQ(car.transform().find("body/wheel_fl"), &wheel.transform());
    EXPECT_EQ(car.transform().find("wheel_fl"), nullptr) << "a plain name is a direct child only";
    // A path that fails at its last name gives null, not the part that was found.
    EXPECT_EQ(car.transform().find("body/none"), nullptr);
}

}  // namespace
}  // namespace ks::testing
