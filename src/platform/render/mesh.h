#pragma once
// Meshes built in code. Editable: change the arrays, then call markChanged() (or mark the mesh dynamic when
// it is edited every frame) so the backend re-uploads it.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/math.h"

namespace ks {

struct Bounds {
    Vec3 min{0, 0, 0}, max{0, 0, 0};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
};

class Mesh {
  public:
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<Color> colors;      // optional per-vertex colour, multiplied with the material colour
    std::vector<uint32_t> indices;  // triangles
    bool dynamic = false;           // edited every frame: the backend streams it

    void recalculateNormals();  // flat-ish: averaged per shared vertex
    void recalculateBounds();
    const Bounds& bounds() const { return bounds_; }
    void markChanged() { ++version_; }
    uint64_t version() const { return version_; }
    uint64_t id() const { return id_; }

    Mesh();

  private:
    Bounds bounds_;
    uint64_t version_ = 1;
    uint64_t id_;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace ks
