/*
 * Checks that catalogue text turns into a list of cars, or into an error that points at the
 * mistake. The broken cases start from one small valid catalogue, spoil a single thing in it,
 * write it out as text and run it through CarCatalogue::parse, so each failure has one cause. A
 * result is either ok with cars, or not ok with an error and no cars. The last test loads the
 * shipped file instead and checks its numbers against the garage limits and the upgrade formulas.
 */
#include "data/car_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "data/constants.h"

namespace ks {
namespace {

using Json = nlohmann::json;

// The model is spliced into the text without escaping, so it must hold no quotes or backslashes,
// or Json::parse throws. Both colour forms are used, with and without alpha, because the tests
// read them back.
Json validCar(const std::string& model) {
    return Json::parse(R"({
      "model": ")" + model +
                       R"(", "price": 1000, "maxSpeed": 150, "braking": 100, "handling": 120,
      "acceleration": 30, "nitro": 2, "maxSpeedMaxUpgrades": 3, "brakingMaxUpgrades": 3,
      "handlingMaxUpgrades": 3, "accelerationMaxUpgrades": 3, "nitroMaxUpgrades": 2,
      "size": [1.8, 4.2], "hoodCameraOffset": [0, 1.1, 0.5], "backCameraOffset": [0, 2.4, -5.6],
      "exhaustPositions": [[0.3, 0.3, -2.0]],
      "availableColors": [{"price": 0, "color": "#112233"}, {"price": 100, "color": "#445566CC"}],
      "availableDecals": [{"price": 0, "folder": "0"}],
      "availableTires": [{"price": 0, "folder": "rim_a"}, {"price": 50, "folder": "rim_b"}]
    })");
}

// Json::array keeps the list an array even with one entry. The two models differ because a
// repeated model is refused.
Json validCatalogue() { return Json{{"cars", Json::array({validCar("first"), validCar("second")})}}; }

TEST(CarCatalogue, AValidFileLoadsWithIndicesAndDefaults) {
    auto r = CarCatalogue::parse(validCatalogue().dump(), "test.json");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.cars.size(), 2u);
    const CarData& second = r.cars[1];
    EXPECT_EQ(second.model, "second");
    // Indices come from the position in the list and start at 0; the JSON holds no index field.
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(second.availableTires[1].index, 1);
    EXPECT_EQ(second.availableTires[1].folder, "rim_b");
    EXPECT_EQ(second.availableTires[1].price, 50);
    EXPECT_FLOAT_EQ(second.xRotationFactor, 3.15f) << "a car without its own pitch factor uses 3.15";
    EXPECT_FALSE(second.vip);
    // In "#445566CC" green is the second pair, 0x55 = 85, so 85 / 255 = 0.333. The fourth pair is
    // alpha, 0xCC = 204, so 204 / 255 = 0.8.
    EXPECT_FLOAT_EQ(second.availableColors[1].color.g, 0x55 / 255.0f);
    EXPECT_FLOAT_EQ(second.availableColors[1].color.a, 0xCC / 255.0f);
    EXPECT_FLOAT_EQ(second.backCameraOffset.z, -5.6f);
    EXPECT_FLOAT_EQ(second.size.x, 1.8f);
}

