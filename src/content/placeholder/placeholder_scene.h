#pragma once
// The placeholder race scene: a four-lane road with lane marks running into a fogged horizon under a sky
// gradient, grass verges with trees and hills, the player's car seen from the chase camera and a handful of
// traffic cars, all drifting past as if the player were driving. It stands in for the real levels until
// they are wired to the menus, and it is the known scene the renderer's pictures are checked against.
#include "platform/engine/math.h"

namespace ks {

class Camera;

struct PlaceholderScene {
    static constexpr const char* name = "placeholder";
    static constexpr float laneWidth = 3.2f;
    static constexpr int lanes = 4;
    // The colours a picture of the scene is checked for.
    static Color asphalt() { return Color::hex(0x4a4d55); }
    static Color grass() { return Color::hex(0x5e9e44); }
    static Color playerPaint() { return Color::hex(0xe8262b); }
    static Color skyTop() { return Color::hex(0x2f6fd0); }
    static Color skyHorizon() { return Color::hex(0xcfe3f2); }

    /// Registers the scene with the SceneManager under `name`.
    static void registerScene();
    /// Builds the scene's objects into the scene being built (what the registered builder runs).
    static void build();
    /// World position of the player car's roof centre, for tests that look for its paint.
    static Vec3 playerRoof();
    /// When false, nothing moves (tests and reference pictures).
    static inline bool animate = true;
};

}  // namespace ks
