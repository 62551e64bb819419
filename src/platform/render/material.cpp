/*
 * Resolves a named material value in a fixed order: the material's own map, then the map shared by
 * the whole program, then the caller's default.
 */
#include "platform/render/material.h"

namespace ks {

float Material::getFloat(const std::string& n, float def) const {
    if (auto it = floats.find(n); it != floats.end()) return it->second;
    auto& g = globalFloats();
    if (auto it = g.find(n); it != g.end()) return it->second;
    return def;
}

Color Material::getColor(const std::string& n, Color def) const {
    // This name is answered by the field, so neither map nor def is consulted for it.
    if (n == "color") return color;
    if (auto it = colors.find(n); it != colors.end()) return it->second;
    auto& g = globalColors();
    if (auto it = g.find(n); it != g.end()) return it->second;
    return def;
}

std::map<std::string, float>& Material::globalFloats() {
    static std::map<std::string, float> values;
    return values;
}

std::map<std::string, Color>& Material::globalColors() {
    static std::map<std::string, Color> values;
    return values;
}

}  // namespace ks
