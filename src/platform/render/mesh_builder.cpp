/*
 * Appends primitives to one growing mesh, keeping positions, normals, uvs and colours equally long
 * so that an index reads a full vertex. Corners pass through the current transform on the way in
 * and normals come from the moved points, except in merge, which converts the normals it is given.
 * Boxes, planes and a cylinder's sides reduce to quads. Building hands the result over and empties
 * the builder, but the transform stays in force.
 */
#include "platform/render/mesh_builder.h"

#include <cmath>

namespace ks {

namespace {
constexpr float kPi = 3.14159265358979f;
}

MeshBuilder& MeshBuilder::setTransform(const Mat4& m) {
    transform_ = m;
    normalMatrix_ = glm::transpose(glm::inverse(m));
    return *this;
}

Vec3 MeshBuilder::place(Vec3 p) const { return Vec3(transform_ * Vec4(p, 1)); }

MeshBuilder& MeshBuilder::triangle(Vec3 a, Vec3 b, Vec3 c, Color col) {
    // Moved before the cross product, so the normal fits the placed shape even under uneven
    // scaling.
    a = place(a);
    b = place(b);
    c = place(c);
    Vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    n = len > 1e-12f ? n / len : Vec3(0, 1, 0);
    auto base = static_cast<uint32_t>(mesh_.vertices.size());
    mesh_.vertices.insert(mesh_.vertices.end(), {a, b, c});
    mesh_.normals.insert(mesh_.normals.end(), {n, n, n});
    mesh_.uvs.insert(mesh_.uvs.end(), {{0, 1}, {1, 1}, {0.5f, 0}});
    mesh_.colors.insert(mesh_.colors.end(), {col, col, col});
    mesh_.indices.insert(mesh_.indices.end(), {base, base + 1, base + 2});
    return *this;
}

MeshBuilder& MeshBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col) {
    a = place(a);
    b = place(b);
    c = place(c);
    d = place(d);
    // Sums both halves along the a-c diagonal, so a bent quad gets an area-weighted average, and
    // one with a collapsed edge still gets a normal from its other half.
    Vec3 n = glm::cross(b - a, c - a) + glm::cross(c - a, d - a);
    float len = glm::length(n);
    n = len > 1e-12f ? n / len : Vec3(0, 1, 0);
    auto base = static_cast<uint32_t>(mesh_.vertices.size());
    mesh_.vertices.insert(mesh_.vertices.end(), {a, b, c, d});
    mesh_.normals.insert(mesh_.normals.end(), {n, n, n, n});
    mesh_.uvs.insert(mesh_.uvs.end(), {{0, 1}, {0, 0}, {1, 0}, {1, 1}});
    mesh_.colors.insert(mesh_.colors.end(), {col, col, col, col});
    mesh_.indices.insert(mesh_.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    return *this;
}

MeshBuilder& MeshBuilder::taperedBox(Vec3 o, Vec2 bs, Vec2 ts, float h, Vec2 shift, Color c) {
    float bx = bs.x / 2, bz = bs.y / 2, tx = ts.x / 2, tz = ts.y / 2;
    // Corners run 0 (-x, -z), 1 (+x, -z), 2 (+x, +z), 3 (-x, +z), the same for base and top; the
    // quads below rely on this order to face outwards.
    Vec3 b0{o.x - bx, o.y, o.z - bz}, b1{o.x + bx, o.y, o.z - bz}, b2{o.x + bx, o.y, o.z + bz},
        b3{o.x - bx, o.y, o.z + bz};
    float y = o.y + h, x = o.x + shift.x, z = o.z + shift.y;
    Vec3 t0{x - tx, y, z - tz}, t1{x + tx, y, z - tz}, t2{x + tx, y, z + tz}, t3{x - tx, y, z + tz};
    quad(t0, t3, t2, t1, c);  // top
    quad(b0, b1, b2, b3, c);  // bottom
    quad(b0, t0, t1, b1, c);  // back (-z)
    quad(b2, t2, t3, b3, c);  // front (+z)
    quad(b1, t1, t2, b2, c);  // right (+x)
    quad(b3, t3, t0, b0, c);  // left (-x)
    return *this;
}

MeshBuilder& MeshBuilder::box(Vec3 center, Vec3 size, Color c) {
    // Converts centre to base: centre y 0.5 with height 0.6 gives a base at 0.2 and a top at 0.8.
    return taperedBox({center.x, center.y - size.y / 2, center.z}, {size.x, size.z}, {size.x, size.z}, size.y,
                      {0, 0}, c);
}

MeshBuilder& MeshBuilder::cylinder(Axis axis, Vec3 ctr, float r, float length, int sides, Color c) {
    if (sides < 3) sides = 3;
    // Build along +x, then swap coordinates for the other axes (keeping the winding right-handed).
    auto orient = [&](float along, float u, float v) -> Vec3 {
        // Each case is a cyclic shift of (along, u, v), which preserves handedness; swapping just
        // two coordinates would turn the faces inside out.
        switch (axis) {
            case Axis::X:
                return ctr + Vec3(along, u, v);
            case Axis::Y:
                return ctr + Vec3(v, along, u);
            case Axis::Z:
                return ctr + Vec3(u, v, along);
        }
        return ctr;
    };
    float h = length / 2;
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
        float u0 = std::sin(a0) * r, v0 = std::cos(a0) * r, u1 = std::sin(a1) * r, v1 = std::cos(a1) * r;
        // Corners go in unplaced because quad applies the transform itself; the caps below bypass
        // quad and must call place.
        quad(orient(-h, u0, v0), orient(h, u0, v0), orient(h, u1, v1), orient(-h, u1, v1), c);
    }
    // Each cap is one fan around a shared centre: a flat face shares its normal, so it shares vertices too
    // (wheels are everywhere, and every vertex costs a software rasteriser).
    for (int end : {1, -1}) {
        Vec3 centre = place(orient(end * h, 0, 0));
        Vec3 n = glm::normalize(place(orient(end * (h + 1), 0, 0)) - centre);
        auto base = static_cast<uint32_t>(mesh_.vertices.size());
        mesh_.vertices.push_back(centre);
        for (int i = 0; i < sides; ++i) {
            float a = 2 * kPi * i / sides;
            mesh_.vertices.push_back(place(orient(end * h, std::sin(a) * r, std::cos(a) * r)));
        }
        // Runs once more than the rim has points, to cover the centre: 12 sides give 13 vertices
        // per cap.
        for (int i = 0; i <= sides; ++i) {
            mesh_.normals.push_back(n);
            mesh_.colors.push_back(c);
            mesh_.uvs.push_back({0.5f, 0.5f});
        }
        for (int i = 0; i < sides; ++i) {
            // The modulo closes the ring: with 12 sides, i = 11 joins rim vertex base + 12 back to
            // base + 1.
            uint32_t a = base + 1 + i, b = base + 1 + (i + 1) % sides;
            // Outward: the +end cap turns one way round, the -end cap the other.
            if (end > 0)
                mesh_.indices.insert(mesh_.indices.end(), {base, b, a});
            else
                mesh_.indices.insert(mesh_.indices.end(), {base, a, b});
        }
    }
    return *this;
}

