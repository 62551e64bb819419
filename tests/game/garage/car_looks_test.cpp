// A car dressed with the garage's choices: paint on a material of its own, decals on and off, rims scaled to
// the wheel anchors (the plain wheel in a low-quality race), plates drawn once per change with the country
// band only for member countries, and the ghost dressed from another player's indexes.
#include <gtest/gtest.h>

#include "content/cars/car_items.h"
#include "data/app_state.h"
#include "data/data_controller.h"
#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "platform/render/texture_library.h"
#include "services/synced_data.h"
#include "tests/game/race/race_fixture.h"
#include "vehicles/plate_renderer.h"

namespace ks::testing {
namespace {

// Dresses cars through CarController's setters and reads the result back from the body material,
// the wheel anchors and the plate renderer. Each test runs in its own HeadlessGame, made after the
// race hooks are registered. Garage cases build a car straight from its "Cars/" resource, while
// race cases go through InstantiatePlayer and InstantiateOpponent. The menu state and the quality
// level are static, so a test sets them before it creates the car whose look depends on them.
class CarLooksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerRaceHooks();
        game = std::make_unique<HeadlessGame>();
    }
    CarController& garageCar(const std::string& model = "golf_r4") {
        GameObject* go = Resources::instantiate("Cars/" + model);
        EXPECT_NE(go, nullptr);
        return *go->getComponent<CarController>();
    }
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(CarLooksTest, PaintBelongsToOneCarOnly) {
    CarController& a = garageCar();
    CarController& b = garageCar();
    // Taken by value before the other car is painted, so the check compares this car with its own
    // earlier colour. A material shared by both cars would show the new red here.
    const Color before = b.paintColor();
    a.setColor(Color::hex(0xc42a2a));
    EXPECT_FLOAT_EQ(a.paintColor().r, Color::hex(0xc42a2a).r);
    EXPECT_FLOAT_EQ(b.paintColor().r, before.r) << "repainting one car repainted another";
}

TEST_F(CarLooksTest, DecalFolderZeroOrUnknownLeavesTheBarePaint) {
    CarController& car = garageCar();
    car.setDecal("racing_stripes");
    const auto& textures = car.bodyRenderer->material->textures;
    ASSERT_EQ(textures.count("decal"), 1u);
    // Compares with what the library returns for the same path, so the check relies on a repeated
    // get giving the same texture.
    EXPECT_EQ(textures.at("decal"), TextureLibrary::get("Decals/racing_stripes/decal"));
    car.setDecal("0");
    EXPECT_EQ(car.bodyRenderer->material->textures.count("decal"), 0u);
    // A real decal goes on first so that the unknown name has something to remove. After "0" alone
    // the map has no decal, and the check would pass even if an unknown folder were ignored.
    car.setDecal("checker");
    car.setDecal("no_such_design");
    EXPECT_EQ(car.bodyRenderer->material->textures.count("decal"), 0u);
}

TEST_F(CarLooksTest, EveryCatalogueDesignIsMadeAndTheyDiffer) {
    for (const std::string& model : RaceData::carModels()) {
        const RaceCarStats stats = *RaceData::car(model);
        SCOPED_TRACE(model);
        EXPECT_GE(stats.colors.size(), 4u);
        EXPECT_GE(stats.decalFolders.size(), 4u) << "the bare paint and three decals";
        EXPECT_GE(stats.tireFolders.size(), 3u);
        std::vector<std::vector<uint8_t>> decals;
        for (const std::string& f : stats.decalFolders) {
            // "0" stands for the bare paint and has no texture to load, yet it counts towards the
            // four folders required above.
            if (f == "0") continue;
            TexturePtr t = TextureLibrary::get("Decals/" + f + "/decal");
            ASSERT_NE(t, nullptr) << f;
            // Each decal is compared byte for byte with those gathered before it, so every pair
            // meets once: three decals make 0 + 1 + 2 = 3 comparisons.
            for (const auto& other : decals) EXPECT_NE(other, t->pixels) << f << " looks like another decal";
            // A decal covers part of the body: somewhere it paints, somewhere the bare lacquer shows.
            size_t clear = 0, painted = 0;
            // Starts at byte 3 and steps by 4 to read only the alpha of each RGBA pixel. Alpha 0
            // counts as clear, and even a faint alpha counts as painted.
            for (size_t i = 3; i < t->pixels.size(); i += 4) (t->pixels[i] == 0 ? clear : painted)++;
            // The limits are in bytes, four to a pixel: size / 40 is a tenth of the pixels and
            // size / 400 a hundredth. A 256 x 256 decal has 262144 bytes, so it needs more than
            // 6553 clear and more than 655 painted pixels.
            EXPECT_GT(clear, t->pixels.size() / 40) << f;
            EXPECT_GT(painted, t->pixels.size() / 400) << f;
            decals.push_back(t->pixels);
        }
        for (const std::string& f : stats.tireFolders)
            EXPECT_TRUE(Resources::has("Tires/" + f + "/model")) << f;
    }
}

TEST_F(CarLooksTest, RimsAreScaledToTwiceTheAnchorHeight) {
    CarController& car = garageCar("actros");
    // Set before setTires, which takes the scale from the anchor's height: 2 * 0.313 = 0.626 has
    // to match wheelDiameter for the scale to come out as 1.
    car.tireTransforms[0]->localPosition.y = 0.313f;  // the rim model's own size
    car.setTires("rim_truck_chrome");
    ASSERT_NE(car.tires[0], nullptr);
    EXPECT_NEAR(car.tires[0]->localScale.x, 1.0f, 1e-4f);
    // Starts at 1 because anchor 0 was moved by hand; the other three keep the truck's own heights
    // and are checked against the formula.
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_NE(car.tires[i], nullptr);
        const float expected = 2 * car.tireTransforms[i]->localPosition.y / CarItems::wheelDiameter;
        EXPECT_FLOAT_EQ(car.tires[i]->localScale.y, expected);
        EXPECT_EQ(car.tireTransforms[i]->childCount(), 1u) << "the old wheel stayed on the anchor";
    }
    // The wheel goes round with its anchor, which the race turns.
    const Vec3 before = car.tires[1]->up();
    // A quarter turn sets the wheel's up vector square to its old direction, so the dot product
    // falls from 1 to about 0. A wheel not parented to the anchor would stay at 1.
    car.tireTransforms[1]->rotate({90, 0, 0});
    EXPECT_LT(glm::dot(before, car.tires[1]->up()), 0.1f);
}

