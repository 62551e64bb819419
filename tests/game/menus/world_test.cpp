// The spinning globe: markers fade in as their point turns to the front and out as it turns away.
#include "menus/world.h"

#include "game/vehicles/road_test_support.h"
#include "platform/ui/image.h"

namespace ks::testing {
namespace {

TEST(WorldTest, MarkersShowBetweenYaw110And230AndFadeOverPointThreeSeconds) {
    HeadlessGame game;
    GameObject& globe = GameObject::create("globe");
    globe.setActive(false);
    auto& world = globe.addComponent<World>();
    GameObject& anchor = GameObject::create("paris");
    anchor.transform().setParent(&globe.transform(), false);
    anchor.transform().localPosition = {0, 0, 0.5f};
    Image marker("marker");
    world.points.push_back({&anchor.transform(), &marker});
    globe.setActive(true);
    EXPECT_EQ(marker.color.a, 0) << "markers start transparent";

    struct Check {
        float at;
        bool visible;
        float alpha;
        float scale;
    };
    // 40 degrees a second: the point reaches yaw 110 after 2.75 s and 230 after 5.75 s.
    const Check checks[] = {
        {2.6f, false, 0, 0.3f}, {3.2f, true, 1, 0.7f}, {5.6f, true, 1, 0.7f}, {6.2f, false, 0, 0.3f}};
    for (const Check& c : checks) {
        game.stepUntil([&] { return game.realtime() >= c.at; }, 1000);
        EXPECT_EQ(world.points[0].isVisible, c.visible) << "at " << c.at << " s";
        EXPECT_NEAR(marker.color.a, c.alpha, 1e-5f) << "at " << c.at << " s";
        EXPECT_NEAR(marker.scale.x, c.scale, 1e-5f) << "at " << c.at << " s";
    }
    // Halfway through a fade the marker is half shown.
    game.stepUntil([&] { return world.points[0].isAnimating || world.points[0].isVisible; }, 1000);
    game.stepSeconds(0.15);
    EXPECT_NEAR(marker.color.a, 0.5f, 0.06f);
    EXPECT_NEAR(marker.scale.x, 0.5f, 0.03f);
}

TEST(WorldTest, LayoutPutsAnchorsOnTheGlobeFacingOutward) {
    HeadlessGame game;
    GameObject& globe = GameObject::create("globe");
    auto& world = globe.addComponent<World>();
    globe.transform().setPosition({1, 2, 3});
    GameObject& anchor = GameObject::create("tokyo");
    anchor.transform().setPosition({4, 2, 3});  // 3 units to the +x side
    world.points.push_back({&anchor.transform(), nullptr});
    world.layoutAnchors();
    Vec3 p = anchor.transform().position();
    EXPECT_NEAR(p.x, 1.5f, 1e-5f);
    EXPECT_NEAR(p.y, 2, 1e-5f);
    EXPECT_NEAR(p.z, 3, 1e-5f);
    EXPECT_NEAR(anchor.transform().eulerAngles().y, 90, 1e-3f) << "facing outward along +x";
    EXPECT_NEAR(anchor.transform().eulerAngles().x, 0, 1e-3f) << "kept upright";
}

}  // namespace
}  // namespace ks::testing
