#pragma once
// The endless road of a level: a pool of tile copies laid along +z ahead of the player car, each next tile
// drawn from the kinds the previous one allows, and tiles behind the camera taken back into the pool. Also
// the level-wide look the cars ask for: fog, paint adjustment and the light and dark lighting points.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/render/components.h"
#include "platform/render/texture.h"
#include "road/level_tile.h"

namespace ks {

struct HSVSettings {
    float sFactor = 1;  // saturation factor for car paint in this level
    float bFactor = 1;  // brightness factor
};

class LevelController : public BehaviourOf<LevelController> {
  public:
    static LevelController* instance();

    TexturePtr skyboxTexture;
    Color fogColor{0.75f, 0.82f, 0.9f, 1};
    HSVSettings hsvSettings;
    Transform* lightZoneTransform = nullptr;  // where lighting anchors stand in daylight
    Transform* darkZoneTransform = nullptr;   // ... and inside a dark zone
    float darkLightLevel = 0.3f;              // light level an anchor at the dark point gives

    std::vector<LevelTile*> activeTiles;  // laid, in order of increasing z
    std::vector<LevelTile*> usableTiles;  // the pool, in the order tiles became free
    float currentZEnd = -20;
    int currentRepeatCount = 0, totalRepeatCount = 0;

    static constexpr float layAheadDistance = 250;  // the newest tile begins at least this far ahead
    static constexpr float firstTileZ = -20;
    static constexpr float parkedZ = -2000;  // pooled tiles wait here, out of sight

    /// Builds the pool and resets the road. A level that cannot make an endless road (no tiles, a tile whose
    /// length is not positive, a follow-up kind no tile has) is refused: the error is logged, `refusal` says
    /// why, nothing is laid and false is returned.
    bool Prepare();
    /// Why the level was refused; empty for a good level.
    std::string refusal;
    bool isPrepared() const { return prepared_; }
    /// The check Prepare makes, on any set of tiles: empty when they make an endless road.
    static std::string validateTiles(const std::vector<LevelTile*>& tiles);
    /// Every laid tile back into the pool; the next frame lays the road again from z = -20.
    void resetLevel();
    /// The colour with the level's saturation and brightness factors applied (car paint).
    Color adjustedColor(Color originalColor) const;

    LevelTile* getLastTile() const;
    LevelTile* getNextTile();
    LevelTile* getUsableTileWithType(int tileType);
    LevelTile* getNextTilewithTypes(std::vector<int>& tileTypes);
    /// Lays the next tile; false (logged once) when no tile can follow.
    bool prepareNewTile();

    /// The road's streaming step for a car at `playerZ` and a camera near limit: lay ahead, recycle behind.
    /// A limit ahead of the car is stale (the camera has not caught up with a reset yet) and is held at the
    /// car, so the tiles just laid under it stay.
    void streamRoad(float playerZ, float cameraNearLimit);

    /// Light level of a lighting anchor at `anchorPosition`: 1 at the light point, `darkLightLevel` at the
    /// dark point, blended between them while an anchor moves.
    float lightLevelAt(Vec3 anchorPosition) const;
    /// Moves an anchor to the dark or light point over 0.15 s.
    void moveAnchor(Transform& anchor, bool dark) const;

    void awake() override;
    void update() override;

  private:
    static inline Ref<LevelController> instance_;
    LevelTile* duplicateTile(const LevelTile& original);
    void attachPlayerZoneBox(Transform& car);
    void lightPlayerCar();
    Transform* playerTransform_ = nullptr;
    bool prepared_ = false;
    bool reportedNoTile_ = false;
};

}  // namespace ks
