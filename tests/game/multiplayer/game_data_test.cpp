// A found game is another player's data from the network: only a whole, usable game is taken; anything
// else is "game not found".
#include "multiplayer/game_data.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/car_data.h"

namespace ks {
namespace {

// The list sizes set the valid item ids: colours 0 to 4, decals 0 to 3, tires 0 to 2. The replies
// below are chosen against these limits.
CarData golf() {
    CarData c;
    c.model = "golf_r4";
    c.availableColors.resize(5);
    c.availableDecals.resize(4);
    c.availableTires.resize(3);
    return c;
}

const CarData kGolf = golf();
// Null means that the game has no such car. The pointer returned for the golf refers to a
// namespace constant, so it outlives each call of the reader.
const CarData* lookup(const std::string& model) { return model == "golf_r4" ? &kGolf : nullptr; }

// The reply that the tests below start from. The refusal cases each spoil one thing in it, so a
// refusal can be put down to that edit alone.
nlohmann::json goodReply() {
    // A sample is five floats of 4 bytes, 20 bytes in all, so 40 bytes make two whole samples.
    std::vector<int> positions(40, 0);  // two samples
    std::vector<int> events(11, 0);
    events[0] = 3;  // a finish
    return {{"GameID", 17},
            {"RoomID", 3},
            {"IsPlayer1", false},
            {"Opponent",
             {{"UserID", 9},
              {"Name", "Rival"},
              {"Country", "Turkey"},
              {"Wins", 4},
              {"PictureURL", "https://pictures.example/9.png"},
              {"CarData",
               {{"CarModel", "golf_r4"},
                {"ColorID", 4},
                {"DecalID", 1},
                {"TireID", 2},
                {"MaxSpeed", 180.5},
                {"Braking", 120},
                {"Handling", 130},
                {"Acceleration", 40},
                {"Nitro", 3}}}}},
            {"MultiplayerData", {{"OpponentPositions", positions}, {"IngameData", events}}},
            {"Seed", -55}};
}

TEST(GameDataTest, AWholeGameIsReadWithItsOpponentRunAndSeed) {
    std::string why;
    auto game = readGameData(goodReply().dump(), 3, lookup, why);
    ASSERT_TRUE(game) << why;
    EXPECT_EQ(game->GameID, 17);
    EXPECT_EQ(game->RoomID, 3);
    EXPECT_FALSE(game->IsPlayer1);
    EXPECT_EQ(game->Seed, -55);
    EXPECT_EQ(game->Opponent.UserID, 9);
    EXPECT_EQ(game->Opponent.Name, "Rival");
    EXPECT_EQ(game->Opponent.PictureURL, "https://pictures.example/9.png");
    // Colour 4 and tire 2 are the last valid ids of their lists, so this also checks that the
    // upper limits are not set one too low.
    EXPECT_EQ(game->Opponent.CarData, (MultiPlayerCarData{"golf_r4", 4, 1, 2, 180.5f, 120, 130, 40, 3}));
    EXPECT_EQ(game->MultiplayerData.OpponentPositions.size(), 40u);
    ASSERT_TRUE(game->MultiplayerData.IngameData);
    EXPECT_EQ(game->MultiplayerData.IngameData->size(), 11u);
    EXPECT_EQ(game->MultiplayerData.OpponentPositionsIndex, 0);
}

TEST(GameDataTest, RepliesThatAreNoUsableGameAreGameNotFound) {
    struct Case {
        const char* what;
        std::function<std::string()> reply;
    };
    // Wraps an edit into a function that builds a fresh good reply, changes it and returns its
    // text. The edit is captured by value because the returned function outlives this call's
    // parameter.
    auto edited = [](std::function<void(nlohmann::json&)> edit) {
        return [edit] {
            nlohmann::json j = goodReply();
            edit(j);
            return j.dump();
        };
    };
    // Several cases aim at a silent conversion. 4294967296 is 2 to the power 32 and would become 0
    // in 32 bits, 256 would become 0 in a byte, and 30 bytes are one and a half samples.
    const Case cases[] = {
        {"null", [] { return std::string("null"); }},
        {"an empty object", [] { return std::string("{}"); }},
        {"not JSON", [] { return std::string("<html>busy</html>"); }},
        {"game id 0", edited([](auto& j) { j["GameID"] = 0; })},
        {"a negative game id", edited([](auto& j) { j["GameID"] = -4; })},
        {"a game id past 32 bits", edited([](auto& j) { j["GameID"] = 4294967296LL; })},
        {"another room", edited([](auto& j) { j["RoomID"] = 4; })},
        {"no opponent", edited([](auto& j) { j.erase("Opponent"); })},
        {"no opponent car", edited([](auto& j) { j["Opponent"].erase("CarData"); })},
        {"a car the game does not have",
         edited([](auto& j) { j["Opponent"]["CarData"]["CarModel"] = "rocket"; })},
        {"no run", edited([](auto& j) { j.erase("MultiplayerData"); })},
        {"an empty run",
         edited([](auto& j) { j["MultiplayerData"]["OpponentPositions"] = nlohmann::json::array(); })},
        {"a partial sample",
         edited([](auto& j) { j["MultiplayerData"]["OpponentPositions"] = std::vector<int>(30, 0); })},
        {"a byte above 255", edited([](auto& j) { j["MultiplayerData"]["OpponentPositions"][3] = 256; })},
        {"run bytes as text", edited([](auto& j) { j["MultiplayerData"]["OpponentPositions"] = "AAAA"; })},
    };
    for (const auto& c : cases) {
        // The reason starts empty for each case, so text left by an earlier refusal cannot satisfy
        // the check that this one gave a reason.
        std::string why;
        EXPECT_FALSE(readGameData(c.reply(), 3, lookup, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(GameDataTest, AnOpponentsBadItemsReadAsStandardAndAForeignPictureAddressIsDropped) {
    nlohmann::json j = goodReply();
    // Bad items must not cost the player the game. With five colours 5 is just out of range, -1 is
    // below it, and 99999999999 does not fit in 32 bits; all three ids are expected to read as 0,
    // as is a speed given as text.
    j["Opponent"]["CarData"]["ColorID"] = 5;  // one past the list
    j["Opponent"]["CarData"]["DecalID"] = -1;
    j["Opponent"]["CarData"]["TireID"] = 99999999999LL;
    j["Opponent"]["CarData"]["MaxSpeed"] = "fast";
    j["Opponent"]["PictureURL"] = "file:///etc/passwd";
    // 70 letters and one two-byte character make 72 bytes. The name is expected to be cut to 64,
    // counted in bytes because size() counts them.
    j["Opponent"]["Name"] = std::string(70, 'a') + "\xc3\xa9";
    std::string why;
    auto game = readGameData(j.dump(), 3, lookup, why);
    ASSERT_TRUE(game) << why;
    EXPECT_EQ(game->Opponent.CarData.ColorID, 0);
    EXPECT_EQ(game->Opponent.CarData.DecalID, 0);
    EXPECT_EQ(game->Opponent.CarData.TireID, 0);
    EXPECT_EQ(game->Opponent.CarData.MaxSpeed, 0);
    EXPECT_EQ(game->Opponent.PictureURL, "");
    EXPECT_EQ(game->Opponent.Name.size(), 64u);
}

}  // namespace
}  // namespace ks
