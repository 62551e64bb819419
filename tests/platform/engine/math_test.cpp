/*
 * Checks the math helpers against values worked out by hand. Rotations come first: Euler angles in
 * degrees go to quaternions and back, and slerp moves between them. Scalar helpers follow, for
 * angles, rounding, clamping and interpolation, and the end covers rectangles and colours. Two
 * local helpers compare quaternions and vectors within a tolerance, and the first also allows for
 * the sign a quaternion may carry.
 */
#include "platform/engine/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ks {
namespace {

void expectQuat(const Quat& q, float w, float x, float y, float z) {
    // q and -q are the same rotation; the test accepts either sign.
    float s = (q.w * w + q.x * x + q.y * y + q.z * z) < 0 ? -1.0f : 1.0f;
    // Flipping by the sign of the dot product puts q on the same side as the expected value, so
    // the four parts can be compared one by one.
    EXPECT_NEAR(s * q.w, w, 1e-6);
    EXPECT_NEAR(s * q.x, x, 1e-6);
    EXPECT_NEAR(s * q.y, y, 1e-6);
    EXPECT_NEAR(s * q.z, z, 1e-6);
}

void expectVec(Vec3 v, Vec3 e, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

TEST(Math, EulerToQuatRotatesZThenXThenY) {
    // Sine and cosine of 45 degrees, the half angle of a 90 degree turn. That is why w and the
    // turned axis hold the same number.
    const float h = std::sqrt(0.5f);
    expectQuat(eulerToQuat(90, 0, 0), h, h, 0, 0);
    expectQuat(eulerToQuat(0, 90, 0), h, 0, h, 0);
    expectQuat(eulerToQuat(0, 0, 90), h, 0, 0, h);
    // qy(20) · qx(10) · qz(30), multiplied out by hand from the half-angle sines and cosines.
    expectQuat(eulerToQuat(10, 20, 30), 0.9515485f, 0.1276794f, 0.1448781f, 0.2392983f);
    // The road frame: yaw 90 turns +z (along the road) to +x (right); pitch 90 turns +z down.
    expectVec(rotate(eulerToQuat(0, 90, 0), {0, 0, 1}), {1, 0, 0});
    expectVec(rotate(eulerToQuat(90, 0, 0), {0, 0, 1}), {0, -1, 0});
    // z is applied first: roll 90 then yaw 90 sends +x to up, then leaves it there.
    expectVec(rotate(eulerToQuat(0, 90, 90), {1, 0, 0}), {0, 1, 0});
}

TEST(Math, EulerAnglesComeBackInZeroTo360) {
    struct Case {
        Vec3 in, out;
    };
    // Angles are brought into range by whole turns: -10 becomes 350, 370 becomes 10, and 725 - 720
    // = 5.
    const Case cases[] = {
        {{10, 20, 30}, {10, 20, 30}},  {{-10, 370, 725}, {350, 10, 5}},       {{0, -90, 0}, {0, 270, 0}},
        {{100, 0, 0}, {80, 180, 180}},  // past vertical the same rotation reads the other way round
        {{0, 0, 0}, {0, 0, 0}},        {{-0.0001f, 0, 0}, {359.9999f, 0, 0}},
    };
    for (const auto& c : cases) {
        Vec3 e = eulerAngles(eulerToQuat(c.in));
        SCOPED_TRACE(testing::Message() << "in (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")");
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            // The upper end is excluded, so a full turn has to read as 0 and not 360.
            EXPECT_LT(e[i], 360.0f);
        }
        expectVec(e, c.out, 2e-3f);
    }
    // At a pitch of 90 degrees, yaw and roll turn about the same axis and the split between them
    // is no longer unique. The whole turn is expected in y.
    Vec3 up = eulerAngles(eulerToQuat(90, 30, 0));
    EXPECT_NEAR(up.x, 90, 1e-3);
    EXPECT_NEAR(up.y, 30, 1e-3) << "looking straight up keeps the heading in y";
}

TEST(Math, SlerpTakesTheShorterArcAndClamps) {
    Quat a = eulerToQuat(0, 10, 0);
    Quat b = -eulerToQuat(0, 350, 0);  // same as -10°, stored with the opposite sign
    EXPECT_NEAR(eulerAngles(slerp(a, b, 0.5f)).y, 0.0f, 1e-3);
    // t is held to [0, 1]: 2 stops at the target's 90 degrees and -1 stays at the start's 10.
    EXPECT_NEAR(eulerAngles(slerp(a, eulerToQuat(0, 90, 0), 2.0f)).y, 90.0f, 1e-3);
    EXPECT_NEAR(eulerAngles(slerp(a, eulerToQuat(0, 90, 0), -1.0f)).y, 10.0f, 1e-3);
}

TEST(Math, UnclampedSlerpOvershootsAlongTheShorterArc) {
    struct Case {
        float t, expectedYaw;
    };
    const Quat from = eulerToQuat(0, 10, 0),
               to = -eulerToQuat(0, 50, 0);  // opposite sign: still the short way
    // The arc from 10 to 50 is 40 degrees, so t = 1.5 gives 10 + 60 = 70, and t = -0.5 gives 10 -
    // 20 = -10, which reads back as 350.
    const Case cases[] = {{0.5f, 30}, {1.5f, 70}, {-0.5f, 350}, {1.0f, 50}};
    for (const Case& c : cases) {
        Quat q = slerpUnclamped(from, to, c.t);
        EXPECT_NEAR(eulerAngles(q).y, c.expectedYaw, 1e-2) << "t = " << c.t;
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5) << "t = " << c.t;
    }
    EXPECT_EQ(slerp(from, to, 0.25f), slerpUnclamped(from, to, 0.25f)) << "inside [0, 1] the two agree";
}

