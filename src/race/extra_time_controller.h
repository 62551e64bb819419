#pragma once
// The extra-time roads of a time-attack race: glowing strips laid on random lanes ahead of the camera. While
// the player car drives on one, the clock gains time instead of losing it. The strips come from a small pool
// used in rotation; a restart parks them all far behind the start.
#include <array>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/render/mesh.h"

namespace ks {

class CarController;
class MeshRenderer;

/// One strip of extra-time road. Its footprint on the road plane is `rect`; the contact test is the game's
/// own, like the traffic's.
class ExtraTime : public BehaviourOf<ExtraTime> {
  public:
    float length = 10;
    float halfWidth = 1.59f;
    Rect rect{0, 0, 0, 0};
    bool wasColliding = false;
    Ref<CarController> carController;
    static constexpr std::array<int, 4> nearEndVertices{2, 3, 10, 11};
    static constexpr std::array<int, 2> farEndVertices{6, 7};
    static constexpr std::array<int, 2> yEndUVS{2, 3};
    static constexpr float endCap = 0.4f;      // the soft end beyond the strip's length
    static constexpr float uvPerUnit = 0.25f;  // the texture repeats every 4 units

    MeshPtr mesh;

    /// Builds the strip's mesh and renderer (once).
    void prepare();
    void changeSize(float newLength);
    /// Back to a parked strip that touches nothing (restart).
    void park(Vec3 at);
    /// The per-frame contact test against the player car.
    void testContact();

    void start() override;
    void update() override { testContact(); }
};

class ExtraTimeController : public BehaviourOf<ExtraTimeController> {
  public:
    static ExtraTimeController* instance();

    static constexpr int poolSize = 4;
    static constexpr float firstStripZ = 100;
    static constexpr Vec3 parkPosition{0, 0, -2000};

    std::vector<ExtraTime*> extraTimes;  // reuse order: the first is taken next
    std::array<float, 4> lanePositions{-5.03f, -1.7f, 1.7f, 5.03f};
    float nextExtraTimeStartingZ = firstStripZ;
    int resets = 0;

    void resetExtraTimes();
    void putExtraTimeAtZ(float z, float length);

    void awake() override;
    void update() override;

  private:
    static inline Ref<ExtraTimeController> instance_;
};

}  // namespace ks
