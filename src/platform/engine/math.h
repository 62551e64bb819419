#pragma once
// Engine math on glm. Left-handed frame: +z along the road, +x right, +y up; angles in degrees.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ks {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Mat4 = glm::mat4;
using Quat = glm::quat;  // (x, y, z, w) are the components of the unit quaternion; code may read them

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    static Color rgb(float r, float g, float b) { return {r, g, b, 1}; }
    static Color hex(unsigned rgb, float a = 1);  // 0xRRGGBB
    bool operator==(const Color&) const = default;
};
Color lerp(const Color& a, const Color& b, float t);

/// Rotates about z, then x, then y: q = qy * qx * qz.
Quat eulerToQuat(float x, float y, float z);
inline Quat eulerToQuat(Vec3 e) { return eulerToQuat(e.x, e.y, e.z); }
/// Inverse of eulerToQuat; each angle in [0, 360).
Vec3 eulerAngles(const Quat& q);
Quat angleAxis(float degrees, Vec3 axis);
Vec3 rotate(const Quat& q, Vec3 v);
/// Shorter arc; t clamped to [0, 1].
Quat slerp(const Quat& a, const Quat& b, float t);
/// Shorter arc, extrapolating past 0 and 1 (easings that overshoot).
Quat slerpUnclamped(const Quat& a, const Quat& b, float t);
Quat quatIdentity();

float clamp(float v, float lo, float hi);
int clamp(int v, int lo, int hi);
float clamp01(float v);
/// Unclamped interpolation is lerpUnclamped; lerp clamps t to [0, 1].
float lerp(float a, float b, float t);
float lerpUnclamped(float a, float b, float t);
Vec3 lerp(Vec3 a, Vec3 b, float t);
float inverseLerp(float a, float b, float v);
/// Blends angles across 360 (the shorter way round), t clamped.
float lerpAngle(float a, float b, float t);
/// Shortest signed difference b - a in (-180, 180].
float deltaAngle(float a, float b);
/// t wrapped into [0, length).
float repeat(float t, float length);
float pingPong(float t, float length);
float moveTowards(float current, float target, float maxDelta);
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta);
float smoothStep(float from, float to, float t);
float sign(float v);  // 1 for v >= 0, else -1
/// Rounded to the nearest integer, ties to even (as a float, like the value it rounds).
float roundHalfEven(float v);
/// The same as an int; NaN gives 0 and values past the int range are held at its ends.
int roundHalfEvenToInt(float v);
bool approximately(float a, float b);

/// Axis-aligned rectangle on the road plane: (x, y) is the minimum corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool contains(Vec2 p) const;
    /// True when the open interiors intersect (touching edges do not overlap).
    bool overlaps(const Rect& o) const;
};

}  // namespace ks