TEST(Math, AngleHelpersWrapAcross360) {
    // The result is not wrapped: the short way from 350 to 10 is +20, and half of it gives 360. In
    // the next line the way is -20, and a quarter of it gives 5.
    EXPECT_FLOAT_EQ(lerpAngle(350, 10, 0.5f), 360.0f);
    EXPECT_FLOAT_EQ(lerpAngle(10, 350, 0.25f), 5.0f);
    EXPECT_FLOAT_EQ(lerpAngle(0, 90, 2.0f), 90.0f);
    EXPECT_FLOAT_EQ(deltaAngle(350, 10), 20.0f);
    EXPECT_FLOAT_EQ(deltaAngle(0, 180), 180.0f);
    // A half turn comes out as +180 from either side, so the result lies above -180 and up to 180
    // inclusive.
    EXPECT_FLOAT_EQ(deltaAngle(0, -180), 180.0f);
    EXPECT_FLOAT_EQ(deltaAngle(0, 190), -170.0f);
    EXPECT_FLOAT_EQ(repeat(-1, 3), 2.0f);
    EXPECT_FLOAT_EQ(repeat(7.5f, 2.5f), 0.0f);
    // The value climbs to 2 and then turns back, so 3 lands on 1.
    EXPECT_FLOAT_EQ(pingPong(3, 2), 1.0f);
}

TEST(Math, RoundHalfEvenSendsTiesToTheEvenNeighbour) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0.5f, 0},   {1.5f, 2},    {2.5f, 2},    {-0.5f, 0}, {-1.5f, -2},
                          {-2.5f, -2}, {2.4999f, 2}, {2.5001f, 3}, {7, 7},     {-3.7f, -4}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
        EXPECT_EQ(roundHalfEvenToInt(c.in), static_cast<int>(c.out)) << c.in;
    }
}

TEST(Math, RoundHalfEvenToIntHoldsFloatsPastTheIntRangeAtItsEnds) {
    struct Case {
        float in;
        int out;
    };
    // Converting an out-of-range float or NaN to int is undefined in C++, so these need handling
    // before the cast. The last entry is the largest float below 2^31 and must pass through
    // unchanged.
    const Case cases[] = {{3e9f, std::numeric_limits<int>::max()},
                          {-3e9f, std::numeric_limits<int>::min()},
                          {std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max()},
                          {-std::numeric_limits<float>::infinity(), std::numeric_limits<int>::min()},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {2147483520.0f, 2147483520}};
    for (const auto& c : cases) EXPECT_EQ(roundHalfEvenToInt(c.in), c.out) << c.in;
}

TEST(Math, ClampLerpAndStepHelpers) {
    EXPECT_EQ(clamp01(1.5f), 1.0f);
    EXPECT_EQ(clamp(-3, 0, 5), 0);
    EXPECT_EQ(lerp(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_EQ(lerpUnclamped(0.0f, 10.0f, 1.5f), 15.0f);
    EXPECT_EQ(inverseLerp(10, 20, 15), 0.5f);
    // An empty range would divide by zero; 0 is expected instead.
    EXPECT_EQ(inverseLerp(10, 10, 15), 0.0f);
    EXPECT_EQ(moveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_EQ(moveTowards(9.0f, 10.0f, 3.0f), 10.0f);
    EXPECT_FLOAT_EQ(smoothStep(0, 10, 0.5f), 5.0f);
    // With t = 0.25, t * t * (3 - 2t) is 0.0625 * 2.5 = 0.15625, scaled by 10.
    EXPECT_FLOAT_EQ(smoothStep(0, 10, 0.25f), 1.5625f);
    // Zero counts as positive here, so the result is never 0 for it.
    EXPECT_EQ(sign(0.0f), 1.0f);
    EXPECT_EQ(sign(-0.1f), -1.0f);
    EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(approximately(1.0f, 1.001f));
}

TEST(Math, RectOverlapIgnoresTouchingEdges) {
    Rect a{0, 0, 2, 2};
    EXPECT_TRUE(a.overlaps({1, 1, 2, 2}));
    EXPECT_FALSE(a.overlaps({2, 0, 1, 1})) << "sharing an edge is not overlapping";
    EXPECT_TRUE(a.contains({0, 0}));
    // The lower edges belong to the rectangle and the right edge at x = 2 does not, so neighbours
    // sharing that edge do not both claim a point on it.
    EXPECT_FALSE(a.contains({2, 1}));
    EXPECT_EQ(Color::hex(0xFF8000), (Color{1, 128 / 255.0f, 0, 1}));
}

}  // namespace
}  // namespace ks
