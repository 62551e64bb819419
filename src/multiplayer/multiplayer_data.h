#pragma once
// The opponent's recorded run as it arrives, with a read cursor on each stream, and the turning of the local
// run into the same bytes for upload.
//
// The streams are another player's data. Reading them stops at the last whole record, skips samples holding
// a value that is not a finite number, and ends the position stream at the first sample whose time does not
// rise, so a hostile run can neither read past its end nor move the ghost backwards in time.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"

namespace ks {

class MultiplayerData {
  public:
    std::vector<uint8_t> OpponentPositions;
    std::optional<std::vector<uint8_t>> IngameData;  // absent when the run carries no events
    int32_t OpponentPositionsIndex = 0;              // byte offset of the next unread sample
    int32_t IngameDataIndex = 0;                     // byte offset of the next unread event

    MultiplayerData() = default;
    MultiplayerData(std::vector<uint8_t> positions, std::optional<std::vector<uint8_t>> events);

    /// Why these streams cannot be a recorded run (a length that is not whole records), or none when they
    /// can.
    static std::optional<std::string> checkStreams(std::span<const uint8_t> positions,
                                                   std::span<const uint8_t> events);

    void ResetIndexes();
    /// A whole sample is left to read.
    bool HasPositionDataLeft() const;
    /// The next usable sample, or none once the stream has ended.
    std::optional<CarPositionData> GetNextOppponentPosition();
    /// A whole event is left to read.
    bool HasIngameDataLeft() const;
    /// Reads one record: its event, or none for a record of no known kind (the caller reads on next frame).
    std::shared_ptr<ks::IngameData> GetNextIngameData();

  private:
    std::optional<float> lastSampleTime_;
};

/// The local run's samples (five floats each) as the position stream.
std::vector<uint8_t> serializePositions(std::span<const float> samples);
/// The local run's events as the event stream.
std::vector<uint8_t> serializeEvents(std::span<const std::shared_ptr<ks::IngameData>> events);

}  // namespace ks
