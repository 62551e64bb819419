// The reader of run files on hostile text: whatever it accepts must be a run the race can use.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "multiplayer/multiplayer_data.h"
#include "multiplayer/recorded_run_file.h"

using namespace ks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto run = RecordedRunFile::fromJson(
        text, [](const std::string& m) { return m == "golf_r4"; }, error);
    if (!run) {
        if (error.empty()) std::abort();  // refused without a reason
        return 0;
    }
    if (run->carData.CarModel != "golf_r4") std::abort();
    if (run->carData.ColorID < 0 || run->carData.DecalID < 0 || run->carData.TireID < 0) std::abort();
    if (MultiplayerData::checkStreams(run->carPositions, run->ingameData)) std::abort();
    if (run->targetKm < 0 || run->targetKm > RecordedRunFile::longestTargetKm ||
        !std::isfinite(run->targetKm))
        std::abort();
    // What was read writes back and reads again the same.
    std::string again;
    auto back = RecordedRunFile::fromJson(
        run->toJson(), [](const std::string& m) { return m == "golf_r4"; }, again);
    if (!back || back->carPositions != run->carPositions || back->ingameData != run->ingameData) {
        std::fprintf(stderr, "round trip: %s\n", again.c_str());
        std::abort();
    }
    return 0;
}
