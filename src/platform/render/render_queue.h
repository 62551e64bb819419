#pragma once
// What one frame draws, worked out the same way for every backend: the enabled cameras in depth order, and
// per camera the visible renderers of its layers grouped into batches that share a mesh and a material —
// opaque batches nearest first, then transparent ones farthest first. Particles and trails arrive here as
// camera-facing geometry built on the CPU.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/render/components.h"

namespace ks {

struct RenderInstance {
    Mat4 model;
    float lightLevel;
    float distance = 0;  // from the camera to the bounds' centre
};

struct RenderBatch {
    Mesh* mesh;
    Material* material;
    std::vector<RenderInstance> instances;
    float distance;  // nearest instance for opaque batches, the instance itself for transparent ones
    // Faces turned away from the camera may be skipped: the mesh is a closed solid wound outwards, no copy
    // is mirrored and none reaches the near plane, so its far side is always hidden behind its near side.
    bool cullBackFaces = false;
    // Particles or a trail: geometry made on the CPU for this frame, placed in the world already.
    bool effect = false;
};

struct CameraPass {
    Camera* camera;
    Mat4 view, projection;
    Vec3 eye;
    RenderTexture* target;  // null: the screen
    int targetWidth, targetHeight;
    int x, y, width, height;  // viewport in target pixels, origin bottom-left
    std::vector<RenderBatch> batches;
};

/// Turns the loaded scenes into camera passes. Keeps the CPU geometry of particles and trails and a cache
/// of mesh bounds between frames, so one collector belongs to one renderer.
class RenderCollector {
  public:
    std::vector<CameraPass> collect(int screenWidth, int screenHeight);

  private:
    struct Sphere {
        Vec3 center;
        float radius;
        uint64_t version;
        int64_t lastFrame;
        bool closedSolid;
    };
    const Sphere& boundsOf(const Mesh& mesh);
    static bool isClosedSolid(const Mesh& mesh);
    Mesh& scratchMesh();
    void addParticles(CameraPass& pass, ParticleSystem& ps, std::vector<RenderBatch>& transparent);
    void addTrail(CameraPass& pass, TrailRenderer& trail, std::vector<RenderBatch>& transparent);

    // What this frame draws, kept between frames so collecting reuses their room.
    std::vector<Camera*> cameras_;
    std::vector<MeshRenderer*> renderers_;
    std::vector<ParticleSystem*> particles_;
    std::vector<TrailRenderer*> trails_;
    std::vector<Mat4> models_;
    std::unordered_map<uint64_t, Sphere> bounds_;
    std::vector<MeshPtr> scratch_;
    size_t scratchUsed_ = 0;
    int64_t frame_ = 0;
};

/// The material particles and trails use when they have none: soft white, blended.
MaterialPtr defaultEffectMaterial();

}  // namespace ks
