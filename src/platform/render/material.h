#pragma once
// A material is a shader name plus named values. Shaders: "lit" (diffuse with fog), "unlit", "transparent",
// "carBody" (values "paintColor", "decal" texture, "opacity"), "sky" (vertical gradient), "ui".
#include <map>
#include <memory>
#include <string>

#include "platform/engine/math.h"
#include "platform/render/texture.h"

namespace ks {

class Material {
  public:
    explicit Material(std::string shader = "lit") : shader(std::move(shader)) {}
    std::string shader;
    Color color{1, 1, 1, 1};  // "color"
    TexturePtr mainTexture;   // "mainTex"
    std::map<std::string, float> floats;
    std::map<std::string, Color> colors;
    std::map<std::string, TexturePtr> textures;
    /// Draw order: opaque 2000, transparent 3000, overlay 4000. Transparent materials blend, write no depth
    /// and draw only faces turned towards the camera (wound so that cross(b - a, c - a) points at it).
    int renderQueue = 2000;
    bool transparent() const { return renderQueue >= 3000; }

    void setFloat(const std::string& n, float v) { floats[n] = v; }
    float getFloat(const std::string& n, float def = 0) const;
    void setColor(const std::string& n, Color c) { colors[n] = c; }
    Color getColor(const std::string& n, Color def = {}) const;
    void setTexture(const std::string& n, TexturePtr t) { textures[n] = std::move(t); }

    /// Values every material sees unless it has its own ("_Time", a global tint, ...).
    static std::map<std::string, float>& globalFloats();
    static std::map<std::string, Color>& globalColors();
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace ks
