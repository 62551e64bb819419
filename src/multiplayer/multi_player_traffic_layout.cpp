#include "multiplayer/multi_player_traffic_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/random.h"

namespace ks {

namespace {
// Repetition numbers stay far inside int so that lane arithmetic and the crash marks never overflow; a player
// a billion repetitions down the road does not exist.
constexpr double maxRepetition = 1 << 30;

void mix(uint64_t& h, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFFu;
        h *= 1099511628211ull;  // FNV-1a, byte by byte
    }
}
}  // namespace

MultiPlayerTrafficLayout MultiPlayerTrafficLayout::make(int32_t seed, std::span<const float> halfLengths) {
    MultiPlayerTrafficLayout layout;
    // A stream of its own seeded with the game's seed alone, so nothing else in the race shifts its draws.
    RandomStream stream(seed);
    std::array<float, 4> laneLengths{0, 0, 0, 0};
    layout.cars.reserve(halfLengths.size());
    for (const float halfLength : halfLengths) {
        // The shortest lane; ties go to the lowest index.
        int lane = 0;
        float shortest = 1000000;
        for (int i = 0; i < 4; ++i) {
            if (laneLengths[i] < shortest) {
                shortest = laneLengths[i];
                lane = i;
            }
        }
        const float m = 2 * halfLength + slotMargin;
        const float slot = stream.range(m, m + slotSpread);
        MultiPlayerTrafficSlot car;
        car.lane = lane;
        car.sinOffset = stream.range(0.0f, phaseSpread);
        car.positionMin = laneLengths[lane] + halfLength;
        car.positionMax = laneLengths[lane] + slot - halfLength;
        laneLengths[lane] += slot;
        layout.cars.push_back(car);
    }
    float longest = 0;
    for (const float length : laneLengths) longest = std::max(longest, length);
    layout.totalLength = longest;
    return layout;
}

float MultiPlayerTrafficLayout::basePosition(std::size_t car, float t) const {
    const MultiPlayerTrafficSlot& c = cars[car];
    const float swing = (std::sin((t + c.sinOffset) * swingRate) + 1) / 2;
    return t * globalSpeed + (c.positionMin + (c.positionMax - c.positionMin) * swing);
}

std::optional<MultiPlayerTrafficPlacement> MultiPlayerTrafficLayout::place(std::size_t car, float t,
                                                                           float playerZ) const {
    if (car >= cars.size() || !(totalLength > 0)) return std::nullopt;
    const float base = basePosition(car, t);
    const double repetition = std::ceil(static_cast<double>((playerZ - behindPlayer - base) / totalLength));
    if (!std::isfinite(repetition)) return std::nullopt;
    const int f = static_cast<int>(std::clamp(repetition, -maxRepetition, maxRepetition));
    MultiPlayerTrafficPlacement p;
    p.offset = f;
    // The remainder of a negative repetition is brought back into 0-3: cars overtaken by a slow player move
    // one lane left per repetition.
    p.displayedLane = static_cast<int>(((static_cast<int64_t>(cars[car].lane) + f) % 4 + 4) % 4);
    p.x = lanePositions[p.displayedLane];
    p.z = base + totalLength * static_cast<float>(f);
    return p;
}

float MultiPlayerTrafficLayout::speedBetween(std::size_t car, float t0, float t1, float previous) const {
    if (car >= cars.size() || !(t1 > t0)) return previous;
    const float speed = (basePosition(car, t1) - basePosition(car, t0)) / (t1 - t0) / speedFactor;
    return std::isfinite(speed) ? speed : previous;
}

uint64_t MultiPlayerTrafficLayout::digest(float seconds) const {
    uint64_t h = 14695981039346656037ull;
    mix(h, cars.size());
    if (!(totalLength > 0)) return h;
    const int steps = static_cast<int>(std::clamp(seconds * 10.0f, 0.0f, 1.0e6f));
    for (int k = 0; k <= steps; ++k) {
        const float t = static_cast<float>(k) * 0.1f;
        for (std::size_t i = 0; i < cars.size(); ++i) {
            const float base = basePosition(i, t);
            const float within = base - totalLength * std::floor(base / totalLength);
            mix(h, static_cast<uint64_t>(cars[i].lane));
            mix(h, static_cast<uint64_t>(std::llround(static_cast<double>(within) * 100.0)));
        }
    }
    return h;
}

}  // namespace ks
