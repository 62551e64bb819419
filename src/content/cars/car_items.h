#pragma once
// What the garage sells for a car, made in code: a wheel model per rim design, registered as the prefab
// "Tires/<folder>/model" (plus the plain "Tires/lowpoly/model" of low quality), and a decal texture per
// design, registered as "Decals/<folder>/decal". A design's look follows the words of its folder name
// ("gold", "mesh", "stripes", "flame"...), so a design added to the catalogue gets a fitting look without new
// code.
#include <string>

#include "platform/render/mesh.h"
#include "platform/render/texture.h"

namespace ks {

class CarItems {
  public:
    /// Every rim wheel is this wide across (before the car scales it to its wheel anchors).
    static constexpr float wheelDiameter = 0.625996f;

    /// Registers the rim prefabs and decal textures of every catalogue car (and the low-quality wheel).
    static void registerAll();
    static MeshPtr rimMesh(const std::string& folder);
    static TexturePtr decalTexture(const std::string& folder);
};

}  // namespace ks
