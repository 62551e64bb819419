/*
 * Reads JSON text into plain structs and writes it back, checking both the values and the error
 * texts. KS_JSON_RECORD ties a struct's fields to JSON members of the same name, and readRecord,
 * readRecordList and writeRecord work from that list. A failed read comes back as a Result whose
 * error names the trouble, so callers test ok() before they use the value. A last test covers
 * readKeyValueMap, which needs no struct and turns members into text.
 */
#include "platform/json/json_record.h"

#include <gtest/gtest.h>

#include <limits>

namespace ks {
namespace {

// The defaults are all different from what a zeroed struct would hold, so a field that was wrongly
// cleared shows up in the checks.
struct Room {
    int Bet = 100;
    std::string Level = "desert";
    float TargetDistance = 2.5f;
    bool Open = true;
};
// The names listed here are the JSON member names, spelled and capitalised as in the struct.
KS_JSON_RECORD(Room, Bet, Level, TargetDistance, Open)

struct Sync {
    std::string uid = "none";
    std::vector<Room> rooms;
    Room featured;
    std::vector<uint8_t> seed;
    std::vector<int> levelPrices = {1, 2};
};
// Room is registered above, which lets it be used here both inside a list and as a single nested
// record.
KS_JSON_RECORD(Sync, uid, rooms, featured, seed, levelPrices)

TEST(JsonRecordTest, MissingFieldsKeepDefaultsAndUnknownFieldsAreIgnored) {
    // Three cases in one text: Bet is present, Level is present but null, and TargetDistance and
    // Open are absent. The unknown member holds a nested object to show that a whole subtree is
    // skipped.
    auto r = readRecord<Room>(R"({"Bet": 500, "Unknown": {"deep": [1, 2]}, "Level": null})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->Bet, 500);
    EXPECT_EQ(r->Level, "desert") << "null keeps the default";
    EXPECT_EQ(r->TargetDistance, 2.5f);
    EXPECT_TRUE(r->Open);
}

TEST(JsonRecordTest, NestedRecordsListsAndByteArraysRoundTrip) {
    auto r = readRecord<Sync>(R"({
        "uid": "u1",
        "rooms": [{"Bet": 1}, {"Level": "city", "Open": false}],
        "featured": {"TargetDistance": 4},
        "seed": [0, 7, 255]
    })");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->rooms.size(), 2u);
    EXPECT_EQ(r->rooms[0].Bet, 1);
    EXPECT_EQ(r->rooms[0].Level, "desert");
    EXPECT_EQ(r->rooms[1].Level, "city");
    EXPECT_FALSE(r->rooms[1].Open);
    EXPECT_EQ(r->featured.TargetDistance, 4.0f);
    EXPECT_EQ(r->featured.Bet, 100) << "a nested record keeps its own defaults";
    EXPECT_EQ(r->seed, (std::vector<uint8_t>{0, 7, 255}));
    // levelPrices is absent from the text, so its default list {1, 2} survives and is not emptied.
    EXPECT_EQ(r->levelPrices, (std::vector<int>{1, 2}));

    std::string text = writeRecord(*r);
    // Bytes are written as a list of numbers. The reader takes that form and refuses Base64 text,
    // as the "byte as text" case below shows.
    EXPECT_NE(text.find(R"("seed":[0,7,255])"), std::string::npos) << text;
    auto again = readRecord<Sync>(text);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->uid, "u1");
    EXPECT_EQ(again->rooms[1].Level, "city");
    EXPECT_EQ(again->seed, r->seed);
}

TEST(JsonRecordTest, MalformedInputIsAnErrorValueNeverAnException) {
    struct Case {
        const char* what;
        std::string text;
        const char* errorMentions;
    };
    // Each case names a fragment the error must contain. For a wrong value that is the field, even
    // when it sits deeper, like Bet inside a room of the rooms list. The 100000 nested brackets
    // would exhaust the stack of a parser that recursed without a depth limit.
    const Case cases[] = {
        {"not JSON", "{\"Bet\": ", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"array instead of object", "[1, 2]", "must be a JSON object"},
        {"wrong field type", R"({"rooms": [{"Bet": "lots"}]})", "Bet"},
        {"byte out of range", R"({"seed": [1, 300]})", "seed"},
        {"negative byte", R"({"seed": [-1]})", "seed"},
        {"byte as text", R"({"seed": "AAE="})", "seed"},
        {"nested record as number", R"({"featured": 5})", "featured"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "deeper"},
        {"trailing garbage", R"({"uid": "a"} x)", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<Sync> r = readRecord<Sync>(c.text);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.errorMentions), std::string::npos) << r.error();
    }
}

