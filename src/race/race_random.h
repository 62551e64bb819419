#pragma once
// The race's random streams, one per consumer of draws, so that one consumer's draws never shift another's:
// a strip of extra time laid or a lane change decided leaves every later traffic placement as it was.
//
// Every stream is seeded from the race's seed in one way: stream k (its number in Stream) starts from
//     initState(mix(raceSeed + k * 0x9E3779B9))      (uint32 arithmetic)
// where mix is the 32-bit finaliser of MurmurHash3 (h ^= h >> 16; h *= 0x85EBCA6B; h ^= h >> 13;
// h *= 0xC2B2AE35; h ^= h >> 16). A race is exactly reproducible for the same seed, frame times and inputs.
//
// A consumer added later takes a new number at the end (never reusing or renumbering one), so the streams
// that exist keep their draws. Draws of the presentation (shake, sound pitch, music choice, particles) use
// `presentation`; menus and start-up draw from the process-wide Random; the multiplayer traffic layout seeds
// its own stream with the game's seed.
#include <cstdint>

#include "platform/engine/random.h"

namespace ks {

class RaceRandom {
  public:
    enum class Stream : uint32_t {
        TRAFFIC = 0,      // every draw of a traffic placement: lane, car, distance, speed, lane-change chance
        ROAD_TILES = 1,   // the next road tile's kind and how often it repeats
        EXTRA_TIME = 2,   // extra-time strips: length, gap, lane
        LANE_CHANGE = 3,  // the lane a traffic car switches to
        PRESENTATION = 4  // everything a player sees or hears that the rules never read
    };

    static inline RandomStream traffic, roadTiles, extraTime, laneChanges, presentation;

    /// The seed stream `stream` starts from for the race seed `raceSeed`.
    static int32_t streamSeed(int32_t raceSeed, Stream stream) {
        uint32_t h = static_cast<uint32_t>(raceSeed) + static_cast<uint32_t>(stream) * 0x9E3779B9u;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        return static_cast<int32_t>(h);
    }

    /// Every stream from the start for this race seed (a race scene does it before anything draws).
    static void seedAll(int32_t raceSeed) {
        seed_ = raceSeed;
        traffic.initState(streamSeed(raceSeed, Stream::TRAFFIC));
        roadTiles.initState(streamSeed(raceSeed, Stream::ROAD_TILES));
        extraTime.initState(streamSeed(raceSeed, Stream::EXTRA_TIME));
        laneChanges.initState(streamSeed(raceSeed, Stream::LANE_CHANGE));
        presentation.initState(streamSeed(raceSeed, Stream::PRESENTATION));
    }

    /// The seed the streams were last seeded with.
    static int32_t seed() { return seed_; }

  private:
    static inline int32_t seed_ = 0;
};

}  // namespace ks