// Each broken catalogue must be refused with a message that tells the author where to look.
TEST(CarCatalogue, BrokenCatalogueNamesTheFileTheCarAndTheField) {
    struct Case {
        const char* what;
        std::function<void(Json&)> breakIt;  // applied to the second car
        // The quotes inside the needle matter: "acceleration" with its quotes does not match a
        // message about "accelerationMaxUpgrades".
        const char* field;                   // must appear in the message
    };
    const Case cases[] = {
        {"no acceleration", [](Json& c) { c.erase("acceleration"); }, "\"acceleration\""},
        {"zero acceleration", [](Json& c) { c["acceleration"] = 0; }, "\"acceleration\""},
        {"negative acceleration", [](Json& c) { c["acceleration"] = -3.5; }, "\"acceleration\""},
        {"acceleration as text", [](Json& c) { c["acceleration"] = "fast"; }, "\"acceleration\""},
        {"zero width",
         [](Json& c) {
             c["size"] = {0, 4.2};
         },
         "\"size\""},
        {"road-wide",
         [](Json& c) {
             // 14 is the first width that fails the half-width rule used for the shipped cars: 14
             // / 2 = 7, which is not below 7.
             c["size"] = {14, 4.2};
         },
         "\"size\""},
        {"size with one number", [](Json& c) { c["size"] = {1.8}; }, "\"size\""},
        {"no colours", [](Json& c) { c["availableColors"] = Json::array(); }, "\"availableColors\""},
        {"no decals", [](Json& c) { c["availableDecals"] = Json::array(); }, "\"availableDecals\""},
        {"no rims", [](Json& c) { c.erase("availableTires"); }, "\"availableTires\""},
        {"no exhausts", [](Json& c) { c["exhaustPositions"] = Json::array(); }, "\"exhaustPositions\""},
        {"rim without folder", [](Json& c) { c["availableTires"][1].erase("folder"); }, "availableTires[1]"},
        {"bad colour", [](Json& c) { c["availableColors"][0]["color"] = "red"; }, "availableColors[0]"},
        {"negative price", [](Json& c) { c["price"] = -5; }, "\"price\""},
        {"fractional upgrade count", [](Json& c) { c["nitroMaxUpgrades"] = 1.5; }, "\"nitroMaxUpgrades\""},
        {"repeated model", [](Json& c) { c["model"] = "first"; }, "\"model\""},
        {"empty model", [](Json& c) { c["model"] = ""; }, "\"model\""},
        {"exhaust of two numbers",
         [](Json& c) {
             c["exhaustPositions"][0] = {1, 2};
         },
         "exhaustPositions[0]"},
    };
    for (const Case& c : cases) {
        // A fresh catalogue for each case, so that one breakage cannot hide behind an earlier one.
        Json catalogue = validCatalogue();
        c.breakIt(catalogue["cars"][1]);
        auto r = CarCatalogue::parse(catalogue.dump(), "assets/catalogue.json");
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_TRUE(r.cars.empty()) << c.what << ": a refused catalogue hands out no cars";
        EXPECT_NE(r.error.find("assets/catalogue.json"), std::string::npos) << c.what << ": " << r.error;
        // Messages count cars from 1, so entry [1] is "car 2". For the repeated model the blame
        // falls on the later of the two cars.
        EXPECT_NE(r.error.find("car 2"), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.field), std::string::npos) << c.what << ": " << r.error;
    }
}

TEST(CarCatalogue, BrokenFileShapesAreRefused) {
    struct Case {
        const char* text;
        const char* fragment;
    };
    // The first two texts fail as JSON. The others are well-formed JSON with the wrong shape: no
    // object at the top, an empty list, an object where the list belongs, and a car that is a
    // number.
    const Case cases[] = {
        {"{\"cars\": [", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1, 2]", "\"cars\""},
        {"{\"cars\": []}", "at least one car"},
        {"{\"cars\": {\"model\": \"x\"}}", "\"cars\""},
        {"{\"cars\": [42]}", "car 1"},
    };
    for (const Case& c : cases) {
        auto r = CarCatalogue::parse(c.text, "x.json");
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error.find(c.fragment), std::string::npos) << c.text << ": " << r.error;
        // rfind with start position 0 can only match at the beginning, so this asks that the
        // message starts with the file name.
        EXPECT_EQ(r.error.rfind("x.json", 0), 0u) << r.error;
    }
    // A file that cannot be opened comes back as an ordinary refused result, not as an exception.
    auto missing = CarCatalogue::loadFile("/nonexistent/catalogue.json");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("/nonexistent/catalogue.json"), std::string::npos);
}

