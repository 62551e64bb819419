// Dark zones: a traffic car darkens when its front box enters a tunnel and brightens when its back box
// leaves it; boxes on other layers change nothing.
#include "game/vehicles/road_test_support.h"
#include "platform/engine/trigger.h"
#include "road/light_probe_trigger.h"
#include "road/race_layers.h"

namespace ks::testing {
namespace {

// Moves cars through a tunnel trigger by setting their positions directly, then reads the light
// level on their renderers after the game has run for a few frames. The traffic test attaches its
// own sensor boxes and enables the dark-zone collisions itself, while the player test relies on
// Prepare() to give the car its box. In both, the level supplies the expected dark value and 1
// stands for full daylight.
class DarkZoneTest : public RoadTest {};

// Parents the box to the car before setting localPosition, so z is an offset from the car's
// origin. The box is 0.4 deep and reaches 0.2 either way: with an offset of 1.8 and the car at z
// 52 it covers 53.6 to 54.0.
GameObject& sensor(AIController& ai, const char* name, int layer, float z) {
    GameObject& go = GameObject::create(name);
    go.layer = layer;
    go.transform().setParent(&ai.transform(), false);
    go.transform().localPosition = {0, 0.8f, z};
    go.addComponent<TriggerBox>().size = {1.8f, 1.2f, 0.4f};
    return go;
}

TEST_F(DarkZoneTest, ATrafficCarDarkensWithItsFrontAndBrightensWithItsBack) {
    struct Case {
        int frontLayer, backLayer;
        bool darkens;
    };
    // Both rows use the same boxes and the same path, so only the layers can explain a different
    // result. In the second row the light must stay at 1 throughout.
    const Case cases[] = {{RaceLayers::AI_FRONT, RaceLayers::AI_BACK, true},
                          {RaceLayers::DEFAULT, RaceLayers::DEFAULT, false}};
    for (const Case& c : cases) {
        LevelController& level = makeLevel();
        RaceLayers::enableDarkZoneCollisions();
        GameObject& tunnel = GameObject::create("tunnel");
        tunnel.layer = RaceLayers::DARK_ZONE;
        tunnel.transform().setPosition({0, 2, 60});
        tunnel.addComponent<TriggerBox>().size = {16, 4, 20};  // z from 50 to 70
        tunnel.addComponent<LightProbeTrigger>();

        // The tunnel is 16 wide and spans x from -8 to 8, so a player car at x -30 stays clear of
        // it.
        makePlayerCar(0, {-30, 0, 0});
        TrafficController& tc = makeTraffic(0, false);
        AIController& ai = makeTrafficCar(tc.gameObject());
        GameObject& anchor = GameObject::create("anchor");
        anchor.transform().setParent(&ai.transform(), false);
        ai.lightProbeAnchor = &anchor.transform();
        sensor(ai, "front", c.frontLayer, 1.8f);
        sensor(ai, "back", c.backLayer, -1.8f);
        tc.setEnabled(true);
        tc.maxAICount = 0;
        tc.placeCar(ai, 1, 0, 44);  // front box reaches 46 .. 46.2: outside
        game.step(2);
        EXPECT_FLOAT_EQ(level.lightLevelAt(anchor.transform().position()), 1);

        ai.transform().setPosition({-1.7f, 0, 52});  // front inside, back (50.2) still outside
        game.stepSeconds(0.3);
        EXPECT_FLOAT_EQ(ai.renderers.front()->lightLevel, c.darkens ? level.darkLightLevel : 1)
            << "front in the tunnel, layers " << c.frontLayer << "/" << c.backLayer;
        // The back box now covers 69.0 to 69.4, short of the tunnel's end at 70, while the front
        // box is centred at 72.8.
        ai.transform().setPosition({-1.7f, 0, 71});  // front out, back (69.2) still inside: stays dark
        game.stepSeconds(0.3);
        EXPECT_FLOAT_EQ(ai.renderers.front()->lightLevel, c.darkens ? level.darkLightLevel : 1);
        ai.transform().setPosition({-1.7f, 0, 74});  // back out
        game.stepSeconds(0.3);
        EXPECT_FLOAT_EQ(ai.renderers.front()->lightLevel, 1) << "the car must brighten once its back leaves";
        // The next case builds its own level, tunnel and traffic at the same place. A tunnel left
        // behind would overlap the new car whatever its layers are.
        GameObject::destroy(level.gameObject());
        GameObject::destroy(tunnel);
        GameObject::destroy(tc.gameObject());
        game.step();
    }
}

TEST_F(DarkZoneTest, ThePlayerCarDarkensInsideATunnelAndBrightensAfterIt) {
    LevelController& level = makeLevel();
    addTile(level, "straight", 0, {0}, 1, 1, 100);
    CarController& car = makePlayerCar(0, {0, 0, 0});
    GameObject& anchor = GameObject::create("car_anchor");
    anchor.transform().setParent(&car.transform(), false);
    // The anchor starts as a child of the car, so finding it without a parent later shows that
    // Prepare() detached it.
    car.lightProbeAnchor = &anchor.transform();
    GameObject& body = GameObject::create("body");
    body.transform().setParent(&car.transform(), false);
    MeshRenderer& bodyR = body.addComponent<MeshRenderer>();
    car.renderers = {&bodyR};
    ASSERT_TRUE(level.Prepare());
    ASSERT_NE(car.transform().find("dark_zone_sensor"), nullptr)
        << "the road gives the car its dark-zone box";
    EXPECT_EQ(anchor.transform().parent(), nullptr) << "the lighting anchor must not ride with the car";

    GameObject& tunnel = GameObject::create("tunnel");
    tunnel.layer = RaceLayers::DARK_ZONE;
    tunnel.transform().setPosition({0, 2, 60});
    tunnel.addComponent<TriggerBox>().size = {16, 4, 20};
    tunnel.addComponent<LightProbeTrigger>();
    game.step(2);
    EXPECT_FLOAT_EQ(bodyR.lightLevel, 1);
    // This is the middle of the tunnel, and 90 below is 20 past its end, so this test checks
    // inside and outside but not the exact edges.
    car.transform().setPosition({0, 0, 60});
    game.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(bodyR.lightLevel, level.darkLightLevel) << "inside the tunnel";
    car.transform().setPosition({0, 0, 90});
    game.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(bodyR.lightLevel, 1) << "out in the daylight again";
}

}  // namespace
}  // namespace ks::testing
