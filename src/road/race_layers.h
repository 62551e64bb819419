#pragma once
// Object layers of the race. Dark-zone trigger boxes react to the front and back boxes of traffic cars and to
// the player car's box; every other layer passes through a tunnel without changing its lighting.
#include <string_view>

namespace ks {

class RaceLayers {
  public:
    static constexpr int DEFAULT = 0;
    static constexpr int PLAYER = 8;
    static constexpr int AI_FRONT = 9;
    static constexpr int AI_BACK = 10;
    static constexpr int DARK_ZONE = 11;

    /// The layer number of a layer name ("PLAYER", "AI_FRONT", "AI_BACK", "DARK_ZONE"), -1 when unknown.
    static int nameToLayer(std::string_view name);
    /// Lets the dark-zone boxes see the car boxes (and nothing else); called when a race scene is built.
    static void enableDarkZoneCollisions();
};

}  // namespace ks
