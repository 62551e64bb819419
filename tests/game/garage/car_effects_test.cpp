// The player car's light effects in a race: the exhaust flash on a backfiring gear change, skipped at the
// lowest quality, and the headlight beams only inside a dark zone.
#include "vehicles/car_effects.h"

#include <gtest/gtest.h>

#include "platform/render/components.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

TEST(CarEffects, TheExhaustFlashesAboveTheLowestQualityOnly) {
    for (int quality : {0, 1, 2}) {
        SCOPED_TRACE(quality);
        RaceFixture race;
        RaceData::setQualityLevel(quality);
        race.start(GameType::ENDLESS, "golf_r4");
        CarEffects* fx = race.car()->gameObject().getComponent<CarEffects>();
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(fx->muzzles.size(), race.car()->cachedCarData().exhaustPositions.size());
        race.car()->playMuzzle();
        EXPECT_EQ(fx->flashes, quality > 0 ? 1 : 0);
        size_t sparks = 0;
        for (ParticleSystem* ps : fx->muzzles) sparks += ps->particles().size();
        EXPECT_EQ(sparks > 0, quality > 0);
    }
}

TEST(CarEffects, HeadlightBeamsShowInDarkZonesOnly) {
    RaceFixture race;
    race.start(GameType::ENDLESS, "golf_r4");
    CarEffects* fx = race.car()->gameObject().getComponent<CarEffects>();
    ASSERT_NE(fx, nullptr);
    LightProbes& probes = LightProbes::current();
    const LightProbes saved = probes;
    const float z = race.car()->transform().position().z;
    probes.darkStartZ = z + 500;
    probes.darkEndZ = z + 600;
    fx->lateUpdate();
    EXPECT_FALSE(fx->beams->visible);
    probes.darkStartZ = z - 50;
    probes.darkEndZ = z + 50;
    fx->lateUpdate();
    EXPECT_TRUE(fx->beams->visible);
    probes = saved;
}

}  // namespace
}  // namespace ks::testing
