// Uploaded runs are hostile: each forged run is refused with its reason, honest ones (crashes and the
// realign that follows them included) pass and show whether they reached the target.
#include "server/multiplayer/run_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "run_builder.h"
#include "server/request_error.h"

namespace kestrune::server::testing {
namespace {

// Feeds serialized runs to checkRun and checks its verdict: a RequestError with a telling reason,
// or the facts of an accepted run. RunBuilder makes a steady drive, of() turns it into the bytes
// and claimed car of an Upload, and a forgery is made either on the samples before that step or on
// the bytes after it. The limits come from the one-car catalogue below, except in the last test,
// which loads the shipped file.
const char* kCatalogue = R"({"cars":[{"model":"golf_r4","maxSpeed":150,"braking":110,"handling":120,
  "acceleration":32,"nitro":2,"maxSpeedMaxUpgrades":5,"brakingMaxUpgrades":5,"handlingMaxUpgrades":5,
  "accelerationMaxUpgrades":5,"nitroMaxUpgrades":2}]})";

// golf_r4 fully upgraded: 150 + 5 x 3 % of 260 = 189 top speed.
ClaimedCar fullGolf() { return {"golf_r4", {189, 147.5, 157.5, 47, 4}}; }

// The car defaults to the fully upgraded golf_r4, so a case about stats or model changes one field
// and the rest stays valid.
struct Upload {
    std::vector<std::uint8_t> positions, events;
    ClaimedCar car = fullGolf();
};

Upload of(const RunBuilder& run) { return {run.positionBytes(), run.eventBytes()}; }

// Overwrites four bytes in place and checks no bounds, so offset + 4 must lie within the bytes.
void putFloat(std::vector<std::uint8_t>& bytes, std::size_t offset, float v) {
    std::memcpy(bytes.data() + offset, &v, 4);  // little-endian machines, as the wire
}

