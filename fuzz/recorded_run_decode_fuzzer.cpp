// Every decoder of a recorded run on hostile bytes: samples, events, both streams with their cursors.
#include <cmath>
#include <cstdlib>

#include "fuzz_input.h"
#include "multiplayer/multiplayer_data.h"

using namespace ks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One event read straight from the first 11 bytes, whatever they are.
    if (size >= IngameData::LENGTH) {
        if (auto e = IngameData::Deserialize(std::span<const uint8_t>(data, IngameData::LENGTH))) {
            if (!std::isfinite(e->Time)) std::abort();
            if (auto* crash = dynamic_cast<IngameDataCrash*>(e.get());
                crash && static_cast<int>(crash->CollisionType) > static_cast<int>(CollisionType::NONE))
                std::abort();
        }
    }
    auto run = fuzz::split(data, size);
    (void)MultiplayerData::checkStreams(run.positions, run.events);
    MultiplayerData stream(run.positions, run.events);
    float last = -INFINITY;
    while (stream.HasPositionDataLeft()) {
        auto s = stream.GetNextOppponentPosition();
        if (!s) break;
        if (!s->isFinite() || !(s->Time > last)) std::abort();  // a sample the replay must never see
        last = s->Time;
    }
    int events = 0;
    while (stream.HasIngameDataLeft()) {
        if (auto e = stream.GetNextIngameData()) ++events;
        if (static_cast<size_t>(stream.IngameDataIndex) > run.events.size()) std::abort();
    }
    if (static_cast<size_t>(events) > run.events.size() / IngameData::LENGTH) std::abort();
    return 0;
}
