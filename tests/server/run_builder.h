#pragma once
// Recorded runs for the server's tests, built as the game records them: a sample every 0.1 s of race time
// and the events as they happen, in the game's own byte layouts.

#include <cstdint>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"
#include "platform/json/base64.h"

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

// golf_r4 with every upgrade bought (150 + 5 x 3 % of 260 = 189 top speed): honest for any run up to that.
inline const char* kHonestCar =
    R"({"CarModel":"golf_r4","ColorID":1,"DecalID":0,"TireID":2,"MaxSpeed":189,"Braking":147.5,"Handling":157.5,"Acceleration":47,"Nitro":4})";
inline constexpr float kRoom3Metres = 3000;  // room 3: desert, 3 km

/// Writes the desert's 3 km bootstrap run into `folder`: a slow steady drive players can beat.
inline void writeDesertBootstrapRun(const std::string& folder, int seed) {
    RunBuilder bot = RunBuilder::steady(120, kRoom3Metres);
    nlohmann::json file = {{"seed", seed},
                           {"is_P1", "1"},
                           {"did_win", "0"},
                           {"did_finish", "1"},
                           {"car_data", nlohmann::json::parse(kHonestCar)},
                           {"car_positions", ks::base64Encode(bot.positionBytes())},
                           {"ingame_data", ks::base64Encode(bot.eventBytes())},
                           {"level", "desert"},
                           {"target_km", 3}};
    std::ofstream(folder + "/desert_3km.json") << file.dump(2);
}

}  // namespace kestrune::server::testing
