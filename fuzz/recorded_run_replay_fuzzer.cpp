// The replay of a decoded hostile run: the ghost car's samples and motion frame after frame, the recorded
// crashes against a replayed traffic of twelve cars, and that traffic placed around the ghost.
#include <cmath>
#include <cstdlib>

#include "fuzz_input.h"
#include "multiplayer/multi_player_traffic_layout.h"
#include "multiplayer/opponent_replay.h"

using namespace ks;

namespace {
const float halfLengths[12] = {2.2f, 2.4f, 2.2f, 4.0f, 2.2f, 2.5f, 2.2f, 2.2f, 3.1f, 2.2f, 2.6f, 2.2f};
const MultiPlayerTrafficLayout layout = MultiPlayerTrafficLayout::make(77, halfLengths);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto run = fuzz::split(data, size);
    MultiplayerData stream(run.positions, run.events);
    OpponentReplay replay;
    float x = 0, z = 0;
    std::shared_ptr<IngameData> pending;
    // A frame time taken from the input too, 0 included (a frame after a lost connection).
    const float dt = size > 2 ? static_cast<float>(data[size - 1] % 8) / 60.0f : 1 / 60.0f;
    float clock = -1;
    for (int frame = 0; frame<4000; ++frame, clock += dt> 0 ? dt : 1 / 60.0f) {
        replay.advance(stream, clock);
        if (auto pose = replay.pose(clock)) {
            if (!std::isfinite(pose->x) || !std::isfinite(pose->z) || pose->t < 0 || pose->t > 1)
                std::abort();
            if (auto m = OpponentReplay::motion(x, z, *pose, dt, MultiPlayerTrafficLayout::speedFactor)) {
                if (!std::isfinite(m->speed)) std::abort();
            }
            x = pose->x;
            z = pose->z;
            for (size_t i = 0; i < layout.cars.size(); ++i) {
                auto p = layout.place(i, clock, z);
                if (p && (p->displayedLane < 0 || p->displayedLane > 3)) std::abort();
            }
        }
        if (!pending && stream.HasIngameDataLeft()) pending = stream.GetNextIngameData();
        if (pending && pending->Time <= clock) {
            if (auto* crash = dynamic_cast<IngameDataCrash*>(pending.get())) {
                if (auto hit = OpponentReplay::struckCar(*crash, layout.cars.size());
                    hit && *hit >= layout.cars.size())
                    std::abort();
            }
            pending.reset();
        }
        if (!stream.HasPositionDataLeft() && !stream.HasIngameDataLeft() && !pending) break;
    }
    return 0;
}