TEST(RunCheckTest, ForgedRunsAreRefusedWithTheirReason) {
    const CarLimits limits = CarLimits::fromJson(kCatalogue, "test catalogue");
    const RunBuilder honest = RunBuilder::steady(180, 3000);
    // `make` builds the upload only when its case runs, and `reason` is a piece of the error text,
    // not the whole of it.
    struct Case {
        const char* what;
        std::function<Upload()> make;
        const char* reason;
    };
    // Sample i is at about i x 0.1 s, and the honest run covers 180 x 0.52 x 0.1 = 9.36 m per
    // sample. shiftFrom(100, 30) therefore makes one step of 39.36 m, while the steps on either
    // side stay honest. After a crash at 2.0 s, sample 25 (2.5 s) is soon enough for a realign and
    // sample 150 (15 s) is not. shiftFrom and crashAt change the run in place, so the cases work
    // on copies of `honest`.
    const Case cases[] = {
        {"too fast for the car", [&] { return of(RunBuilder::steady(189 + 50 + 30, 3000)); }, "faster"},
        {"a teleport without a crash", [&] { return of(RunBuilder(honest).shiftFrom(100, 30)); }, "faster"},
        {"a teleport long after a crash",
         [&] { return of(RunBuilder(honest).crashAt(2.0f).shiftFrom(150, 30)); }, "faster"},
        {"a crash that is only a small hit allows no jump",
         [&] { return of(RunBuilder(honest).crashAt(2.0f, false).shiftFrom(25, 30)); }, "faster"},
        {"two jumps after one crash",
         [&] { return of(RunBuilder(honest).crashAt(2.0f).shiftFrom(25, 30).shiftFrom(28, 30)); }, "faster"},
        {"a realign far beyond the camera's reach",
         [&] { return of(RunBuilder(honest).crashAt(2.0f).shiftFrom(25, 400)); }, "faster"},
        {"stats above the fully upgraded model",
         [&] {
             Upload u = of(honest);
             // One above the 189 that five upgrades give; the other stats stay at their allowed
             // maximum.
             u.car.stats.maxSpeed = 190;
             return u;
         },
         "stats"},
        {"nitro above the model's",
         [&] {
             Upload u = of(honest);
             u.car.stats.nitro = 5;
             return u;
         },
         "stats"},
        {"a model the game does not have",
         [&] {
             Upload u = of(honest);
             u.car.model = "rocket";
             return u;
         },
         "model"},
        {"times falling",
         [&] {
             RunBuilder r = honest;
             // Sample 40 gets the time of sample 38, which puts it behind sample 39.
             r.samples[40].Time = r.samples[38].Time;
             return of(r);
         },
         "times"},
        {"NaN in a sample",
         [&] {
             Upload u = of(honest);
             // Samples are 12 bytes each, so this is byte 248, the last float of sample 20.
             putFloat(u.positions, 20 * 12 + 8, std::numeric_limits<float>::quiet_NaN());
             return u;
         },
         "finite"},
        {"infinite x",
         [&] {
             Upload u = of(honest);
             putFloat(u.positions, 20 * 12 + 4, INFINITY);
             return u;
         },
         "finite"},
        {"off the road",
         [&] {
             RunBuilder r = honest;
             r.samples[60].PosX = 7.5f;
             return of(r);
         },
         "road"},
        {"a partial sample",
         [&] {
             Upload u = of(honest);
             // One byte less leaves a length that is no multiple of 12.
             u.positions.pop_back();
             return u;
         },
         "whole samples"},
        {"a partial event",
         [&] {
             Upload u = of(honest);
             u.events.push_back(1);
             return u;
         },
         "whole events"},
        {"an event of no known kind",
         [&] {
             Upload u = of(honest);
             // The first byte of an event tells its kind.
             u.events[0] = 9;
             return u;
         },
         "unknown"},
        {"starting far down the road", [&] { return of(RunBuilder(honest).shiftFrom(0, 500)); },
         "first sample"},
    };
    for (const auto& c : cases) {
        const Upload u = c.make();
        // Another type of exception is not caught here and fails the test through GoogleTest.
        try {
            checkRun(u.positions, u.events, u.car, limits, 3000);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const RequestError& e) {
            EXPECT_GE(e.status(), 400) << c.what;
            EXPECT_LT(e.status(), 500) << c.what;
            // Matching the reason keeps a case from passing because some other check refused the
            // run first.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(RunCheckTest, HonestRunsPassAndTellWhetherTheyReachedTheTarget) {
    const CarLimits limits = CarLimits::fromJson(kCatalogue, "test catalogue");
    // Flat out with nitro the whole way, just inside the limit.
    RunFacts fast = checkRun(of(RunBuilder::steady(189 + 50, 3000)).positions,
                             of(RunBuilder::steady(189 + 50, 3000)).events, fullGolf(), limits, 3000);
    EXPECT_TRUE(fast.reachedTarget);

    // A crash, then the realign puts the car a few lengths ahead once.
    RunBuilder crashed = RunBuilder::steady(150, 3000);
    // The jump comes at sample 30, one second after the crash. That step covers 7.8 + 15 = 22.8 m,
    // where 239 speed units allow about 12.4 m, so it passes only because of the crash.
    crashed.crashAt(2.0f).shiftFrom(30, 15);
    const RunFacts facts = checkRun(crashed.positionBytes(), crashed.eventBytes(), fullGolf(), limits, 3000);
    EXPECT_TRUE(facts.reachedTarget);
    // crashAt keeps events in time order, so the last one is still the finish, at about 38.5 s.
    EXPECT_FLOAT_EQ(static_cast<float>(facts.finishTime), crashed.events.back()->Time);

    // Two crashes, two realigns.
    RunBuilder twice = RunBuilder::steady(150, 3000);
    // The second realign sets the car back: 7.8 - 8 makes sample 110 lie about 0.2 m behind sample
    // 109. Each crash has to allow a jump of its own.
    twice.crashAt(2.0f).shiftFrom(30, 15).crashAt(10.0f).shiftFrom(110, -8);
    EXPECT_NO_THROW(checkRun(twice.positionBytes(), twice.eventBytes(), fullGolf(), limits, 3000));

    // Stopping short of the target, or without a finish event: valid, but not a run to serve.
    RunBuilder shortRun = RunBuilder::steady(150, 2000);
    // This run does have a finish event, but at about 2005 m, so the event alone must not count as
    // reaching the target.
    EXPECT_FALSE(
        checkRun(shortRun.positionBytes(), shortRun.eventBytes(), fullGolf(), limits, 3000).reachedTarget);
    RunBuilder noFinish = RunBuilder::steady(150, 3000);
    noFinish.events.clear();
    // Here the samples pass 3000 m and only the finish event is absent.
    EXPECT_FALSE(checkRun(noFinish.positionBytes(), {}, fullGolf(), limits, 3000).reachedTarget);
    // A forfeit carries nothing at all.
    EXPECT_FALSE(checkRun({}, {}, fullGolf(), limits, 3000).reachedTarget);
}

TEST(RunCheckTest, TheShippedCatalogueGivesTheFullyUpgradedStats) {
    const CarLimits limits = CarLimits::load(KESTRUNE_SERVER_CATALOGUE);
    auto golf = limits.fullyUpgraded("golf_r4");
    // Stops the test here, since the lines below dereference the result.
    ASSERT_TRUE(golf);
    EXPECT_FLOAT_EQ(static_cast<float>(golf->maxSpeed), 189.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(golf->nitro), 4.0f);
    EXPECT_FALSE(limits.fullyUpgraded("no_such_car"));
}

}  // namespace
}  // namespace kestrune::server::testing
