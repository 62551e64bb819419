/*
 * Does the engine's arithmetic on angles, quaternions, colours, blends, rounding and rectangles,
 * in functions that keep no state and so can be called in any order. Angles go in and out in
 * degrees. Euler conversions work in double and drop to float at the end. Clamped blends go
 * through clamp01, and deltaAngle, lerpAngle and pingPong rest on repeat, so a change to either
 * helper reaches them all.
 */
#include "platform/engine/math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ks {

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// Angles come back from atan2 in (-180, 180]; the game reads them in [0, 360).
float wrap360(double deg) {
    // fmod keeps the sign of its input, so -90 stays -90 here and the next line makes it 270.
    double r = std::fmod(deg, 360.0);
    if (r < 0) r += 360.0;
    float f = static_cast<float>(r);
    // A tiny negative such as -1e-9 becomes just under 360 in double and rounds to 360.0f as a
    // float, which is outside the range.
    if (f >= 360.0f) f -= 360.0f;
    if (f == 0.0f) f = 0.0f;  // no -0 in a readout
    return f;
}
}  // namespace

Color Color::hex(unsigned rgb, float a) {
    // Bits above the low 24 are masked off: 0xFF8000 gives r = 1, g = 128/255, b = 0.
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}

Color lerp(const Color& a, const Color& b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Quat eulerToQuat(float x, float y, float z) {
    // Half angles in double so conversions round-trip to the last float bit where they can.
    auto axis = [](double deg, int i) {
        double h = deg * kDegToRad * 0.5;
        double s = std::sin(h), c = std::cos(h);
        glm::dquat q(c, 0, 0, 0);
        // Index 0, 1, 2 must mean x, y, z here, so this depends on the component order of glm's
        // quaternion.
        q[i] = s;
        return q;
    };
    // The rightmost factor acts first. eulerAngles undoes exactly this order, so the two must
    // change together.
    glm::dquat q = axis(y, 1) * axis(x, 0) * axis(z, 2);
    return Quat(static_cast<float>(q.w), static_cast<float>(q.x), static_cast<float>(q.y),
                static_cast<float>(q.z));
}

Vec3 eulerAngles(const Quat& qf) {
    glm::dquat q(qf.w, qf.x, qf.y, qf.z);
    // Normalised first because the matrix entries below hold only for unit length; a zero
    // quaternion has no direction and reads as no turn.
    double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (n == 0) return {0, 0, 0};
    q = q / n;
    // R = Ry * Rx * Rz; the entries below are R(row, column).
    double r02 = 2 * (q.x * q.z + q.w * q.y);
    double r12 = 2 * (q.y * q.z - q.w * q.x);
    double r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    double r10 = 2 * (q.x * q.y + q.w * q.z);
    double r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    double r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    double r20 = 2 * (q.x * q.z - q.w * q.y);
    // This is |cos x|, so x lands in [-90, 90] before wrapping: an x of 100 reads back as 80, with
    // y and z each turned by 180.
    double cosX = std::sqrt(r10 * r10 + r11 * r11);
    double x = std::atan2(-r12, cosX);
    double y, z;
    if (cosX > 1e-7) {
        y = std::atan2(r02, r22);
        z = std::atan2(r10, r11);
    } else {
        // Looking straight up or down: y and z turn about the same axis, so z takes none of it.
        y = std::atan2(-r20, r00);
        z = 0;
    }
    return {wrap360(x * kRadToDeg), wrap360(y * kRadToDeg), wrap360(z * kRadToDeg)};
}

Quat angleAxis(float degrees, Vec3 axis) {
    float len = glm::length(axis);
    // A zero axis cannot be normalised; dividing by its length would give NaN.
    if (len == 0) return quatIdentity();
    return glm::angleAxis(static_cast<float>(degrees * kDegToRad), axis / len);
}

Vec3 rotate(const Quat& q, Vec3 v) { return q * v; }

Quat slerp(const Quat& a, const Quat& b, float t) { return slerpUnclamped(a, b, clamp01(t)); }

Quat slerpUnclamped(const Quat& a, const Quat& bIn, float t) {
    Quat b = bIn;
    float d = glm::dot(a, b);
    // q and -q are the same rotation, so flipping b when the dot product is negative picks the
    // shorter arc.
    if (d < 0) {
        b = -b;
        d = -d;
    }
    // Near-equal inputs make sin(theta) almost zero, so the weights below would divide by it; a
    // straight blend, normalised again, stands in.
    if (d > 0.9995f) {
        Quat r(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        return glm::normalize(r);
    }
    float theta = std::acos(std::min(d, 1.0f));
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

Quat quatIdentity() { return Quat(1, 0, 0, 0); }

// NaN fails both comparisons and comes back as NaN.
float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
Vec3 lerp(Vec3 a, Vec3 b, float t) {
    t = clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
// Works with a above b too: a = 10, b = 0, v = 2.5 gives 0.75. Equal ends give 0 rather than a
// division by zero.
float inverseLerp(float a, float b, float v) { return a != b ? clamp01((v - a) / (b - a)) : 0.0f; }

float repeat(float t, float length) {
    if (length <= 0) return 0;
    // For t = -30 and length 360 the floor is -1, giving 330. The checks after it catch rounding
    // that lands just outside the range.
    float r = t - std::floor(t / length) * length;
    if (r < 0) r = 0;
    if (r >= length) r -= length;
    if (r < 0) r = 0;
    return r;
}

float deltaAngle(float a, float b) {
    float d = repeat(b - a, 360.0f);
    // From 10 to 350 repeat gives 340, which becomes -20; exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// The result is not wrapped: from 350 to 10 at t = 1 it is 370.
float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

float pingPong(float t, float length) {
    float r = repeat(t, length * 2);
    // With length 3 and t = 4, r is 4 and the result 2, already on the way back.
    return length - std::fabs(r - length);
}

float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + sign(target - current) * maxDelta;
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float dist = glm::length(d);
    // The zero test matters when maxDelta is negative, where d / dist would otherwise be 0 / 0.
    if (dist <= maxDelta || dist == 0) return target;
    return current + d / dist * maxDelta;
}

float smoothStep(float from, float to, float t) {
    t = clamp01(t);
    // 3t² - 2t³ is flat at both ends: t = 0.25 becomes 0.15625.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

float sign(float v) { return v >= 0 ? 1.0f : -1.0f; }

float roundHalfEven(float v) {
    if (!std::isfinite(v)) return v;
    float f = std::floor(v);
    float diff = v - f;
    if (diff > 0.5f) return f + 1;
    if (diff < 0.5f) return f;
    // Only exact halves get here: 2.5 has the even floor 2 and keeps it, 3.5 goes up to 4, and
    // -2.5 goes from -3 up to -2.
    return std::fmod(f, 2.0f) == 0 ? f : f + 1;
}

int roundHalfEvenToInt(float v) {
    // A float past the int range (or NaN) has no int: converting it is undefined, so it is held at the ends.
    if (std::isnan(v)) return 0;
    float r = roundHalfEven(v);
    // 2^31 is exact as a float while the largest int is not, so the upper test is >=; -2^31 is
    // itself an int, so the lower one is strict.
    if (r >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (r < -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

bool approximately(float a, float b) {
    // Relative for large values, a few smallest floats near zero.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.1210388e-44f);
}

// The minimum edges count and the maximum edges do not, so a point on the edge shared by two
// neighbours belongs to one of them.
bool Rect::contains(Vec2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }

bool Rect::overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
}

}  // namespace ks
