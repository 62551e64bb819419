// The recorded run's wire layouts: exact bytes and Base64 text of every kind of record, and how the readers
// treat streams that another player's device (or somebody else) got wrong.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"
#include "multiplayer/multiplayer_data.h"
#include "platform/json/base64.h"

namespace ks {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const auto& array) { return Bytes(array.begin(), array.end()); }

// Rotation and score default to 0 so that tests about time and place stay short. The bytes come
// from the real writer, so these samples follow its layout; the exact bytes are pinned by the
// literals in the first test below.
Bytes sampleBytes(float time, float x, float z, float rotation = 0, float score = 0) {
    return bytesOf(CarPositionData{time, x, z, rotation, score}.Serialize());
}

// Records are laid end to end with no separator or length between them, which is how both streams
// are read: a reader finds the next record only by stepping a fixed size.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RecordedRunBytes, SampleIsFiveLittleEndianFloats) {
    const CarPositionData sample{1.5f, -1.75f, 100.0f, 0.0f, 250.0f};
    // Each float is stored low byte first. 1.5 is 0x3fc00000 and so becomes 00 00 c0 3f; 250 is
    // 0x437a0000 and becomes 00 00 7a 43. The order of fields is time, x, z, rotation, score.
    const Bytes expected{0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0xe0, 0xbf, 0x00, 0x00,
                         0xc8, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7a, 0x43};
    EXPECT_EQ(bytesOf(sample.Serialize()), expected);
    // 20 bytes are six groups of three and two bytes over, so the text has 28 characters and ends
    // in one padding sign.
    EXPECT_EQ(base64Encode(expected), "AADAPwAA4L8AAMhCAAAAAAAAekM=");
    // The span carries its length of 20 in its type, so this reader has no short input to handle;
    // the caller must have 20 bytes behind the pointer.
    const auto back = CarPositionData::Deserialize(std::span<const uint8_t, 20>(expected.data(), 20));
    EXPECT_EQ(back, sample);
    EXPECT_EQ(back.Clone(), sample);
}

TEST(RecordedRunBytes, EveryEventKindHasItsElevenBytes) {
    struct Case {
        std::shared_ptr<IngameData> event;
        Bytes bytes;
        const char* base64;
    };
    // Byte 0 is the kind and bytes 1 to 4 the time, 2.0 being 00 00 00 40. A crash then has the
    // car index in bytes 5 to 8, the side in byte 9 and the crashed flag in byte 10; index -1 is
    // four ff bytes. Kinds with less to say fill the rest with zeros, so each record keeps the
    // same length.
    const Case cases[] = {
        {std::make_shared<IngameDataCrash>(2.0f, 7, CollisionType::RIGHT, true),
         {0x01, 0x00, 0x00, 0x00, 0x40, 0x07, 0x00, 0x00, 0x00, 0x01, 0x01},
         "AQAAAEAHAAAAAQE="},
        {std::make_shared<IngameDataCrash>(0.25f, -1, CollisionType::BACK, false),
         {0x01, 0x00, 0x00, 0x80, 0x3e, 0xff, 0xff, 0xff, 0xff, 0x03, 0x00},
         "AQAAgD7/////AwA="},
        {std::make_shared<IngameDataMultiplierChanged>(3.5f, 4),
         {0x02, 0x00, 0x00, 0x60, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
         "AgAAYEAEAAAAAAA="},
        {std::make_shared<IngameDataFinished>(61.0f),
         {0x03, 0x00, 0x00, 0x74, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         "AwAAdEIAAAAAAAA="},
        {std::make_shared<IngameDataNitroChanged>(10.0f, true),
         {0x04, 0x00, 0x00, 0x20, 0x41, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
         "BAAAIEEBAAAAAAA="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64);
        EXPECT_EQ(bytesOf(c.event->Serialize()), c.bytes);
        EXPECT_EQ(base64Encode(c.bytes), c.base64);
        const auto back = IngameData::Deserialize(c.bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->DataType, c.event->DataType);
        EXPECT_EQ(back->Time, c.event->Time);
        // The base type is all that is known of the event here, so writing it again is what checks
        // the fields of the derived kinds, along with the zero filling.
        EXPECT_EQ(bytesOf(back->Serialize()), c.bytes) << "reading and writing again changes the event";
    }
}

TEST(RecordedRunBytes, EventFieldsReadAsTheOtherDeviceMeantThem) {
    // Byte 10 is "crashed" only when it is 1; byte 5 of a nitro event is "on" for any non-zero value; a
    // collision side beyond the known ones is no side.
    auto crash = [](uint8_t side, uint8_t crashed) {
        // Kind 1, time 1.0 and car index 2 stay fixed, so only the last two bytes differ between
        // cases.
        return Bytes{0x01, 0x00, 0x00, 0x80, 0x3f, 0x02, 0x00, 0x00, 0x00, side, crashed};
    };
    struct CrashCase {
        Bytes bytes;
        CollisionType side;
        bool crashed;
    };
    const CrashCase crashes[] = {
        {crash(0, 1), CollisionType::LEFT, true},      {crash(4, 0), CollisionType::NONE, false},
        {crash(2, 2), CollisionType::FRONT, false},    {crash(5, 1), CollisionType::NONE, true},
        {crash(255, 255), CollisionType::NONE, false},
    };
    for (const auto& c : crashes) {
        // The cast gives null both for a refused record and for an event of another kind, so the
        // one assertion below covers both.
        auto e = std::dynamic_pointer_cast<IngameDataCrash>(IngameData::Deserialize(c.bytes));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->AIIndex, 2);
        EXPECT_EQ(e->CollisionType, c.side) << "side byte " << int(c.bytes[9]);
        EXPECT_EQ(e->CarCrashed, c.crashed) << "crashed byte " << int(c.bytes[10]);
    }
    for (const uint8_t on : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{255}}) {
        const Bytes nitro{0x04, 0x00, 0x00, 0x80, 0x3f, on, 0x00, 0x00, 0x00, 0x00, 0x00};
        auto e = std::dynamic_pointer_cast<IngameDataNitroChanged>(IngameData::Deserialize(nitro));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->isOn, on != 0) << "nitro byte " << int(on);
    }
}

