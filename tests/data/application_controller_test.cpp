/*
 * Tests the start-up of the services object inside a headless game with its own home folder:
 * loading and numbering the catalogue, the first-launch flag, quality settings, the
 * single-instance rule and errors in a broken catalogue. It also covers the copying helper
 * Utilities::AddChild. Much of the state is static and outlives a game, so the fixture resets it
 * on both sides of each test. Tests that start the services more than once also reset the class
 * state and remove the old object between rounds.
 */
#include "services/application_controller.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "data/achievements.h"
#include "data/car_catalogue.h"
#include "data/data_controller.h"
#include "data/profile_fixture.h"
#include "data/utilities.h"
#include "platform/engine/log.h"
#include "platform/gameservice/game_service.h"
#include "platform/prefs/sqlite_preference_store.h"
#include "support/headless_game.h"

namespace ks {
namespace {

class ApplicationControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ApplicationController::resetClassState();
        game_ = std::make_unique<testing::HeadlessGame>();
        // The game service is made on first use in the data folder of its time; an earlier case's would
        // still hold its signed-in player.
        setGameService(nullptr);
        setDeviceFacts(data_testing::midRangeDesktop());
        // The store lies under the game's home folder, so the game has to be created before this
        // line.
        setPreferences(std::make_unique<SqlitePreferenceStore>(game_->home() / "data"));
        DataController::resetInstance();
        Log::setEcho(false);
    }
    void TearDown() override {
        game_.reset();
        setGameService(nullptr);
        ApplicationController::resetClassState();
        DataController::resetInstance();
        // The catalogue pointer leads into the cars of a services object that went with the game,
        // so it must not stay set for the next test.
        DataController::setCatalogue(nullptr);
        setPreferences(nullptr);
        ::unsetenv("KESTRUNE_ASSETS");
        // A failed ASSERT leaves a test before its own stopCapture, so capturing is ended here as
        // well.
        Log::stopCapture();
        Log::setEcho(true);
    }
    // Start-up is done when this returns: the tests read the cars, errors and flags without
    // stepping the game first.
    ApplicationController& createServices(const std::string& name = "ApplicationController") {
        return GameObject::create(name).addComponent<ApplicationController>();
    }
    std::unique_ptr<testing::HeadlessGame> game_;
};

TEST_F(ApplicationControllerTest, StartUpLoadsTheCatalogueAndNumbersCarsAndItems) {
    ApplicationController& app = createServices();
    ASSERT_TRUE(app.catalogueError.empty()) << app.catalogueError;
    ASSERT_GE(app.cars.size(), 6u);
    // An index is the position in its own list and starts at 0 for each car's colours, decals and
    // tyres, so saved or passed indices can be used directly for look-up.
    for (size_t i = 0; i < app.cars.size(); ++i) {
        const CarData& car = app.cars[i];
        EXPECT_EQ(car.index, static_cast<int>(i)) << car.model;
        for (size_t k = 0; k < car.availableColors.size(); ++k)
            EXPECT_EQ(car.availableColors[k].index, static_cast<int>(k));
        for (size_t k = 0; k < car.availableDecals.size(); ++k)
            EXPECT_EQ(car.availableDecals[k].index, static_cast<int>(k));
        for (size_t k = 0; k < car.availableTires.size(); ++k)
            EXPECT_EQ(car.availableTires[k].index, static_cast<int>(k));
    }
    CarData* viper = ApplicationController::getCarWithModel("viper_gts");
    ASSERT_NE(viper, nullptr);
    EXPECT_EQ(viper->model, "viper_gts");
    EXPECT_EQ(ApplicationController::getCarWithModel("no_such_car"), nullptr);
    // The addresses are compared, not the contents: the profile must look at this very list and
    // not at a copy.
    EXPECT_EQ(DataController::catalogue(), &app.cars) << "the profile counts owned cars in this catalogue";
    EXPECT_GE(DataController::instance().getPurchasedCarCount(), 1) << "the starter car at least";
}

TEST_F(ApplicationControllerTest, AchievementsAreReportedOnlyWhileSignedIn) {
    createServices();
    std::vector<std::string> reported;
    // Only the report hook is replaced here. The sign-in check is left as start-up set it, so the
    // test shows that isLoggedIn alone decides whether the queue is reported.
    Achievements::reportProgress = [&](const std::string& id, double) { reported.push_back(id); };
    Achievements::pendingAchievements = {"a"};
    Achievements::unlockPendingAchievements();
    EXPECT_TRUE(reported.empty());
    ApplicationController::isLoggedIn = true;
    Achievements::unlockPendingAchievements();
    EXPECT_EQ(reported, (std::vector<std::string>{"a"}));
    // The hook refers to the local list `reported`, so it has to go before the test returns.
    Achievements::reportProgress = nullptr;
    Achievements::pendingAchievements.clear();
}

