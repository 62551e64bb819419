#pragma once
// Recorded runs for the server's tests, built as the game records them: a sample every 0.1 s of race time
// and the events as they happen, in the game's own byte layouts.

#include <cstdint>
#include <memory>
#include <vector>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"

namespace kestrune::server::testing {

struct RunBuilder {
    std::vector<ks::CarPositionData> samples;
    std::vector<std::shared_ptr<ks::IngameData>> events;

    /// A steady drive at `speed` (speed units) from the line until past `metres`, finishing there.
    static RunBuilder steady(float speed, float metres, float x = 1.75f) {
        RunBuilder run;
        float t = 0, z = 0;
        while (true) {
            run.samples.push_back({t, x, z, 0, z});
            if (z >= metres) break;
            t += 0.1f;
            z += speed * 0.52f * 0.1f;
        }
        run.events.push_back(std::make_shared<ks::IngameDataFinished>(t));
        return run;
    }

    /// Inserts a crash of the player's car at `time` (events stay in time order).
    RunBuilder& crashAt(float time, bool carCrashed = true) {
        auto crash = std::make_shared<ks::IngameDataCrash>(time, 3, ks::CollisionType::BACK, carCrashed);
        auto it = events.begin();
        while (it != events.end() && (*it)->Time <= time) ++it;
        events.insert(it, crash);
        return *this;
    }

    /// Moves every sample from index `from` on by `dz` along the road.
    RunBuilder& shiftFrom(std::size_t from, float dz) {
        for (std::size_t i = from; i < samples.size(); ++i) samples[i].PosZ += dz;
        return *this;
    }

    std::vector<std::uint8_t> positionBytes() const {
        std::vector<std::uint8_t> out;
        for (const auto& s : samples) {
            auto b = s.Serialize();
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
    std::vector<std::uint8_t> eventBytes() const {
        std::vector<std::uint8_t> out;
        for (const auto& e : events) {
            auto b = e->Serialize();
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
};

}  // namespace kestrune::server::testing
