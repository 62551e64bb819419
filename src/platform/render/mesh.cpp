/*
 * Numbers meshes from a process-wide counter and derives normals and bounds from the arrays;
 * neither follows later edits until it is recomputed.
 */
#include "platform/render/mesh.h"

#include <atomic>
#include <cmath>
#include <map>
#include <tuple>

namespace ks {

namespace {
std::atomic<uint64_t> g_nextMeshId{1};
}

Mesh::Mesh() : id_(g_nextMeshId++) {}

void Mesh::recalculateNormals() {
    // Vertices at the same place share one smooth normal; flat faces come from builders that split vertices.
    normals.assign(vertices.size(), Vec3(0));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Left unnormalised: its length is twice the triangle's area, so larger faces pull a
        // shared vertex's normal harder.
        Vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals) {
        float len = glm::length(n);
        // Unused vertices and cancelling faces sum to zero; they get up instead of a division by
        // zero.
        n = len > 1e-12f ? n / len : Vec3(0, 1, 0);
    }
    markChanged();
}

void Mesh::recalculateBounds() {
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    bounds_.min = bounds_.max = vertices[0];
    for (const Vec3& v : vertices) {
        bounds_.min = glm::min(bounds_.min, v);
        bounds_.max = glm::max(bounds_.max, v);
    }
}

}  // namespace ks
