#pragma once
// A procedural mesh toolkit for low-poly content: flat-shaded boxes, tapered boxes, cylinders (wheels,
// poles), planes and quads, each part with its own vertex colour, placed by an optional transform, and
// whole meshes merged in. Faces are wound so that cross(b - a, c - a) points out of the solid.
//
//   MeshBuilder b;
//   b.box({0, 0.5f, 0}, {1.8f, 0.6f, 4.2f}, body).cylinder(MeshBuilder::Axis::X, {0.9f, 0.35f, 1.3f}, 0.35f,
//   0.25f, 12, tyre); MeshPtr car = b.build();
#include "platform/render/mesh.h"

namespace ks {

class MeshBuilder {
  public:
    enum class Axis { X, Y, Z };

    /// Parts added from now on are moved by `m` (until the next call); identity by default.
    MeshBuilder& setTransform(const Mat4& m);
    MeshBuilder& box(Vec3 center, Vec3 size, Color c);
    /// A box whose base is `bottom` (x, z) wide and whose top is `top` (x, z) wide, `height` above the base,
    /// the top shifted by `topShift` (x, z): cabins, bonnets, roofs.
    MeshBuilder& taperedBox(Vec3 baseCenter, Vec2 bottom, Vec2 top, float height, Vec2 topShift, Color c);
    /// A closed cylinder along `axis` through `center`.
    MeshBuilder& cylinder(Axis axis, Vec3 center, float radius, float length, int sides, Color c);
    /// A horizontal rectangle at height center.y, facing up (roads, marks, ground, shadows).
    MeshBuilder& plane(Vec3 center, Vec2 size, Color c);
    /// Any quad; a, b, c, d go round it, clockwise as seen from the side it faces. Seen so, with a at the
    /// bottom left, the texture shows upright: a gets uv (0, 1), b (0, 0), c (1, 0), d (1, 1).
    MeshBuilder& quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col);
    MeshBuilder& triangle(Vec3 a, Vec3 b, Vec3 c, Color col);
    /// Another mesh, moved by `m`; its vertex colours are multiplied by `tint`.
    MeshBuilder& merge(const Mesh& other, const Mat4& m = Mat4(1), Color tint = {1, 1, 1, 1});

    bool empty() const { return mesh_.vertices.empty(); }
    size_t vertexCount() const { return mesh_.vertices.size(); }
    /// The finished mesh, bounds computed; the builder starts over empty.
    MeshPtr build();

  private:
    Vec3 place(Vec3 p) const;
    Mesh mesh_;
    Mat4 transform_{1};
    Mat4 normalMatrix_{1};
};

}  // namespace ks
