// Matchmaking, rematch and run upload forms: checked like the sync; a refusal is shaped so the game reads
// it as "no game".
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

class MultiplayerRouteTest : public ServerTest {
  protected:
    long long id = 0;
    std::string pass;

    void SetUp() override {
        startServer();
        std::tie(id, pass) = newPlayer();
    }

    Fields findForm() const {
        return {{"user_id", std::to_string(id)}, {"pass", pass}, {"room_id", "3"}, {"car_data", kCarJson}};
    }
    Fields rematchForm() const {
        return {{"user_id", std::to_string(id)},
                {"pass", pass},
                {"game_id", "41"},
                {"room_id", "3"},
                {"car_data", kCarJson},
                {"opponent_id", "77"},
                {"opponent_car", kCarJson},
                {"type", "rematch"}};
    }
    Fields saveForm() const {
        return {{"user_id", std::to_string(id)},
                {"pass", pass},
                {"version", "72"},
                {"game_id", "41"},
                {"room_id", "3"},
                {"seed", "-123456"},
                {"is_P1", "1"},
                {"did_win", "0"},
                {"did_finish", "1"},
                {"car_data", kCarJson},
                {"car_positions", "AAECAwQ="},
                {"ingame_data", "AQID"}};
    }
};

TEST_F(MultiplayerRouteTest, RequestsWithoutTheRightPassAreRefused) {
    auto [otherId, otherPass] = newPlayer();
    struct Case {
        const char* what;
        const char* path;
        Fields form;
    };
    const Case cases[] = {
        {"find game, wrong pass", "/cmd/findgame_ios", withField(findForm(), "pass", otherPass)},
        {"find game as another player", "/cmd/findgame_ios",
         withField(findForm(), "user_id", std::to_string(otherId))},
        {"rematch, wrong pass", "/cmd/findgame_ios", withField(rematchForm(), "pass", std::string(64, '0'))},
        {"upload, wrong pass", "/cmd/savegame2", withField(saveForm(), "pass", otherPass)},
        {"upload, empty pass", "/cmd/savegame2", withField(saveForm(), "pass", "")},
    };
    for (const auto& c : cases) {
        auto res = post(c.path, c.form);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, 403) << c.what << ": " << res->body;
        EXPECT_EQ(res->body, "null") << c.what;
    }
}

TEST_F(MultiplayerRouteTest, MalformedMultiplayerFormsAre400) {
    struct Case {
        const char* what;
        const char* path;
        Fields form;
    };
    const Case cases[] = {
        {"find game without pass", "/cmd/findgame_ios", withoutField(findForm(), "pass")},
        {"find game without user_id", "/cmd/findgame_ios", withoutField(findForm(), "user_id")},
        {"find game as user 0", "/cmd/findgame_ios", withField(findForm(), "user_id", "0")},
        {"find game in an unknown room", "/cmd/findgame_ios", withField(findForm(), "room_id", "99")},
        {"find game with a non-numeric room", "/cmd/findgame_ios", withField(findForm(), "room_id", "three")},
        {"car data that is not JSON", "/cmd/findgame_ios", withField(findForm(), "car_data", "{CarModel:")},
        {"car data that is a list", "/cmd/findgame_ios", withField(findForm(), "car_data", "[1,2]")},
        {"car data without a model", "/cmd/findgame_ios",
         withField(
             findForm(), "car_data",
             R"({"ColorID":1,"DecalID":0,"TireID":0,"MaxSpeed":1,"Braking":1,"Handling":1,"Acceleration":1,"Nitro":1})")},
        {"car data with a text stat", "/cmd/findgame_ios",
         withField(
             findForm(), "car_data",
             R"({"CarModel":"golf_r4","ColorID":1,"DecalID":0,"TireID":0,"MaxSpeed":"fast","Braking":1,"Handling":1,"Acceleration":1,"Nitro":1})")},
        {"car data with a negative stat", "/cmd/findgame_ios",
         withField(
             findForm(), "car_data",
             R"({"CarModel":"golf_r4","ColorID":1,"DecalID":0,"TireID":0,"MaxSpeed":-5,"Braking":1,"Handling":1,"Acceleration":1,"Nitro":1})")},
        {"car data with a part index below -1", "/cmd/findgame_ios",
         withField(
             findForm(), "car_data",
             R"({"CarModel":"golf_r4","ColorID":-2,"DecalID":0,"TireID":0,"MaxSpeed":1,"Braking":1,"Handling":1,"Acceleration":1,"Nitro":1})")},
        {"car data with a part index that wraps to -1 as a signed number", "/cmd/findgame_ios",
         withField(
             findForm(), "car_data",
             R"({"CarModel":"golf_r4","ColorID":18446744073709551615,"DecalID":0,"TireID":0,"MaxSpeed":1,"Braking":1,"Handling":1,"Acceleration":1,"Nitro":1})")},
        {"overlong car data", "/cmd/findgame_ios",
         withField(findForm(), "car_data", std::string(3000, ' ') + kCarJson)},
        {"unknown request type", "/cmd/findgame_ios", withField(findForm(), "type", "tournament")},
        {"rematch without game_id", "/cmd/findgame_ios", withoutField(rematchForm(), "game_id")},
        {"rematch without opponent_car", "/cmd/findgame_ios", withoutField(rematchForm(), "opponent_car")},
        {"rematch against oneself", "/cmd/findgame_ios",
         withField(rematchForm(), "opponent_id", std::to_string(id))},
        {"upload with seed past 32 bits", "/cmd/savegame2", withField(saveForm(), "seed", "2147483648")},
        {"upload with did_win 2", "/cmd/savegame2", withField(saveForm(), "did_win", "2")},
        {"upload with is_P1 true", "/cmd/savegame2", withField(saveForm(), "is_P1", "true")},
        {"upload without version", "/cmd/savegame2", withoutField(saveForm(), "version")},
        {"positions not Base64", "/cmd/savegame2", withField(saveForm(), "car_positions", "AAE*AwQ=")},
        {"positions with bad padding", "/cmd/savegame2", withField(saveForm(), "car_positions", "AAECAw=Q")},
        {"events of the wrong length", "/cmd/savegame2", withField(saveForm(), "ingame_data", "AQI")},
    };
    for (const auto& c : cases) {
        auto res = post(c.path, c.form);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, 400) << c.what << ": " << res->body;
    }
}

}  // namespace
}  // namespace kestrune::server::testing