TEST_F(CarLooksTest, LowQualityRacesUseThePlainWheel) {
    struct Case {
        MenuState state;
        int quality;
        bool plain;
    };
    // Only a race at quality 0 gives the plain wheel. The other two rows change one condition
    // each, so neither the race nor the low quality is enough alone.
    for (const Case c : {Case{MenuState::INGAME, 0, true}, Case{MenuState::INGAME, 1, false},
                         Case{MenuState::CARSELECT, 0, false}}) {
        AppState::menuState = c.state;
        RaceData::setQualityLevel(c.quality);
        CarController& car = garageCar();
        car.setTires("rim_mesh");
        ASSERT_NE(car.tires[0], nullptr);
        EXPECT_EQ(car.tires[0]->gameObject().name == "tire_lowpoly", c.plain) << "quality " << c.quality;
    }
}

TEST_F(CarLooksTest, PlateIsDrawnOncePerChangeWithTheBandForMembers) {
    SyncedData settings = SyncedData::builtIn();
    // The live settings are this local object, so changing countryCode below takes effect without
    // another setLive.
    SyncedData::setLive(&settings);
    CarController& car = garageCar();
    car.carType = CarType::PLAYER;
    for (const char* country : {"DE", "US"}) {
        settings.countryCode = country;
        // The text is the same in both rounds and only the country differs. The draw count of 2 at
        // the end therefore means one draw for each round, the second for the new band.
        car.setPlate("KES 7");
        PlateRenderer* plate = car.plateRenderer->gameObject().getComponent<PlateRenderer>();
        ASSERT_NE(plate, nullptr);
        EXPECT_EQ(plate->bandShown(), std::string(country) == "DE");
        EXPECT_EQ(car.plateRenderer->material->mainTexture, plate->texture());
    }
    EXPECT_EQ(DataController::instance().getPlateForCar("golf_r4"), "KES 7");
    PlateRenderer* plate = car.plateRenderer->gameObject().getComponent<PlateRenderer>();
    EXPECT_EQ(plate->drawCount(), 2);
    // The text is really on the plate: dark ink in its middle, and another text draws other pixels. The
    // plate is painted when first needed, so the test asks for its pixels as the renderer would.
    plate->texture()->ensurePixels();
    // A copy, because the texture is drawn again below and a reference would compare the new
    // pixels with themselves.
    const std::vector<uint8_t> first = plate->texture()->pixels;
    int ink = 0;
    // Looks at the first byte of each four-byte pixel and counts it as ink when it is below 80.
    for (size_t i = 0; i < first.size(); i += 4) ink += first[i] < 80;
    EXPECT_GT(ink, 300);
    car.setPlate("ZZ 999");
    plate->texture()->ensurePixels();
    EXPECT_NE(first, plate->texture()->pixels);
    // Unhooks the local settings before they go out of scope, or the live pointer would outlast
    // them.
    SyncedData::setLive(nullptr);
}

TEST_F(CarLooksTest, GhostTakesTheOpponentsChoicesAndStoresNoPlate) {
    AppState::menuState = MenuState::INGAME;
    // Stored under the ghost's own model, so a ghost that saved its empty plate would overwrite it
    // and be noticed.
    DataController::instance().setPlateForCar("golf_r4", "MINE");
    // The numbers index the catalogue's colours, decals and tires in that order: 2 and 1 exist,
    // while 99 is past the end of the decals and falls back to "0".
    CarController* ghost = CarController::InstantiateOpponent("golf_r4", 2, 99, 1, "");
    ASSERT_NE(ghost, nullptr);
    const RaceCarStats stats = *RaceData::car("golf_r4");
    EXPECT_FLOAT_EQ(ghost->paintColor().g, stats.colors[2].g);
    EXPECT_EQ(ghost->decalFolder(), "0") << "a bad index reads as the standard item";
    EXPECT_EQ(ghost->tireFolder(), stats.tireFolders[1]);
    EXPECT_EQ(DataController::instance().getPlateForCar("golf_r4"), "MINE");
}

TEST_F(CarLooksTest, ALowQualityRaceCarHasNoPlateToWriteAndEachCarItsOwnTexture) {
    AppState::menuState = MenuState::INGAME;
    RaceData::setQualityLevel(0);
    CarController* plain = CarController::InstantiatePlayer("golf_r4");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->plateRenderer, nullptr);
    plain->showPlate("NOWHERE");  // nothing to draw into, and nothing breaks
    // Raised before the next two cars are made, since a car created at quality 0 has no plate
    // renderer to compare.
    RaceData::setQualityLevel(2);
    CarController* player = CarController::InstantiatePlayer("golf_r4");
    CarController* ghost = CarController::InstantiateOpponent("golf_r4", 0, 0, 0, "");
    ASSERT_TRUE(player && ghost && player->plateRenderer && ghost->plateRenderer);
    EXPECT_NE(player->plateRenderer->material, ghost->plateRenderer->material)
        << "the ghost's empty plate would show on the player's car";
}

}  // namespace
}  // namespace ks::testing
