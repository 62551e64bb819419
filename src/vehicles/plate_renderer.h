#pragma once
// A car's licence plate: its text and, for the countries that carry one, the blue country band with the code,
// drawn into a texture of the plate's own when the text changes (never per frame). Each car has its own plate
// texture and material, so the ghost's plate never shows on the player's car.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/render/material.h"
#include "platform/render/texture.h"

namespace ks {

class MeshRenderer;

class PlateRenderer : public BehaviourOf<PlateRenderer> {
  public:
    static constexpr int textureWidth = 256, textureHeight = 64;
    /// Country codes whose plates carry the band.
    std::vector<std::string> euMembers = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES",
                                          "FI", "FR", "GR", "HR", "HU", "IE", "IT", "LT", "LU",
                                          "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};
    /// The plate mesh drawn with the texture.
    MeshRenderer* target = nullptr;

    /// Draws `text` (and the band with the synced country code when it is a member).
    void changeText(const std::string& text);
    bool isEUMember() const;
    const std::string& text() const { return text_; }
    bool bandShown() const { return bandShown_; }
    /// How many times the plate was drawn (it must be once per change).
    int drawCount() const { return drawCount_; }
    const TexturePtr& texture() const { return texture_; }

  private:
    std::string text_;
    bool bandShown_ = false;
    int drawCount_ = 0;
    TexturePtr texture_;
    MaterialPtr material_;
};

}  // namespace ks