TEST(RecordedRunBytes, RecordsThatAreNotEventsYieldNone) {
    // A finish event at time 1.0. It is shown to be accepted first, so that each refusal below is
    // down to the one thing changed in it.
    const Bytes good{0x03, 0x00, 0x00, 0x80, 0x3f, 0, 0, 0, 0, 0, 0};
    EXPECT_NE(IngameData::Deserialize(good), nullptr);
    // Kinds 1 to 4 exist, so 0 and 5 are the nearest values on either side of them.
    for (const uint8_t kind : {uint8_t{0}, uint8_t{5}, uint8_t{200}, uint8_t{255}}) {
        Bytes b = good;
        b[0] = kind;
        EXPECT_EQ(IngameData::Deserialize(b), nullptr) << "kind " << int(kind);
    }
    for (const float time : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()}) {
        const Bytes b = bytesOf(IngameDataFinished(time).Serialize());
        EXPECT_EQ(IngameData::Deserialize(b), nullptr) << "an event at time " << time << " was accepted";
    }
    // The length must be exactly 11: one byte less and one byte more are both refused, even though
    // the longer one begins with a whole event.
    EXPECT_EQ(IngameData::Deserialize(Bytes(good.begin(), good.end() - 1)), nullptr);
    EXPECT_EQ(IngameData::Deserialize(join({good, {0}})), nullptr);
}

TEST(RecordedRunBytes, StreamsOfPartRecordsAreRefused) {
    struct Case {
        size_t positions, events;
        bool accepted;
    };
    // The streams are judged separately: positions must be a multiple of 20 and events a multiple
    // of 11, but the number of records need not match, as with 2 samples and 3 events in the last
    // case. Empty streams pass.
    const Case cases[] = {{0, 0, true},   {20, 11, true}, {400, 0, true}, {19, 0, false},
                          {21, 0, false}, {0, 10, false}, {0, 12, false}, {40, 33, true}};
    for (const auto& c : cases) {
        // The result is a reason for refusing, so an empty one means accepted. The buffers are all
        // zeros, and kind 0 is no event, yet 11 such bytes pass: only lengths are checked here,
        // and contents are left to the readers.
        const auto why = MultiplayerData::checkStreams(Bytes(c.positions), Bytes(c.events));
        EXPECT_EQ(!why.has_value(), c.accepted)
            << c.positions << " position bytes, " << c.events << " event bytes";
    }
}

