#pragma once
// The picture on a level's tile: the level's road running into its sky, painted from the level's own
// description (sky, fog, road colours and its most common roadside pieces) when the tile is made, so a new
// level brings its picture with its data. A streamed level not downloaded yet has no description here: its
// tile gets the same road under a sky and ground tinted with the tile's colour. Pictures are kept per level,
// in colour and in the grey look of a level that cannot be raced yet.
#include <memory>
#include <string>
#include <vector>

#include "data/level_description.h"
#include "platform/render/texture.h"

namespace ks {

class LevelPicture {
  public:
    static constexpr int width = 200, height = 170;  // the tile's picture area, in canvas units

    /// The picture of `id`: painted from `level` when given, else from `tint` alone; grey when `grey`. The
    /// pixels are painted when the picture is first drawn (a run without pictures never paints).
    static TexturePtr of(const std::string& id, std::shared_ptr<const LevelDescription> level, Color tint,
                         bool grey);
    /// The RGBA pixels of such a picture, top row first (tests look at them).
    static std::vector<uint8_t> paint(const LevelDescription* level, Color tint, bool grey);
};

}  // namespace ks
