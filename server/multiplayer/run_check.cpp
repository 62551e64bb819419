/*
 * Turns a claimed car and two byte streams into the facts of a run, or into a RequestError with
 * status 422. checkRun first holds the car's stats against the fully upgraded model, then walks
 * the events, then the position samples. That order matters: the speed bound is built from stats
 * that have already passed, and the crash times gathered from the events decide which jumps the
 * sample walk lets through. Nothing is kept between calls.
 */
#include "server/multiplayer/run_check.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"
#include "server/request_error.h"

namespace kestrune::server {
namespace {

[[noreturn]] void refuseRun(const std::string& reason) { throw RequestError(422, "run refused: " + reason); }

// reasonKind in the metrics cuts a reason at its first " (", so the same fault at sample 12 and at
// sample 90 falls into one kind.
std::string at(std::size_t index) { return " (sample " + std::to_string(index) + ")"; }

}  // namespace

ClaimedCar readClaimedCar(const std::string& json) {
    // A text that skipped checkCarData would throw the JSON library's own exceptions here, not a
    // RequestError.
    auto car = nlohmann::json::parse(json);
    ClaimedCar c;
    c.model = car.at("CarModel").get<std::string>();
    c.stats.maxSpeed = car.at("MaxSpeed").get<double>();
    c.stats.braking = car.at("Braking").get<double>();
    c.stats.handling = car.at("Handling").get<double>();
    c.stats.acceleration = car.at("Acceleration").get<double>();
    c.stats.nitro = car.at("Nitro").get<double>();
    return c;
}

RunFacts checkRun(std::span<const std::uint8_t> positions, std::span<const std::uint8_t> events,
                  const ClaimedCar& car, const CarLimits& limits, double targetMetres) {
    const std::optional<CarStats> top = limits.fullyUpgraded(car.model);
    if (!top) refuseRun("car model " + car.model + " is not a car of the game");
    // The game reports single-precision stats; a hair of rounding is not a cheat.
    auto above = [](double claimed, double limit) { return claimed > limit * (1 + 1e-6) + 1e-4; };
    // A limit of 200 lets a claim of up to about 200.0003 pass; the absolute part still leaves
    // room when the limit is 0.
    if (above(car.stats.maxSpeed, top->maxSpeed) || above(car.stats.braking, top->braking) ||
        above(car.stats.handling, top->handling) || above(car.stats.acceleration, top->acceleration) ||
        above(car.stats.nitro, top->nitro))
        refuseRun("car stats above the fully upgraded " + car.model);

    // Whole records keep the fixed-size slices below inside their spans. An empty stream passes
    // both tests.
    if (positions.size() % ks::CarPositionData::LENGTH != 0) refuseRun("positions are not whole samples");
    if (events.size() % ks::IngameData::LENGTH != 0) refuseRun("events are not whole events");

    // Events first: the crashes allow the realign jumps below.
    std::vector<double> crashTimes;
    std::optional<double> finishTime;
    double lastEventTime = -INFINITY;
    for (std::size_t i = 0; i < events.size(); i += ks::IngameData::LENGTH) {
        auto event = ks::IngameData::Deserialize(events.subspan(i, ks::IngameData::LENGTH));
        if (!event)
            refuseRun("event " + std::to_string(i / ks::IngameData::LENGTH) + " is unknown or not finite");
        // Events sharing one time pass; only a falling time is refused. crashTimes therefore comes
        // out sorted, which the single forward walk through it needs.
        if (event->Time < 0 || event->Time < lastEventTime) refuseRun("event times fall");
        lastEventTime = event->Time;
        if (event->DataType == ks::IngameData::CRASH) {
            if (static_cast<const ks::IngameDataCrash&>(*event).CarCrashed) crashTimes.push_back(event->Time);
        } else if (event->DataType == ks::IngameData::FINISH && !finishTime) {
            finishTime = event->Time;
        }
    }

    // The bound follows the claimed top speed, not the model's limit. A claim of 200 gives (200 +
    // 50) * 0.52 * 1.05 = 136.5 units per second, so samples 0.1 s apart may differ by 13.65 + 0.5
    // = 14.15 units.
    const double fastest =
        (car.stats.maxSpeed + RunRules::kNitroSpeed) * RunRules::kWorldUnitsPerSpeed * RunRules::kSpeedMargin;
    std::size_t nextCrash = 0;
    bool realignAllowed = false;
    double realignUntil = 0;
    std::optional<ks::CarPositionData> previous;
    double farthest = 0;
    const std::size_t count = positions.size() / ks::CarPositionData::LENGTH;
    for (std::size_t i = 0; i < count; ++i) {
        const auto sample = ks::CarPositionData::Deserialize(
            positions.subspan(i * ks::CarPositionData::LENGTH).first<ks::CarPositionData::LENGTH>());
        // This must come before the comparisons: each of them is false for NaN, so a NaN would
        // slip through.
        if (!sample.isFinite()) refuseRun("a value is not a finite number" + at(i));
        if (std::fabs(sample.PosX) > RunRules::kRoadHalfWidth) refuseRun("the car leaves the road" + at(i));
        if (sample.Time < 0) refuseRun("negative race time" + at(i));
        // Each crash of the car opens one realign: the car is put back where the camera sees it.
        while (nextCrash < crashTimes.size() && crashTimes[nextCrash] <= sample.Time) {
            // Crashes passed by the same sample leave one realign between them, timed from the
            // latest: a crash at 12.0 allows it until 17.0.
            realignAllowed = true;
            realignUntil = crashTimes[nextCrash] + RunRules::kRealignWindow;
            ++nextCrash;
        }
        // With no earlier sample to compare, the first is measured from the line at time 0, where
        // it may be at most 10.5 units along.
        if (!previous &&
            sample.PosZ > fastest * sample.Time + RunRules::kDistanceSlack + RunRules::kStartSlack)
            refuseRun("the first sample is past where the car can be" + at(i));
        if (previous) {
            const double dt = static_cast<double>(sample.Time) - previous->Time;
            if (dt <= 0) refuseRun("sample times do not rise" + at(i));
            const double dz = static_cast<double>(sample.PosZ) - previous->PosZ;
            // Only forward progress is bounded; a car that stands still or moves back passes.
            if (dz > fastest * dt + RunRules::kDistanceSlack) {
                const bool realign = realignAllowed && sample.Time <= realignUntil &&
                                     dz <= RunRules::kRealignReach + fastest * dt;
                if (!realign) refuseRun("faster than the car can go" + at(i));
                // The realign is spent, so another jump needs another crash.
                realignAllowed = false;
            }
        }
        farthest = std::max(farthest, static_cast<double>(sample.PosZ));
        previous = sample;
    }

    RunFacts facts;
    // The farthest sample counts, not the last one, since the car may have moved back. Without a
    // target this stays false and finishTime stays 0.
    facts.reachedTarget = targetMetres > 0 && finishTime && farthest >= targetMetres;
    if (facts.reachedTarget) facts.finishTime = *finishTime;
    return facts;
}

}  // namespace kestrune::server
