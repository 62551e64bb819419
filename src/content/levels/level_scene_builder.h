#pragma once
// Builds a level scene's road and scenery from its description: the level root with its sky, fog and sun,
// and every tile template with its road surface for this race's layout, its scenery, dark zones, baked
// renderers and snowfall. The scenery meshes are cut once per description and shared by every copy.
#include <memory>

#include "data/enums.h"
#include "data/level_description.h"

namespace ks {

class LevelController;

class LevelSceneBuilder {
  public:
    static LevelController& build(const std::shared_ptr<const LevelDescription>& level, LaneType layout);
};

}  // namespace ks