// No services object is created here; the values are those that resetClassState leaves behind in
// SetUp.
TEST_F(ApplicationControllerTest, RaceChoiceStartsAtItsDefaults) {
    EXPECT_EQ(ApplicationController::selectedCar, "viper_gts");
    EXPECT_EQ(ApplicationController::selectedLevel, "desert");
    EXPECT_EQ(ApplicationController::gameType, GameType::ENDLESS);
    EXPECT_EQ(ApplicationController::laneType, LaneType::FOURLANES);
    EXPECT_FALSE(ApplicationController::shouldForwardToRooms);
    EXPECT_FALSE(ApplicationController::shouldForwardToStore);
    EXPECT_FALSE(ApplicationController::isLoggedIn);
}

TEST_F(ApplicationControllerTest, ASecondCopyRemovesItselfAndTheFirstKeepsItsState) {
    ApplicationController& first = createServices("first");
    first.cars.resize(1);  // state the second copy must not replace
    ApplicationController& second = createServices("second");
    // The copy is already marked as destroyed while its reference can still be read; the step
    // below then lets the removal take effect before the search for the surviving object.
    EXPECT_TRUE(second.gameObject().destroyed());
    game_->step();
    EXPECT_EQ(ApplicationController::instance(), &first);
    EXPECT_EQ(first.cars.size(), 1u);
    EXPECT_EQ(game_->find<ApplicationController>(), &first);
}

TEST_F(ApplicationControllerTest, TheServicesObjectOutlivesSceneLoads) {
    // The scene builds nothing, so an instance found after loading it can only be the one made
    // before.
    SceneManager::registerScene("empty", [] {});
    ApplicationController& app = createServices();
    ASSERT_TRUE(game_->loadScene("empty"));
    EXPECT_EQ(ApplicationController::instance(), &app);
    EXPECT_NE(ApplicationController::getCarWithModel("golf_r4"), nullptr);
}

TEST_F(ApplicationControllerTest, FirstLaunchIsFlaggedAndLoggedOnlyOnTheFirstLaunch) {
    struct Case {
        int launchCount;
        bool first;
    };
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        ApplicationController::resetClassState();
        // The launch count has to be in the profile before the services start, because the flag
        // and the log entry are decided during start-up.
        DataController::instance().setLaunchCount(c.launchCount);
        Log::startCapture();
        ApplicationController& app = createServices();
        EXPECT_EQ(ApplicationController::isFirstLaunch, c.first) << "launch " << c.launchCount;
        EXPECT_EQ(Log::contains("FIRST_LAUNCH"), c.first) << "launch " << c.launchCount;
        Log::stopCapture();
        // The old object must be gone before the next round, or the new one would count as a
        // second copy and remove itself. Destroying it and then stepping once completes the
        // removal.
        GameObject::destroy(app.gameObject());
        game_->step();
    }
}

TEST_F(ApplicationControllerTest, TheProfilesQualitySetsTheEngineAndItsFrameRate) {
    DataController::instance().setQualityLevel(0);
    // Start-up has to replace this 30 with the engine's default rate, which shows that the frame
    // rate is set along with the quality level.
    game_->engine().settings.targetFrameRate = 30;
    createServices();
    EXPECT_EQ(game_->engine().settings.qualityLevel, 0);
    EXPECT_EQ(game_->engine().settings.targetFrameRate, EngineSettings{}.targetFrameRate);
}

// Builds one complete catalogue entry in which only the model varies, so a case can leave out a
// required car without tripping over a missing field. The model is pasted in unescaped and must
// not contain quotes or backslashes.
std::string oneCar(const std::string& model) {
    return R"({"model": ")" + model + R"(", "price": 1000, "maxSpeed": 150, "braking": 100, "handling": 120,
      "acceleration": 30, "nitro": 2, "maxSpeedMaxUpgrades": 3, "brakingMaxUpgrades": 3,
      "handlingMaxUpgrades": 3, "accelerationMaxUpgrades": 3, "nitroMaxUpgrades": 2,
      "size": [1.8, 4.2], "hoodCameraOffset": [0, 1.1, 0.5], "backCameraOffset": [0, 2.4, -5.6],
      "exhaustPositions": [[0.3, 0.3, -2.0]], "availableColors": [{"price": 0, "color": "#112233"}],
      "availableDecals": [{"price": 0, "folder": "0"}], "availableTires": [{"price": 0, "folder": "rim_a"}]})";
}

