#pragma once
// A recorded multiplayer run kept as a file: the fields of the run upload ("seed", "is_P1", "did_win",
// "did_finish", "car_data", "car_positions", "ingame_data", with the streams in Base64 exactly as they go on
// the wire) plus "level" and "target_km". The local way into a multiplayer race: one player's run written
// at the finish, another player's run raced against.
//
// A run file is another player's data: reading checks every field and refuses the file with a message
// rather than racing something half read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "multiplayer/multi_player_car_data.h"

namespace ks {

struct RecordedRunFile {
    int32_t seed = 0;
    bool isPlayer1 = true;
    bool didWin = false, didFinish = false;
    MultiPlayerCarData carData;
    std::vector<uint8_t> carPositions;  // the position stream
    std::vector<uint8_t> ingameData;    // the event stream
    std::string level;
    float targetKm = 0;

    static constexpr float longestTargetKm = 1000;    // farther than anybody races
    static constexpr float shortestTargetKm = 0.01f;  // ten metres: anything shorter is no race

    std::string toJson() const;
    /// The run, or the reason it cannot be raced in `error`. `hasCarModel` says whether the catalogue has a
    /// model; a run naming a car the game does not have is refused.
    static std::optional<RecordedRunFile> fromJson(const std::string& text,
                                                   const std::function<bool(const std::string&)>& hasCarModel,
                                                   std::string& error);
    /// Reads and checks a file; a missing or unreadable file is an error too.
    static std::optional<RecordedRunFile> load(const std::string& path,
                                               const std::function<bool(const std::string&)>& hasCarModel,
                                               std::string& error);
    /// Writes the file whole or not at all (a temporary file renamed over it).
    bool save(const std::string& path, std::string& error) const;
};

}  // namespace ks
