#pragma once
// How a fuzz input becomes a recorded run: the first two bytes say where the position stream ends, the rest
// after it is the event stream.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ks::fuzz {

struct SplitRun {
    std::vector<uint8_t> positions, events;
};

inline SplitRun split(const uint8_t* data, std::size_t size) {
    SplitRun run;
    if (size < 2) return run;
    const std::size_t cut =
        std::min<std::size_t>(size - 2, (static_cast<std::size_t>(data[0]) << 8) | data[1]);
    run.positions.assign(data + 2, data + 2 + cut);
    run.events.assign(data + 2 + cut, data + size);
    return run;
}

}  // namespace ks::fuzz