TEST_F(ApplicationControllerTest, ABrokenCatalogueIsAStartUpErrorNotACrash) {
    struct Case {
        std::string text;
        std::vector<std::string> named;  // each must appear in the error
    };
    // The first entry lacks fields, and the error must name both the car and the missing maxSpeed.
    // The other two are complete entries, but each leaves out one of the two models that the game
    // needs: viper_gts, then golf_r4.
    const Case cases[] = {
        {R"({"cars": [{"model": "solo", "price": 1}]})", {"\"solo\"", "\"maxSpeed\""}},
        {"{\"cars\": [" + oneCar("golf_r4") + "]}", {"\"viper_gts\"", "\"model\""}},
        {"{\"cars\": [" + oneCar("viper_gts") + "]}", {"\"golf_r4\""}},
    };
    std::filesystem::path assets = game_->home() / "assets";
    std::filesystem::create_directories(assets);
    ::setenv("KESTRUNE_ASSETS", assets.c_str(), 1);
    for (const Case& c : cases) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the services read it. A named stream could still hold it in its buffer.
        std::ofstream(assets / "catalogue.json", std::ios::trunc) << c.text;
        ApplicationController::resetClassState();
        Log::startCapture();
        ApplicationController& app = createServices();
        // A broken catalogue leaves no cars at all, not the entries that could be read: the second
        // and third cases each contain one valid car.
        EXPECT_TRUE(app.cars.empty()) << c.text;
        EXPECT_NE(app.catalogueError.find((assets / "catalogue.json").string()), std::string::npos)
            << app.catalogueError;
        for (const std::string& name : c.named)
            EXPECT_NE(app.catalogueError.find(name), std::string::npos)
                << name << " in: " << app.catalogueError;
        EXPECT_TRUE(Log::contains("car catalogue"));
        EXPECT_EQ(ApplicationController::getCarWithModel("golf_r4"), nullptr);
        // The profile still answers with its selected model although the catalogue holds no such
        // car, so callers cannot take that name as proof that a look-up will succeed.
        EXPECT_EQ(DataController::instance().lastSelectedCarModel(), "golf_r4");
        Log::stopCapture();
        GameObject::destroy(app.gameObject());
        game_->step();
    }
    // A catalogue with just the two needed cars must load after the three failures, which shows
    // that a failed start leaves nothing behind that blocks the next one.
    std::ofstream(assets / "catalogue.json", std::ios::trunc)
        << "{\"cars\": [" << oneCar("viper_gts") << ", " << oneCar("golf_r4") << "]}";
    ApplicationController::resetClassState();
    ApplicationController& app = createServices();
    EXPECT_TRUE(app.catalogueError.empty()) << app.catalogueError;
    EXPECT_EQ(app.cars.size(), 2u);
    EXPECT_EQ(DataController::instance().lastSelectedCarModel(), "golf_r4");
}

TEST_F(ApplicationControllerTest, AddChildPlacesTheCopyAtTheParentsOrigin) {
    GameObject& parent = GameObject::create("parent");
    parent.layer = 5;
    // The parent is moved and scaled, and the template has a position and scale of its own, so a
    // copy that kept either the template's values or its place in the world would not end at (0,
    // 0, 0) with scale 1.
    parent.transform().localPosition = Vec3{10, 0, 3};
    parent.transform().localScale = Vec3{2, 2, 2};
    GameObject& templ = GameObject::create("cell");
    templ.transform().localPosition = Vec3{4, 5, 6};
    templ.transform().localScale = Vec3{3, 3, 3};
    GameObject::create("icon").transform().setParent(&templ.transform(), false);

    GameObject* child = Utilities::AddChild(&parent, &templ);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child, &templ);
    EXPECT_EQ(child->transform().parent(), &parent.transform());
    EXPECT_EQ(child->transform().localPosition, (Vec3{0, 0, 0}));
    EXPECT_EQ(child->transform().localScale, (Vec3{1, 1, 1}));
    // The layer comes from the parent: the template was never given layer 5.
    EXPECT_EQ(child->layer, 5);
    EXPECT_EQ(child->transform().childCount(), 1u) << "the template's children come along";

    GameObject* loose = Utilities::AddChild(nullptr, &templ);
    ASSERT_NE(loose, nullptr) << "without a parent the copy is still made";
    EXPECT_EQ(loose->transform().parent(), nullptr);
    // With no parent to line up with, the copy keeps the template's position instead of being
    // moved to the origin.
    EXPECT_EQ(loose->transform().localPosition, (Vec3{4, 5, 6}));
}

}  // namespace
}  // namespace ks
