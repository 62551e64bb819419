#pragma once
// A spinning globe of map points (menus, loading screens): it turns about the up axis, and each point's
// marker fades and grows in as its anchor comes round to the front and fades out as it turns away.
#include <vector>

#include "platform/engine/object.h"

namespace ks {

class Image;

class World : public BehaviourOf<World> {
  public:
    struct Point {
        Transform* anchor = nullptr;  // on the globe
        Image* image = nullptr;       // the marker drawn for it
        bool isVisible = false;
        bool isAnimating = false;
        float animationStart = 0;  // real time the show or hide began
    };

    std::vector<Point> points;
    float degreesPerSecond = 40;
    static constexpr float showSeconds = 0.3f;
    static constexpr float showFromYaw = 110, showToYaw = 230;  // a point is shown between these yaws
    static constexpr float hiddenScale = 0.3f, shownScale = 0.7f;

    void onEnable() override;
    void update() override;
    /// One frame of `dt` real seconds (update() calls it with the frame's unscaled time).
    void step(float dt);
    /// Authoring: pulls every anchor to 0.5 from the globe's centre, facing outward and upright.
    void layoutAnchors();

  private:
    void startShow(Point& p, bool show);
    void animate(Point& p);
};

}  // namespace ks