MeshBuilder& MeshBuilder::plane(Vec3 center, Vec2 size, Color c) {
    float hx = size.x / 2, hz = size.y / 2;
    return quad({center.x - hx, center.y, center.z - hz}, {center.x - hx, center.y, center.z + hz},
                {center.x + hx, center.y, center.z + hz}, {center.x + hx, center.y, center.z - hz}, c);
}

MeshBuilder& MeshBuilder::merge(const Mesh& other, const Mat4& m, Color tint) {
    // The inverse transpose keeps normals perpendicular under uneven scaling: with x doubled, (1,
    // 1, 0) becomes (0.5, 1, 0) before normalising.
    Mat4 nm = glm::transpose(glm::inverse(transform_ * m));
    Mat4 full = transform_ * m;
    auto base = static_cast<uint32_t>(mesh_.vertices.size());
    for (size_t i = 0; i < other.vertices.size(); ++i) {
        mesh_.vertices.push_back(Vec3(full * Vec4(other.vertices[i], 1)));
        // Streams the other mesh lacks are padded with up, uv zero and white, so that parts added
        // later stay aligned.
        Vec3 n = i < other.normals.size() ? Vec3(nm * Vec4(other.normals[i], 0)) : Vec3(0, 1, 0);
        float len = glm::length(n);
        mesh_.normals.push_back(len > 1e-12f ? n / len : Vec3(0, 1, 0));
        mesh_.uvs.push_back(i < other.uvs.size() ? other.uvs[i] : Vec2(0));
        Color c = i < other.colors.size() ? other.colors[i] : Color{1, 1, 1, 1};
        mesh_.colors.push_back({c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a});
    }
    const size_t n = other.vertices.size();
    for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        uint32_t a = other.indices[i], b = other.indices[i + 1], c = other.indices[i + 2];
        // Checked against the other mesh's own count: once rebased, a bad index could land on a
        // vertex of another part.
        if (a < n && b < n && c < n)
            mesh_.indices.insert(mesh_.indices.end(), {base + a, base + b, base + c});
    }
    return *this;
}

MeshPtr MeshBuilder::build() {
    auto out = std::make_shared<Mesh>();
    out->vertices = std::move(mesh_.vertices);
    out->normals = std::move(mesh_.normals);
    out->uvs = std::move(mesh_.uvs);
    out->colors = std::move(mesh_.colors);
    out->indices = std::move(mesh_.indices);
    out->recalculateBounds();
    // A fresh Mesh, since moved-from vectors have no guaranteed contents; transform_ is left as it
    // was.
    mesh_ = Mesh();
    return out;
}

}  // namespace ks
