/*
 * Plays back a recorded run from two byte streams, one of positions and one of events, each read
 * forward in fixed-length records by its own cursor. A getter moves its cursor past a record
 * before decoding it and gives nothing once no whole record is left; ResetIndexes starts both
 * streams over. The constructor takes streams of any length, so checking them is a separate step
 * through checkStreams.
 */
#include "multiplayer/multiplayer_data.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "multiplayer/wire_bytes.h"

namespace ks {

namespace {
// A cursor that somebody set out of range (the fields are public) reads as "nothing left".
bool wholeRecordAt(int32_t cursor, std::size_t length, std::size_t recordLength) {
    // Must come before the cast: with records of 24 bytes, a cursor of -1 would wrap round to 23
    // and pass the test below.
    if (cursor < 0) return false;
    return static_cast<std::size_t>(cursor) + recordLength <= length;
}
}  // namespace

MultiplayerData::MultiplayerData(std::vector<uint8_t> positions, std::optional<std::vector<uint8_t>> events)
    : OpponentPositions(std::move(positions)), IngameData(std::move(events)) {}

std::optional<std::string> MultiplayerData::checkStreams(std::span<const uint8_t> positions,
                                                         std::span<const uint8_t> events) {
    // The cursors are 32-bit offsets: a longer stream could not be read to its end.
    constexpr std::size_t longest = static_cast<std::size_t>(INT32_MAX) - CarPositionData::LENGTH;
    // Leaving one record's length below INT32_MAX means that a cursor's last step cannot overflow.
    if (positions.size() > longest || events.size() > longest) return "the recorded run is too long";
    if (positions.size() % CarPositionData::LENGTH != 0)
        return "the position stream is " + std::to_string(positions.size()) +
               " bytes, not whole samples of " + std::to_string(CarPositionData::LENGTH);
    if (events.size() % ks::IngameData::LENGTH != 0)
        return "the event stream is " + std::to_string(events.size()) + " bytes, not whole events of " +
               std::to_string(ks::IngameData::LENGTH);
    return std::nullopt;
}

void MultiplayerData::ResetIndexes() {
    OpponentPositionsIndex = 0;
    IngameDataIndex = 0;
    // Without this, the first sample of a second playback would be compared with the last time of
    // the first and end the stream at once.
    lastSampleTime_.reset();
}

bool MultiplayerData::HasPositionDataLeft() const {
    return wholeRecordAt(OpponentPositionsIndex, OpponentPositions.size(), CarPositionData::LENGTH);
}

std::optional<CarPositionData> MultiplayerData::GetNextOppponentPosition() {
    while (HasPositionDataLeft()) {
        const auto* at = OpponentPositions.data() + OpponentPositionsIndex;
        OpponentPositionsIndex += static_cast<int32_t>(CarPositionData::LENGTH);
        const CarPositionData sample = CarPositionData::Deserialize(
            std::span<const uint8_t, CarPositionData::LENGTH>(at, CarPositionData::LENGTH));
        // The cursor has already moved on, so a damaged sample is skipped and its time never
        // becomes the one to compare with.
        if (!sample.isFinite()) continue;
        // The first sample has nothing to be compared with. With times 1.0, 1.1, 1.1 the third
        // ends the stream for good, even if later samples would be in order.
        if (lastSampleTime_ && !(sample.Time > *lastSampleTime_)) {
            // Time running backwards or standing still is not a run anybody drove: the stream ends here.
            OpponentPositionsIndex = static_cast<int32_t>(OpponentPositions.size());
            return std::nullopt;
        }
        lastSampleTime_ = sample.Time;
        return sample;
    }
    return std::nullopt;
}

bool MultiplayerData::HasIngameDataLeft() const {
    return IngameData && wholeRecordAt(IngameDataIndex, IngameData->size(), ks::IngameData::LENGTH);
}

std::shared_ptr<ks::IngameData> MultiplayerData::GetNextIngameData() {
    if (!HasIngameDataLeft()) return nullptr;
    const std::span<const uint8_t> record(IngameData->data() + IngameDataIndex, ks::IngameData::LENGTH);
    IngameDataIndex += static_cast<int32_t>(ks::IngameData::LENGTH);
    return ks::IngameData::Deserialize(record);
}

std::vector<uint8_t> serializePositions(std::span<const float> samples) {
    // Four bytes for each float, so value i starts at byte 4 * i; grouping the values into whole
    // samples is up to the caller.
    std::vector<uint8_t> out(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) wire::putFloat(out.data() + 4 * i, samples[i]);
    return out;
}

std::vector<uint8_t> serializeEvents(std::span<const std::shared_ptr<ks::IngameData>> events) {
    std::vector<uint8_t> out;
    out.reserve(events.size() * ks::IngameData::LENGTH);
    for (const auto& e : events) {
        // Null entries are skipped, so the result can be shorter than the space reserved.
        if (!e) continue;
        const auto bytes = e->Serialize();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace ks
