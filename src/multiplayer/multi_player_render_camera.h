#pragma once
// The picture maker of multiplayer: a side picture (600 x 340) and a top picture (20 x 40) of any car in
// its paint, drawn off-screen by two orthographic cameras far from the road, for the progress bar, the
// result screen and the matching screen. Pictures are made when first asked for, never at start-up, and
// kept per car, so asking again costs nothing; they stay on the GPU (nothing is read back).
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "data/enums.h"
#include "multiplayer/multi_player_car_data.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/render/texture.h"

namespace ks {

class Camera;
class GameObject;

struct RenderCamTextureSet {
    RenderTexturePtr topTexture;    // 20 x 40, seen from above, front up
    RenderTexturePtr orthoTexture;  // 600 x 340, seen from the side
};

class MultiPlayerRenderCamera : public BehaviourOf<MultiPlayerRenderCamera> {
  public:
    /// The picture maker of the running scene, made on first use.
    static MultiPlayerRenderCamera& instance();

    static constexpr int orthoWidth = 600, orthoHeight = 340;
    static constexpr int topWidth = 20, topHeight = 40;
    static constexpr float rigX = 10000;  // far beyond any race camera's far plane

    /// Both pictures of a car in the paint, decal and rims the other player chose.
    RenderCamTextureSet getCarTexture(const MultiPlayerCarData& car);
    /// The side picture of a model in its first paint.
    RenderTexturePtr getCarTexture(const std::string& carModel);

    /// Half the height the side picture of a model shows, in world units: its whole length fits.
    static float sideHalfHeightFor(const std::string& carModel);
    /// Where the front wheel is in a model's side picture, as a share of it (v down): the rim icons' crop.
    static Rect frontWheelArea(const std::string& carModel);

    /// Cars set up for their pictures so far (each is made once).
    int carsDrawn() const { return carsDrawn_; }

    void lateUpdate() override;

  private:
    using Key = std::tuple<std::string, int, int, int>;
    RenderCamTextureSet draw(const MultiPlayerCarData& car);
    static inline Ref<MultiPlayerRenderCamera> instance_;
    std::map<Key, RenderCamTextureSet> cache_;
    // Cars on their stands and their cameras, removed after the frame that drew them.
    std::vector<GameObject*> stands_;
    int framesLeft_ = 0;
    int carsDrawn_ = 0;
};

}  // namespace ks