// The 7s make it visible in the failure message whether a field kept its default or took a wrapped
// value.
struct Counters {
    int coins = 7;
    uint32_t seed = 7;
    int64_t stamp = 7;
    std::vector<int> prices;
};
KS_JSON_RECORD(Counters, coins, seed, stamp, prices)

TEST(JsonRecordTest, WholeNumbersTheFieldCannotHoldAreRefusedNotWrapped) {
    struct Case {
        const char* text;
        const char* field;
    };
    // The values sit just past each type's range or far beyond it. Cut down to 32 bits, 4294967296
    // would turn into 0 and pass for a real count; 18446744073709551615 would turn into -1 as a
    // signed 64-bit number. Real numbers are tested too, since converting one that is out of range
    // to an integer is undefined in C++.
    const Case refused[] = {
        {R"({"coins": 4294967296})", "coins"},
        {R"({"coins": 2147483648})", "coins"},
        {R"({"coins": -2147483649})", "coins"},
        {R"({"coins": 1e300})", "coins"},
        {R"({"coins": -1e300})", "coins"},
        {R"({"coins": 2147483648.0})", "coins"},
        {R"({"seed": -1})", "seed"},
        {R"({"seed": -1.5})", "seed"},
        {R"({"seed": 4294967296})", "seed"},
        {R"({"stamp": 9223372036854775808})", "stamp"},
        {R"({"stamp": 18446744073709551615})", "stamp"},
        {R"({"stamp": 9.3e18})", "stamp"},
        {R"({"prices": [1, 4294967296]})", "prices"},
        {R"({"prices": [1, 1e300]})", "prices"},
        {R"({"prices": [1, "two"]})", "prices"},
        {R"({"prices": 3})", "prices"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        Result<Counters> r = readRecord<Counters>(c.text);
        // The streamed part is evaluated when the expectation fails, that is when the read
        // succeeded, so the value is there to be printed.
        EXPECT_FALSE(r.ok()) << "read as coins " << r->coins << ", seed " << r->seed << ", stamp "
                             << r->stamp;
        if (!r.ok()) {
            EXPECT_NE(r.error().find(c.field), std::string::npos) << r.error();
        }
    }

    // The outermost values that still fit: both signed minimums, the unsigned maximum and the
    // largest int. 12.0 reads as 12 and 3.75 is cut to 3, so a fraction alone is no reason to
    // refuse.
    auto edges = readRecord<Counters>(
        R"({"coins": -2147483648, "seed": 4294967295, "stamp": -9223372036854775808, "prices": [2147483647, 12.0, 3.75]})");
    ASSERT_TRUE(edges.ok()) << edges.error();
    EXPECT_EQ(edges->coins, std::numeric_limits<int>::min());
    EXPECT_EQ(edges->seed, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(edges->stamp, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(edges->prices, (std::vector<int>{2147483647, 12, 3})) << "fractions drop as they always have";
}

TEST(JsonRecordTest, RecordListReadsEveryEntryOrFails) {
    // An empty object is a valid entry made of defaults alone, which is why the second Bet is 100.
    // One entry that is no object fails the whole list.
    auto ok = readRecordList<Room>(R"([{"Bet": 1}, {}])");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[1].Bet, 100);
    EXPECT_FALSE(readRecordList<Room>(R"({"Bet": 1})").ok());
    EXPECT_FALSE(readRecordList<Room>(R"([{"Bet": 1}, 3])").ok());
}

TEST(JsonRecordTest, InvalidUtf8InTextIsReplacedWhenWriting) {
    Room r;
    // The byte 0xff cannot occur in UTF-8. It comes back as U+FFFD, the replacement character,
    // whose UTF-8 form is EF BF BD.
    r.Level = "ab\xff";
    std::string text = writeRecord(r);
    auto back = readRecord<Room>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->Level, "ab\xEF\xBF\xBD");
}

TEST(KeyValueMapTest, ReadsMembersAsText) {
    // Strings lose their quotes, numbers and booleans become their JSON spelling, and lists and
    // objects become compact JSON without the spaces of the input. A null member is left out of
    // the map altogether.
    auto m = readKeyValueMap(R"({"freeCoin": "500", "freeTicket": 3, "ratio": 0.25, "on": true,
                                "nothing": null, "list": [1, "a"], "obj": {"k": 1}})");
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->at("freeCoin"), "500");
    EXPECT_EQ(m->at("freeTicket"), "3");
    EXPECT_EQ(m->at("ratio"), "0.25");
    EXPECT_EQ(m->at("on"), "true");
    EXPECT_EQ(m->count("nothing"), 0u);
    EXPECT_EQ(m->at("list"), R"([1,"a"])");
    EXPECT_EQ(m->at("obj"), R"({"k":1})");
    for (const char* bad : {"[]", "\"text\"", "{", "12"}) {
        EXPECT_FALSE(readKeyValueMap(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace ks
