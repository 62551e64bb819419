// The four level scenes: each makes an endless road of several tile kinds in both layouts, repeats its
// scenery through shared meshes and materials, and the ones with tunnels carry working dark zones.
#include "content/levels/level_scenes.h"

#include <set>

#include "data/bundle_cache.h"
#include "data/level_library.h"
#include "game/vehicles/road_test_support.h"
#include "platform/engine/trigger.h"
#include "road/light_probe_trigger.h"
#include "road/race_layers.h"
#include "support/streamed_levels.h"
#include "support/temp_folder.h"

namespace ks::testing {
namespace {

// Builds the real level scenes and judges them by walking their component trees for tiles,
// triggers and renderers. The first two tests load the streamed levels before building and give
// each build its own HeadlessGame, so one level's objects do not count towards the next. The last
// test instead resets the level library and checks what build returns with and without a bundle to
// be found.
TEST(LevelScenesTest, EveryLevelMakesAnEndlessRoadOfSeveralKindsInBothLayouts) {
    struct Case {
        const char* level;
        bool darkZone;
    };
    const Case cases[] = {{"village", false}, {"desert", true}, {"city", true}, {"winter", true}};
    testing_support::loadStreamedLevels();
    for (const Case& c : cases)
        for (LaneType layout : {LaneType::FOURLANES, LaneType::TWOLANES}) {
            HeadlessGame game;
            GameController::gameStatus = GameStatus::INGAME;
            LevelController* level = LevelScenes::build(c.level, layout);
            ASSERT_NE(level, nullptr) << c.level;
            std::vector<LevelTile*> tiles = level->gameObject().getComponentsInChildren<LevelTile>(true);
            std::set<int> kinds;
            for (const LevelTile* t : tiles) kinds.insert(t->tileType);
            EXPECT_GE(kinds.size(), 3u) << c.level;
            ASSERT_TRUE(level->Prepare()) << c.level << ": " << level->refusal;
            // Drive 5 km of road: it keeps coming, and the pool does not have to grow much.
            for (float z = 0; z < 5000; z += 20) level->streamRoad(z, z - 16);
            // The last call puts the car at 4980, so with 250 units laid ahead the newest tile
            // begins beyond 5230. The bound of 5050 leaves some slack.
            EXPECT_GE(level->getLastTile()->transform().position().z, 5250 - 200) << c.level;
            EXPECT_LE(level->activeTiles.size(), 10u)
                << c.level << ": tiles behind the camera were not recycled";

            bool hasDarkZone = false;
            for (auto* trigger : level->gameObject().getComponentsInChildren<LightProbeTrigger>(true)) {
                auto* box = trigger->gameObject().getComponent<TriggerBox>();
                // The box and the layer must be on the same object as the trigger; a trigger
                // lacking either does not count as a dark zone.
                hasDarkZone |= box && trigger->gameObject().layer == RaceLayers::DARK_ZONE;
            }
            // Compared for equality, so a dark zone appearing in the village fails just as a
            // missing one does elsewhere.
            EXPECT_EQ(hasDarkZone, c.darkZone) << c.level;
            EXPECT_TRUE(RaceLayers::nameToLayer("AI_FRONT") >= 0 && RaceLayers::nameToLayer("PLAYER") >= 0);
        }
}

TEST(LevelScenesTest, RepeatedSceneryIsDrawnFromSharedMeshesAndMaterials) {
    testing_support::loadStreamedLevels();
    for (const std::string& id : LevelScenes::levelIds()) {
        HeadlessGame game;
        LevelController* level = LevelScenes::build(id, LaneType::FOURLANES);
        ASSERT_TRUE(level->Prepare()) << id;
        // The sets hold addresses, so two meshes with equal contents still count as two. Only real
        // sharing keeps the numbers low.
        std::set<const Mesh*> meshes;
        std::set<const Material*> materials;
        size_t renderers = 0;
        for (MeshRenderer* r : level->gameObject().getComponentsInChildren<MeshRenderer>(true)) {
            meshes.insert(r->mesh.get());
            materials.insert(r->material.get());
            ++renderers;
        }
        EXPECT_GE(renderers, 100u) << id << " looks empty";
        // Each mesh must serve six renderers on average: 100 renderers may use at most 16 meshes.
        // Prepare() has already run, so the pool's copies are counted too.
        EXPECT_LE(meshes.size() * 6, renderers) << id << ": copies of the scenery must share their meshes";
        EXPECT_LE(materials.size(), 4u) << id << ": the scenery should share a handful of materials";
    }
}

TEST(LevelScenesTest, AnUnknownLevelOrAStreamedOneWithNoBundleAtHandIsNoLevel) {
    // Streamed levels loaded by an earlier test would otherwise still be in the library, and the
    // winter build below could succeed without a bundle.
    LevelLibrary::reset();
    BundleCache::useManifest(BundleCache::manifest());
    // No bundle in the cache, and none beside the manifest either.
    const std::filesystem::path empty = testing_support::makeTempFolder("ks_no_bundles_");
    ::setenv("KESTRUNE_BUNDLES", empty.c_str(), 1);
    HeadlessGame game;
    EXPECT_EQ(LevelScenes::build("moon", LaneType::FOURLANES), nullptr);
    EXPECT_EQ(LevelScenes::build("winter", LaneType::FOURLANES), nullptr)
        << "a streamed level is raced from its checked bundle only, never from a file of the install";
    ::unsetenv("KESTRUNE_BUNDLES");
    testing_support::removeTempFolder(empty);
    // The same call returned null a moment ago, so a failed build must not be remembered: once the
    // variable is gone, the bundle has to be looked for again.
    EXPECT_NE(LevelScenes::build("winter", LaneType::FOURLANES), nullptr)
        << "a race started without the level screen takes the bundle this machine's server serves";
    EXPECT_FALSE(LevelScenes::has("moon"));
    EXPECT_TRUE(LevelScenes::has("winter"));
}

}  // namespace
}  // namespace ks::testing
