/*
 * Sends the names "alpha" and "tint" to the public fields that Widget::finalColor() reads and
 * keeps other names in maps, where reading one that was never set returns the caller's default and
 * adds no entry.
 */
#include "platform/ui/ui_material.h"

namespace ks {

void UiMaterial::setFloat(const std::string& name, float v) {
    if (name == "alpha")
        alpha = v;
    else
        floats_[name] = v;
}

float UiMaterial::getFloat(const std::string& name, float def) const {
    if (name == "alpha") return alpha;
    auto it = floats_.find(name);
    return it == floats_.end() ? def : it->second;
}

void UiMaterial::setColor(const std::string& name, Color c) {
    if (name == "tint")
        tint = c;
    else
        colors_[name] = c;
}

Color UiMaterial::getColor(const std::string& name, Color def) const {
    if (name == "tint") return tint;
    auto it = colors_.find(name);
    return it == colors_.end() ? def : it->second;
}

}  // namespace ks
