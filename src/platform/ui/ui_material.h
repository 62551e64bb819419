#pragma once
// A material for interface graphics: named values the drawn colour picks up. "alpha" multiplies the alpha and
// "tint" the colour; several images can share one so a single value fades or tints them together.
#include <map>
#include <memory>
#include <string>

#include "platform/engine/math.h"

namespace ks {

class UiMaterial {
  public:
    float alpha = 1;
    Color tint{1, 1, 1, 1};

    void setFloat(const std::string& name, float v);
    float getFloat(const std::string& name, float def = 0) const;
    void setColor(const std::string& name, Color c);
    Color getColor(const std::string& name, Color def = {}) const;

  private:
    std::map<std::string, float> floats_;  // values of no meaning to the drawing, kept for game code
    std::map<std::string, Color> colors_;
};

using UiMaterialPtr = std::shared_ptr<UiMaterial>;

}  // namespace ks
