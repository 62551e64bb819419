#include "race/flat_road.h"

#include <memory>

#include "platform/render/components.h"
#include "race/camera_controller.h"

namespace ks {

namespace {

void quad(Mesh& m, float x0, float x1, float z0, float z1, float y, Color c) {
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
    m.normals.insert(m.normals.end(), 4, Vec3{0, 1, 0});
    m.uvs.insert(m.uvs.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m.colors.insert(m.colors.end(), 4, c);
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

MeshPtr segmentMesh(LaneType layout) {
    auto m = std::make_shared<Mesh>();
    const float len = FlatRoad::segmentLength;
    const Color asphalt = Color::hex(0x3b3f45), white = Color::hex(0xe8e8e0), yellow = Color::hex(0xe0b43a);
    const Color verge = Color::hex(0x8a7d5a), ground = Color::hex(0x6f8f4a);
    quad(*m, -60, -9.9f, 0, len, -0.02f, ground);
    quad(*m, 9.9f, 60, 0, len, -0.02f, ground);
    quad(*m, -9.9f, -7.4f, 0, len, -0.01f, verge);
    quad(*m, 7.4f, 9.9f, 0, len, -0.01f, verge);
    quad(*m, -7.4f, 7.4f, 0, len, 0, asphalt);
    quad(*m, -7.0f, -6.8f, 0, len, 0.01f, white);
    quad(*m, 6.8f, 7.0f, 0, len, 0.01f, white);
    // Dashes every 8 units, 4 long, so segments of 40 join without a seam in the pattern.
    for (float z = 0; z < len; z += 8) {
        quad(*m, -3.45f, -3.29f, z, z + 4, 0.01f, white);
        quad(*m, 3.29f, 3.45f, z, z + 4, 0.01f, white);
        if (layout == LaneType::FOURLANES) quad(*m, -0.08f, 0.08f, z, z + 4, 0.01f, white);
    }
    // A two-way road keeps the directions apart with a solid double line.
    if (layout == LaneType::TWOLANES) {
        quad(*m, -0.22f, -0.08f, 0, len, 0.01f, yellow);
        quad(*m, 0.08f, 0.22f, 0, len, 0.01f, yellow);
    }
    m->recalculateBounds();
    return m;
}

}  // namespace

void FlatRoad::build() {
    MeshPtr mesh = segmentMesh(layout);
    auto material = std::make_shared<Material>("lit");
    for (int i = 0; i < segmentCount; ++i) {
        GameObject& seg = GameObject::create("roadSegment");
        seg.transform().setParent(&transform(), false);
        seg.transform().localPosition = {0, 0, -20 + i * segmentLength};
        auto& r = seg.addComponent<MeshRenderer>();
        r.mesh = mesh;
        r.material = material;
        segments_.push_back(&seg.transform());
    }
}

void FlatRoad::lateUpdate() {
    if (segments_.empty()) return;
    // Segments the camera has left behind go to the front, so the road never ends.
    for (int guard = 0; guard < segmentCount; ++guard) {
        Transform* first = segments_.front();
        if (first->position().z + segmentLength >= CameraController::cameraNearLimit) break;
        Vec3 p = segments_.back()->position();
        first->setPosition({p.x, p.y, p.z + segmentLength});
        segments_.erase(segments_.begin());
        segments_.push_back(first);
    }
    // After a restart the camera is back at the start: lay the road from there again.
    if (segments_.front()->position().z > CameraController::cameraNearLimit + segmentLength) {
        float z = -20;
        for (Transform* s : segments_) {
            s->setPosition({0, 0, z});
            z += segmentLength;
        }
    }
}

}  // namespace ks