TEST(RecordedRunBytes, ReadingStopsAtTheLastWholeRecord) {
    // A truncated stream that reached the reader anyway: the part record is never read.
    MultiplayerData data(join({sampleBytes(0.1f, 1, 2), sampleBytes(0.2f, 1, 3), Bytes(19, 0x41)}),
                         join({bytesOf(IngameDataFinished(1).Serialize()), Bytes(10, 0x01)}));
    ASSERT_TRUE(data.GetNextOppponentPosition());
    ASSERT_TRUE(data.GetNextOppponentPosition());
    EXPECT_FALSE(data.HasPositionDataLeft());
    EXPECT_FALSE(data.GetNextOppponentPosition());
    // The cursor counts bytes, not samples: two reads of 20 make 40, and the failed read after
    // them has not moved it.
    EXPECT_EQ(data.OpponentPositionsIndex, 40);

    EXPECT_NE(data.GetNextIngameData(), nullptr);
    EXPECT_FALSE(data.HasIngameDataLeft());
    EXPECT_EQ(data.GetNextIngameData(), nullptr);
    EXPECT_EQ(data.IngameDataIndex, 11);

    // Cursors set out of range from outside read as nothing left.
    data.OpponentPositionsIndex = -20;
    // Both cursors now stand a whole record before the start. A check that looked only at the
    // bytes remaining would find plenty and read in front of the buffer.
    data.IngameDataIndex = -11;
    EXPECT_FALSE(data.HasPositionDataLeft());
    EXPECT_FALSE(data.HasIngameDataLeft());
    data.ResetIndexes();
    EXPECT_TRUE(data.HasPositionDataLeft());
    EXPECT_TRUE(data.HasIngameDataLeft());
}

TEST(RecordedRunBytes, UnusableSamplesAreDroppedAndTimeMustRise) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each of the five samples between 0.1 and the first 0.6 has one field that is not finite, a
    // different field each time, so all five fields have to be checked.
    MultiplayerData data(
        join({sampleBytes(0.1f, 0, 1), sampleBytes(nan, 0, 2), sampleBytes(0.2f, nan, 2),
              sampleBytes(0.3f, 0, inf), sampleBytes(0.4f, 0, 4, nan), sampleBytes(0.5f, 0, 5, 0, inf),
              sampleBytes(0.6f, 0, 6), sampleBytes(0.6f, 0, 7), sampleBytes(0.9f, 0, 9)}),
        std::nullopt);
    std::vector<float> times;
    while (auto s = data.GetNextOppponentPosition()) times.push_back(s->Time);
    // 0.6 twice: the stream ends at the sample whose time does not rise, so 0.9 is never reached.
    EXPECT_EQ(times, (std::vector<float>{0.1f, 0.6f}));
    // Nothing is left even though the bytes of the 0.9 sample are still in the stream: a time that
    // does not rise ends the run for good.
    EXPECT_FALSE(data.HasPositionDataLeft());
    EXPECT_FALSE(data.HasIngameDataLeft()) << "a run without events has no events left";
}

TEST(RecordedRunBytes, UnknownEventsAreSkippedOneRecordAtATime) {
    Bytes unknown = bytesOf(IngameDataFinished(1).Serialize());
    unknown[0] = 9;
    MultiplayerData data({}, join({unknown, bytesOf(IngameDataNitroChanged(2, false).Serialize())}));
    // Null here means one record was skipped, not that the stream has ended. A loop over events
    // must therefore ask HasIngameDataLeft and not stop at the first null, unlike the loop over
    // samples above.
    EXPECT_EQ(data.GetNextIngameData(), nullptr);
    EXPECT_TRUE(data.HasIngameDataLeft());
    auto next = data.GetNextIngameData();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->DataType, IngameData::NITRO);
}

TEST(RecordedRunBytes, LocalRunSerialisesToTheStreamsItIsReadFrom) {
    // A flat list with five floats to a sample, in the order of the record: time, x, z, rotation,
    // score. Ten floats make two samples, hence 40 bytes below; three events of 11 make 33.
    const std::vector<float> samples{0.1f, 1.75f, 5, 0, 10, 0.2f, 1.5f, 7, 350, 20};
    const std::vector<std::shared_ptr<IngameData>> events{
        std::make_shared<IngameDataMultiplierChanged>(0.15f, 2),
        std::make_shared<IngameDataNitroChanged>(0.16f, true),
        std::make_shared<IngameDataNitroChanged>(0.17f, false),
    };
    const Bytes positions = serializePositions(samples);
    const Bytes eventBytes = serializeEvents(events);
    ASSERT_EQ(positions.size(), 40u);
    ASSERT_EQ(eventBytes.size(), 33u);
    EXPECT_EQ(Bytes(positions.begin(), positions.begin() + 20), sampleBytes(0.1f, 1.75f, 5, 0, 10));

    MultiplayerData data(positions, eventBytes);
    // The comma operator runs the left call first and drops its result, so this keeps the second
    // sample.
    const auto second = (data.GetNextOppponentPosition(), data.GetNextOppponentPosition());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (CarPositionData{0.2f, 1.5f, 7, 350, 20}));
    std::vector<uint8_t> kinds;
    while (data.HasIngameDataLeft()) kinds.push_back(data.GetNextIngameData()->DataType);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{IngameData::MULTIPLIER, IngameData::NITRO, IngameData::NITRO}));
}

}  // namespace
}  // namespace ks
