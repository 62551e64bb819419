// Run files: what is written at the finish reads back the same, and files that another player (or anybody)
// got wrong are refused with a reason instead of being raced half read.
#include "multiplayer/recorded_run_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "multiplayer/multiplayer_data.h"

namespace ks {
namespace {

// Stands in for the game's list of cars. The reader asks it about the model named in a file, so
// these tests need no real car data.
bool knownCar(const std::string& model) { return model == "golf_r4" || model == "viper_gts"; }

// One flag is false and the others true, so both written forms, "0" and "1", turn up in the text,
// and the negative seed shows that the sign survives. The streams hold two samples and one finish
// event.
RecordedRunFile sampleRun() {
    RecordedRunFile run;
    run.seed = -77;
    run.isPlayer1 = false;
    run.didWin = true;
    run.didFinish = true;
    run.carData = {"viper_gts", 2, 1, 3, 190, 140, 140, 48, 3};
    run.carPositions = serializePositions(std::vector<float>{0.1f, 1.75f, 2, 0, 0, 0.2f, 1.75f, 4, 0, 10});
    run.ingameData =
        serializeEvents(std::vector<std::shared_ptr<IngameData>>{std::make_shared<IngameDataFinished>(9)});
    run.level = "city";
    run.targetKm = 2;
    return run;
}

TEST(RecordedRunFile, WritesTheUploadFieldsAndReadsThemBack) {
    const RecordedRunFile run = sampleRun();
    const std::string text = run.toJson();
    // The side and win flags are written as strings, not as JSON booleans or numbers. The match is
    // on raw text, so it also depends on the single space after the colon.
    for (const char* field : {"\"seed\"", "\"is_P1\": \"0\"", "\"did_win\": \"1\"", "\"car_data\"",
                              "\"car_positions\"", "\"ingame_data\"", "\"level\"", "\"target_km\""})
        EXPECT_NE(text.find(field), std::string::npos) << field << " missing from\n" << text;
    std::string error;
    auto back = RecordedRunFile::fromJson(text, knownCar, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->seed, run.seed);
    EXPECT_EQ(back->isPlayer1, run.isPlayer1);
    EXPECT_EQ(back->carData, run.carData);
    EXPECT_EQ(back->carPositions, run.carPositions);
    EXPECT_EQ(back->ingameData, run.ingameData);
    EXPECT_EQ(back->level, run.level);
    EXPECT_EQ(back->targetKm, run.targetKm);

    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const auto path =
        (std::filesystem::temp_directory_path() / ("run-" + std::to_string(::getpid()) + ".json")).string();
    ASSERT_TRUE(run.save(path, error)) << error;
    // The file is removed before the result is checked, because a failing ASSERT leaves the test
    // at once and would leave the file behind.
    auto loaded = RecordedRunFile::load(path, knownCar, error);
    std::remove(path.c_str());
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->carPositions, run.carPositions);
}

TEST(RecordedRunFile, RefusesWhatCannotBeRaced) {
    // A valid car for the cases that are about something else, so that the car is not what gets
    // them refused.
    const std::string car = R"("car_data": {"CarModel": "golf_r4"})";
    struct Case {
        std::string text;
        const char* why;
    };
    // The numbers sit just past what fits: 4294967296 is 2 to the power 32, "AAAA" decodes to 3
    // bytes where a sample needs 20, sixteen characters decode to 12 where an event needs 11, and
    // 1e40 is beyond the largest float.
    const Case cases[] = {
        {"not json", "not JSON"},
        {"[1, 2]", "an array"},
        {"{" + car + "}", "no seed"},
        {R"({"seed": 4294967296, )" + car + "}", "a seed beyond 32 bits"},
        {R"({"seed": 1, "car_data": {"CarModel": "hovercraft"}})", "a car the game does not have"},
        {R"({"seed": 1})", "no car"},
        {R"({"seed": 1, "is_P1": "yes", )" + car + "}", "a side flag that is not 1 or 0"},
        {R"({"seed": 1, "car_positions": "AAAA", )" + car + "}", "a part sample (3 bytes)"},
        {R"({"seed": 1, "car_positions": "not base64!", )" + car + "}", "positions that are not Base64"},
        {R"({"seed": 1, "ingame_data": "AAAAAAAAAAAAAAAA", )" + car + "}", "a part event (12 bytes)"},
        {R"({"seed": 1, "target_km": -1, )" + car + "}", "a negative target"},
        {R"({"seed": 1, "target_km": 1e40, )" + car + "}", "a target no race reaches"},
        {R"({"seed": 1, "level": 7, )" + car + "}", "a level that is not a name"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(RecordedRunFile::fromJson(c.text, knownCar, error)) << "accepted " << c.why;
        EXPECT_FALSE(error.empty()) << "refused " << c.why << " without saying why";
    }
    std::string error;
    EXPECT_FALSE(RecordedRunFile::load("/nonexistent/run.json", knownCar, error));
    EXPECT_NE(error.find("/nonexistent/run.json"), std::string::npos);
}

TEST(RecordedRunFile, BadItemIndexesShowTheFirstItem) {
    std::string error;
    // The car data is given here as JSON text inside a string, hence the escaped quotes. Index -4
    // is below the range and 1e30 fits no integer; both become 0 without refusing the run, while
    // the usable 2 is kept.
    auto run = RecordedRunFile::fromJson(
        R"({"seed": 3, "car_data": "{\"CarModel\": \"golf_r4\", \"ColorID\": -4, \"DecalID\": 1e30, \"TireID\": 2}"})",
        knownCar, error);
    ASSERT_TRUE(run) << error;
    EXPECT_EQ(run->carData.ColorID, 0);
    EXPECT_EQ(run->carData.DecalID, 0);
    EXPECT_EQ(run->carData.TireID, 2);
    EXPECT_TRUE(run->carPositions.empty()) << "a run without samples is a run that shows no ghost";
}

}  // namespace
}  // namespace ks