// The cars the game ships with: what the garage, the race and the prize game rely on.
TEST(CarCatalogue, TheShippedCatalogueHoldsWhatTheGameNeeds) {
    auto r = CarCatalogue::loadFile(CarCatalogue::defaultFile());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GE(r.cars.size(), 6u);
    // Sets drop duplicates, so comparing their size with the number of cars reveals a repeated
    // value.
    std::set<std::string> models;
    std::set<int> prices;
    for (const CarData& car : r.cars) {
        models.insert(car.model);
        prices.insert(car.price);
        SCOPED_TRACE(car.model);
        EXPECT_GE(car.availableColors.size(), 4u);
        EXPECT_GE(car.availableDecals.size(), 3u);
        EXPECT_GE(car.availableTires.size(), 3u);
        // The first item must be free and each later one dearer than the one before: 0, 50, 100
        // passes, while 0, 50, 50 and 10, 20 fail. Needs a list with at least one item, because of
        // front().
        auto risingFromFree = [](const auto& items) {
            if (items.front().price != 0) return false;
            for (size_t i = 1; i < items.size(); ++i)
                if (items[i].price <= items[i - 1].price) return false;
            return true;
        };
        EXPECT_TRUE(risingFromFree(car.availableColors));
        EXPECT_TRUE(risingFromFree(car.availableDecals));
        EXPECT_TRUE(risingFromFree(car.availableTires));
        EXPECT_LT(car.size.x / 2, 7.0f);
        // Offsets are measured from the car's middle, so each may reach half the size. With a size
        // of 1.8 by 4.2, z = -2.0 fits because 2.0 <= 2.1. The length is size.y but runs along z.
        for (const Vec3& e : car.exhaustPositions) {
            EXPECT_LE(std::abs(e.x), car.size.x / 2) << "exhausts sit on the body";
            EXPECT_LE(std::abs(e.z), car.size.y / 2);
        }
        // Every stat can be upgraded, and a fully upgraded car stays inside the garage's stat bars.
        EXPECT_GT(car.maxSpeedMaxUpgrades, 0);
        EXPECT_GT(car.brakingMaxUpgrades, 0);
        EXPECT_GT(car.handlingMaxUpgrades, 0);
        EXPECT_GT(car.accelerationMaxUpgrades, 0);
        EXPECT_GT(car.nitroMaxUpgrades, 0);
        EXPECT_LE(CarData::upgradedStat(car.maxSpeed, car.maxSpeedMaxUpgrades, Constants::topMaxSpeed),
                  Constants::topMaxSpeed);
        EXPECT_LE(CarData::upgradedStat(car.braking, car.brakingMaxUpgrades, Constants::topBraking),
                  Constants::topBraking);
        EXPECT_LE(CarData::upgradedStat(car.handling, car.handlingMaxUpgrades, Constants::topHandling),
                  Constants::topHandling);
        EXPECT_LE(
            CarData::upgradedStat(car.acceleration, car.accelerationMaxUpgrades, Constants::topAcceleration),
            Constants::topAcceleration);
        // Nitro grows by one whole unit per level, so 2 nitro with 2 upgrades ends at 4.
        EXPECT_LE(car.nitro + static_cast<float>(car.nitroMaxUpgrades), Constants::topNitro);
        // Level 0 is the cheapest upgrade. Prices are cut to whole hundreds, so a 900 coin car
        // would give 90, then 0; a paid car needs at least 1000 coins to pass.
        if (car.price > 0) {
            EXPECT_GT(CarData::upgradePrice(car.price, 0, 10, 20), 0) << "upgrades cost something";
        }
    }
    // This also allows at most one free car, since two prices of 0 would collapse into one.
    EXPECT_EQ(prices.size(), r.cars.size()) << "every car has its own price";
    for (const char* needed : {"golf_r4", "viper_gts", "actros"}) EXPECT_TRUE(models.count(needed)) << needed;
}

}  // namespace
}  // namespace ks
