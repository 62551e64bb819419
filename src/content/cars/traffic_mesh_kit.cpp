/*
 * Builds vertex-coloured triangle meshes from simple solids and panels, and hands out the shared
 * materials to draw them with. Each shape call comes down to quad or tri, which append to the mesh
 * in progress, and returns the kit so that calls can be chained. Calling build gives that mesh
 * away and starts an empty one, so one kit can make a car's body, details and wheel in turn. The
 * materials are separate from this state: each is made on first request and then shared.
 */
#include "content/cars/traffic_mesh_kit.h"

#include <cmath>
#include <map>
#include <tuple>

namespace ks {

namespace {
constexpr float pi = 3.14159265358979f;
}

TrafficMeshKit::TrafficMeshKit() : mesh_(std::make_shared<Mesh>()) {}

// Corners go round the face in order, and a, b and c alone set the normal, so d must lie in their
// plane and those three must not be in line. Vertices are not shared between faces, which keeps
// the edges hard.
void TrafficMeshKit::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col) {
    Vec3 n = glm::normalize(glm::cross(b - a, c - a));
    auto base = static_cast<uint32_t>(mesh_->vertices.size());
    for (Vec3 v : {a, b, c, d}) {
        mesh_->vertices.push_back(v);
        mesh_->normals.push_back(n);
        mesh_->colors.push_back(col);
    }
    mesh_->uvs.insert(mesh_->uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Two triangles split along a-c: with 4 vertices already present the indices are 4, 5, 6 and
    // 4, 6, 7.
    mesh_->indices.insert(mesh_->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void TrafficMeshKit::tri(Vec3 a, Vec3 b, Vec3 c, Color col) {
    Vec3 n = glm::normalize(glm::cross(b - a, c - a));
    auto base = static_cast<uint32_t>(mesh_->vertices.size());
    for (Vec3 v : {a, b, c}) {
        mesh_->vertices.push_back(v);
        mesh_->normals.push_back(n);
        mesh_->colors.push_back(col);
    }
    mesh_->uvs.insert(mesh_->uvs.end(), {{0, 0}, {1, 0}, {0.5f, 1}});
    mesh_->indices.insert(mesh_->indices.end(), {base, base + 1, base + 2});
}

// Faces are wound so that cross(b - a, c - a) points out of the solid.
TrafficMeshKit& TrafficMeshKit::taperedBox(Vec3 o, Vec2 bs, Vec2 ts, float h, float shiftZ, Color c) {
    float bx = bs.x / 2, bz = bs.y / 2, tx = ts.x / 2, tz = ts.y / 2;
    Vec3 b0{o.x - bx, o.y, o.z - bz}, b1{o.x + bx, o.y, o.z - bz}, b2{o.x + bx, o.y, o.z + bz},
        b3{o.x - bx, o.y, o.z + bz};
    // Only the top moves by shiftZ. With a base 2 long, a top 1 long and a shift of -0.3, the top
    // runs from -0.8 to 0.2, so the front slopes over 0.8 and the back over 0.2.
    float y = o.y + h, z = o.z + shiftZ;
    Vec3 t0{o.x - tx, y, z - tz}, t1{o.x + tx, y, z - tz}, t2{o.x + tx, y, z + tz}, t3{o.x - tx, y, z + tz};
    quad(t0, t3, t2, t1, c);  // top
    quad(b0, b1, b2, b3, c);  // bottom
    quad(b0, t0, t1, b1, c);  // back (-z)
    quad(b2, t2, t3, b3, c);  // front (+z)
    quad(b1, t1, t2, b2, c);  // right (+x)
    quad(b3, t3, t0, b0, c);  // left (-x)
    return *this;
}

TrafficMeshKit& TrafficMeshKit::box(Vec3 center, Vec3 size, Color c) {
    // The centre is lowered by half the height because taperedBox measures from its base.
    return taperedBox({center.x, center.y - size.y / 2, center.z}, {size.x, size.z}, {size.x, size.z}, size.y,
                      0, c);
}

// The ridge runs along z at height s.y above o. The underside is left open.
TrafficMeshKit& TrafficMeshKit::gableRoof(Vec3 o, Vec3 s, Color c) {
    float hx = s.x / 2, hz = s.z / 2;
    Vec3 l0{o.x - hx, o.y, o.z - hz}, l1{o.x - hx, o.y, o.z + hz}, r0{o.x + hx, o.y, o.z - hz},
        r1{o.x + hx, o.y, o.z + hz};
    Vec3 k0{o.x, o.y + s.y, o.z - hz}, k1{o.x, o.y + s.y, o.z + hz};
    quad(l0, l1, k1, k0, c);
    quad(r1, r0, k0, k1, c);
    tri(l0, k0, r0, c);
    tri(r1, k1, l1, c);
    return *this;
}

TrafficMeshKit& TrafficMeshKit::cylinderX(Vec3 ctr, float r, float w, int sides, Color c) {
    float hx = w / 2;
    for (int i = 0; i < sides; ++i) {
        // The product is already a float when divided by sides, so no angle is lost to integer
        // division; 6 sides give steps of 60 degrees.
        float a0 = 2 * pi * i / sides, a1 = 2 * pi * (i + 1) / sides;
        Vec3 p0{0, std::sin(a0) * r, std::cos(a0) * r}, p1{0, std::sin(a1) * r, std::cos(a1) * r};
        Vec3 L{ctr.x - hx, ctr.y, ctr.z}, R{ctr.x + hx, ctr.y, ctr.z};
        quad(L + p0, R + p0, R + p1, L + p1, c);
        tri(R, R + p1, R + p0, c);
        tri(L, L + p0, L + p1, c);
    }
    return *this;
}

// Stands on o, unlike cylinderX, which is centred on its point. Only the upper end is capped.
TrafficMeshKit& TrafficMeshKit::cylinderY(Vec3 o, float r, float h, int sides, Color c) {
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * pi * i / sides, a1 = 2 * pi * (i + 1) / sides;
        Vec3 p0{std::cos(a0) * r, 0, std::sin(a0) * r}, p1{std::cos(a1) * r, 0, std::sin(a1) * r};
        Vec3 up{0, h, 0};
        quad(o + p0, o + p0 + up, o + p1 + up, o + p1, c);
        tri(o + up, o + p1 + up, o + p0 + up, c);
    }
    return *this;
}

// Open at the base, with the tip h above o.
TrafficMeshKit& TrafficMeshKit::cone(Vec3 o, float r, float h, int sides, Color c) {
    Vec3 tip = o + Vec3{0, h, 0};
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * pi * i / sides, a1 = 2 * pi * (i + 1) / sides;
        Vec3 p0{std::cos(a0) * r, 0, std::sin(a0) * r}, p1{std::cos(a1) * r, 0, std::sin(a1) * r};
        tri(o + p0, tip, o + p1, c);
    }
    return *this;
}

TrafficMeshKit& TrafficMeshKit::flat(Vec3 ctr, Vec2 s, Color c) {
    float hx = s.x / 2, hz = s.y / 2;
    quad({ctr.x - hx, ctr.y, ctr.z - hz}, {ctr.x - hx, ctr.y, ctr.z + hz}, {ctr.x + hx, ctr.y, ctr.z + hz},
         {ctr.x + hx, ctr.y, ctr.z - hz}, c);
    return *this;
}

// The winding picks the visible side: back faces -z, otherwise +z. The corner order makes u run
// vertically, so a picture needs its own mapping, as the licence plate gets.
TrafficMeshKit& TrafficMeshKit::panelZ(Vec3 ctr, Vec2 s, bool back, Color c) {
    float hx = s.x / 2, hy = s.y / 2;
    Vec3 a{ctr.x - hx, ctr.y - hy, ctr.z}, b{ctr.x + hx, ctr.y - hy, ctr.z},
        cc{ctr.x + hx, ctr.y + hy, ctr.z}, d{ctr.x - hx, ctr.y + hy, ctr.z};
    if (back)
        quad(a, d, cc, b, c);
    else
        quad(b, cc, d, a, c);
    return *this;
}

// Here s.x is the extent along z; right faces +x.
TrafficMeshKit& TrafficMeshKit::panelX(Vec3 ctr, Vec2 s, bool right, Color c) {
    float hz = s.x / 2, hy = s.y / 2;
    Vec3 a{ctr.x, ctr.y - hy, ctr.z - hz}, b{ctr.x, ctr.y - hy, ctr.z + hz},
        cc{ctr.x, ctr.y + hy, ctr.z + hz}, d{ctr.x, ctr.y + hy, ctr.z - hz};
    if (right)
        quad(a, d, cc, b, c);
    else
        quad(b, cc, d, a, c);
    return *this;
}

MeshPtr TrafficMeshKit::build() {
    mesh_->recalculateBounds();
    MeshPtr out = mesh_;
    // A fresh mesh keeps later shapes out of the one handed over and restarts the indices at 0.
    mesh_ = std::make_shared<Mesh>();
    return out;
}

// Every caller gets the same object, so changing it changes everything drawn with it.
MaterialPtr TrafficMeshKit::litMaterial() {
    static MaterialPtr m = std::make_shared<Material>("lit");
    return m;
}

MaterialPtr TrafficMeshKit::paintMaterial(Color paint) {
    static std::map<std::tuple<float, float, float>, MaterialPtr> cache;
    // A colour not seen before leaves a null entry here, which the test below fills; equal r, g
    // and b share one material.
    auto& m = cache[{paint.r, paint.g, paint.b}];
    if (!m) {
        m = std::make_shared<Material>("lit");
        m->color = paint;
    }
    return m;
}

MaterialPtr TrafficMeshKit::glowMaterial() {
    static MaterialPtr m = std::make_shared<Material>("unlit");
    return m;
}

MaterialPtr TrafficMeshKit::shadowMaterial() {
    static MaterialPtr m = [] {
        auto s = std::make_shared<Material>("transparent");
        s->color = {0, 0, 0, 0.45f};
        s->renderQueue = 3000;
        return s;
    }();
    return m;
}

}  // namespace ks
