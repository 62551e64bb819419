#pragma once
// The low-poly kit the traffic vehicles and the level scenery are cut from: flat-shaded boxes, tapered
// boxes, prisms, cylinders and cones with a colour per part, merged into one mesh per model so every copy of
// a model shares one mesh (and is drawn instanced with the others).
#include <memory>

#include "platform/engine/math.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace ks {

class TrafficMeshKit {
  public:
    TrafficMeshKit();

    /// An axis-aligned box.
    TrafficMeshKit& box(Vec3 center, Vec3 size, Color c);
    /// A box whose top face is `topSize` (x, z) and shifted by `topShiftZ`: cabins, roofs, mesas.
    TrafficMeshKit& taperedBox(Vec3 baseCenter, Vec2 bottomSize, Vec2 topSize, float height, float topShiftZ,
                               Color c);
    /// A gable roof along z: ridge at `height` above the base, eaves `size.x` wide.
    TrafficMeshKit& gableRoof(Vec3 baseCenter, Vec3 size, Color c);
    /// A cylinder along the x axis (wheels) or the y axis (poles, trunks).
    TrafficMeshKit& cylinderX(Vec3 center, float radius, float width, int sides, Color c);
    TrafficMeshKit& cylinderY(Vec3 baseCenter, float radius, float height, int sides, Color c);
    /// A cone standing on the road plane's up axis (pines, cactus tips, rocks with few sides).
    TrafficMeshKit& cone(Vec3 baseCenter, float radius, float height, int sides, Color c);
    /// A flat quad on the plane y = `y` (road markings, shadows, ground).
    TrafficMeshKit& flat(Vec3 center, Vec2 size, Color c);
    /// A quad facing -z or +z (signs, windows on a wall).
    TrafficMeshKit& panelZ(Vec3 center, Vec2 size, bool facingBack, Color c);
    /// A quad facing -x or +x.
    TrafficMeshKit& panelX(Vec3 center, Vec2 size, bool facingRight, Color c);

    MeshPtr build();
    bool empty() const { return mesh_->vertices.empty(); }

    /// Shared materials: the vertex-coloured lit material, lights that glow, soft shadows.
    static MaterialPtr litMaterial();
    static MaterialPtr paintMaterial(Color paint);  // one per colour, shared
    static MaterialPtr glowMaterial();
    static MaterialPtr shadowMaterial();

  private:
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col);
    void tri(Vec3 a, Vec3 b, Vec3 c, Color col);
    MeshPtr mesh_;
};

}  // namespace ks
