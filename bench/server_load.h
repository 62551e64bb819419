#pragma once
// The requests a game sends, as the server benchmarks post them: the sync form, the fully upgraded car
// and a realistic 3 km run for find game and save game.

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"
#include "platform/json/base64.h"
#include "tests/support/url_encode.h"

namespace kestrune::bench {

struct Player {
    long long id;
    std::string pass;
};

inline std::string syncBody(const Player& p) {
    // The sync form a player with a few cars sends, 20 fields as the game orders them.
    return "user_id=" + std::to_string(p.id) + "&pass=" + p.pass +
           "&uuid=5f0c6a2e-7d4b-4c1e-9a8f-2b3c4d5e6f70&os=android&gpgs_id=g0812345&sync_type=ALL&name="
           "Player48213"
           "&wins=3&token=fcm%3AAPA91bH-x_y&launchcount=7&coins=12500&offer_app_completed=&tickets=4"
           "&cars%5B%5D=golf_r4&cars%5B%5D=pickup_v8&cars%5B%5D=rally_gt&minigame_spin_count=2&advertising_"
           "id="
           "&referrer=&language=en&version=72&quality=1";
}

inline const char* const kFullGolf =
    R"({"CarModel":"golf_r4","ColorID":1,"DecalID":0,"TireID":2,"MaxSpeed":189,"Braking":147.5,"Handling":157.5,"Acceleration":47,"Nitro":4})";

// A 3 km race at a steady 160 speed units, sampled every 0.1 s as the game records it, with the events a
// real run carries (near passes and nitro along the way, the finish).
inline std::pair<std::string, std::string> realisticRun() {
    std::vector<std::uint8_t> positions, events;
    float t = 0, z = 0;
    int n = 0;
    while (true) {
        ks::CarPositionData sample{t, (n / 40) % 2 ? 1.75f : -1.75f, z, 0, z * 2};
        auto bytes = sample.Serialize();
        positions.insert(positions.end(), bytes.begin(), bytes.end());
        if (n % 50 == 25) {
            auto e = ks::IngameDataMultiplierChanged(t, 1 + (n / 50) % 5).Serialize();
            events.insert(events.end(), e.begin(), e.end());
        }
        if (z >= 3000) break;
        t += 0.1f;
        z += 160 * 0.52f * 0.1f;
        ++n;
    }
    auto finish = ks::IngameDataFinished(t).Serialize();
    events.insert(events.end(), finish.begin(), finish.end());
    return {ks::base64Encode(positions), ks::base64Encode(events)};
}

inline std::string formEncode(const std::string& text) { return ks::testing_support::urlEncode(text); }

// The seed ends the reply: "Seed":N}.
inline std::string seedOf(const std::string& reply) {
    const std::size_t at = reply.rfind("\"Seed\":");
    return at == std::string::npos ? "0" : reply.substr(at + 7, reply.size() - at - 8);
}

}  // namespace kestrune::bench
