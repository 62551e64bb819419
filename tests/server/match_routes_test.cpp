// Matchmaking on a real server: who meets whose run, the upload's checks and its once-only result,
// rematches against the opponent of the server's own record, retention, cancel and expiry.
#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "multiplayer/ingame_data.h"
#include "platform/json/base64.h"
#include "run_builder.h"
#include "server/multiplayer/match_service.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Written into the bootstrap run and expected back as the Seed of games served from it. It must
// differ from the 12345 that the forged upload claims.
constexpr int kBootstrapSeed = -777;

// Credentials as the server issued them in the sync reply; the match requests send both.
struct Player {
    long long id = 0;
    std::string pass;
};

// Helpers for the life of a game: player() registers, find() or game() opens a game, and save()
// uploads a run for it or rematch() asks for another. The game JSON returned by one step supplies
// the ids, seed and side that the next one sends.
class MatchTest : public ServerTest {
  protected:
    // Atomic because the server reads it through the clock callback on its own threads while a
    // test moves it forward. The unit is seconds.
    std::atomic<std::int64_t> clockNow{1'800'000'000};

    // `retention` is how many runs a room keeps. The bootstrap run is written here, so it is
    // already on disk when startServer gets the config.
    ServerConfig matchConfig(std::int64_t retention = 1000) {
        ServerConfig c = config();
        c.runRetention = retention;
        c.clock = [this] { return clockNow.load(); };
        c.bootstrapDir = (dir.path() / "bootstrap").string();
        std::filesystem::create_directories(c.bootstrapDir);
        writeDesertBootstrapRun(c.bootstrapDir, kBootstrapSeed);
        return c;
    }

    // Each call registers a new player. The name always comes from syncForm, so the players of a
    // test differ in id and pass but share their name.
    Player player(int version = 72) {
        auto reply = sync(withField(syncForm(), "version", std::to_string(version)));
        return {reply.at("userID").get<long long>(), reply.at("pass").get<std::string>()};
    }

    // Returns the raw result so that tests can check refusals; game() is the variant for searches
    // that must succeed.
    httplib::Result find(const Player& p, int room = 3) {
        return post("/cmd/findgame_ios", {{"user_id", std::to_string(p.id)},
                                          {"pass", p.pass},
                                          {"room_id", std::to_string(room)},
                                          {"car_data", kHonestCar}});
    }
    nlohmann::json game(const Player& p, int room = 3) {
        auto res = find(p, room);
        // Throws because googletest's ASSERT macros work only in functions returning void. The
        // exception ends the test with the server's answer in its message.
        if (!res || res->status != 200)
            throw std::runtime_error("find game failed: " + (res ? res->body : std::string("no answer")));
        return nlohmann::json::parse(res->body);
    }
    // Game and room are taken from the earlier game, but the opponent is whatever the caller
    // claims, so a test can send a false one.
    httplib::Result rematch(const Player& p, const nlohmann::json& g, long long claimedOpponent) {
        return post("/cmd/findgame_ios", {{"user_id", std::to_string(p.id)},
                                          {"pass", p.pass},
                                          {"game_id", std::to_string(g.at("GameID").get<long long>())},
                                          {"room_id", std::to_string(g.at("RoomID").get<int>())},
                                          {"car_data", kHonestCar},
                                          {"opponent_id", std::to_string(claimedOpponent)},
                                          {"opponent_car", kHonestCar},
                                          {"type", "rematch"}});
    }
    // Echoes the game's own id, room, seed and side, so the form is consistent until a test
    // overrides a field. did_win is always "0": a reply with Won true therefore comes from the
    // server's own comparison and not from the form.
    Fields saveForm(const Player& p, const nlohmann::json& g, const RunBuilder& run, bool finished = true) {
        Fields f = {{"user_id", std::to_string(p.id)},
                    {"pass", p.pass},
                    {"version", "72"},
                    {"game_id", std::to_string(g.at("GameID").get<long long>())},
                    {"room_id", std::to_string(g.at("RoomID").get<int>())},
                    {"seed", std::to_string(g.at("Seed").get<int>())},
                    {"is_P1", g.at("IsPlayer1").get<bool>() ? "1" : "0"},
                    {"did_win", "0"},
                    {"did_finish", finished ? "1" : "0"},
                    {"car_data", kHonestCar}};
        // A run without samples or events leaves the field out altogether instead of sending it
        // empty.
        if (!run.samples.empty()) f.emplace_back("car_positions", ks::base64Encode(run.positionBytes()));
        if (!run.events.empty()) f.emplace_back("ingame_data", ks::base64Encode(run.eventBytes()));
        return f;
    }
    httplib::Result save(const Player& p, const nlohmann::json& g, const RunBuilder& run) {
        return post("/cmd/savegame2", saveForm(p, g, run));
    }

    // Positions are served as a JSON array of byte values, while uploads carry them in base64.
    // Decoding to plain bytes lets both be compared with positionBytes().
    static std::vector<std::uint8_t> servedPositions(const nlohmann::json& g) {
        return g.at("MultiplayerData").at("OpponentPositions").get<std::vector<std::uint8_t>>();
    }
    bool logMentions(const std::string& text) { return waitForLogLine(text); }
    // Looks only at lines already logged. It suits checks that something was not logged, where
    // logMentions would have to wait for a line that should never come.
    bool logMentionsNow(const std::string& text) {
        std::lock_guard lock(logMutex);
        for (const auto& line : logLines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(MatchTest, PlayersMeetAnotherPlayersRunOfTheSameRoomAndVersionElseTheBootstrapRun) {
    startServer(matchConfig());
    Player a = player(), b = player(), other = player(73);

    nlohmann::json first = game(a);
    EXPECT_GT(first.at("GameID").get<long long>(), 0);
    EXPECT_EQ(first.at("RoomID"), 3);
    EXPECT_EQ(first.at("Opponent").at("UserID"), 0) << "alone in the room: the bot's run";
    EXPECT_EQ(first.at("Seed"), kBootstrapSeed) << "the seed is the served run's";
    EXPECT_EQ(first.at("IsPlayer1"), false) << "the bot's run drove as player 1";
    EXPECT_EQ(first.at("Opponent").at("CarData").at("CarModel"), "golf_r4");

    // first gave a the player 2 side, which drives at -1.75. Uploading the run for that side is
    // what makes b player 1 further down.
    RunBuilder aRun = RunBuilder::steady(170, kRoom3Metres, -1.75f);
    auto saved = save(a, first, aRun);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    EXPECT_EQ(nlohmann::json::parse(saved->body).at("Won"), true) << "faster than the bot's run";

    nlohmann::json second = game(b);
    EXPECT_EQ(second.at("Opponent").at("UserID"), a.id);
    EXPECT_EQ(second.at("Opponent").at("Name"), "Player48213");
    // a raced under the bootstrap run's seed, so a's run carries that seed on to whoever meets it.
    EXPECT_EQ(second.at("Seed"), kBootstrapSeed) << "the traffic of the run it serves";
    EXPECT_EQ(second.at("IsPlayer1"), true);
    EXPECT_EQ(servedPositions(second), aRun.positionBytes());

    // a's run is the only player's run in the room, so with it excluded the search falls back to
    // the bot.
    EXPECT_EQ(game(a).at("Opponent").at("UserID"), 0) << "never one's own run";
    EXPECT_EQ(game(other).at("Opponent").at("UserID"), 0) << "a run of another game version is not served";

    // Uses find() because game() would throw on the 503 expected here.
    auto empty = find(a, 1);  // a room without runs or a bootstrap run
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 503);
    EXPECT_EQ(empty->body, "null");
}

TEST_F(MatchTest, ForgedUploadsAreRefusedWithAReasonAndNeverServed) {
    startServer(matchConfig());
    Player a = player(), b = player();
    nlohmann::json g = game(a);

    struct Case {
        const char* what;
        Fields form;
        int status;
    };
    // The base of the forgeries: a run at 150 on player 2's side that is accepted unchanged at the
    // end of the test, so each refusal is due to the one thing altered.
    const RunBuilder honest = RunBuilder::steady(150, kRoom3Metres, -1.75f);
    // Contents that contradict the car or the issued game give 422. A game belonging to someone
    // else gives 404, exactly like an id that was never issued, so the answer does not reveal that
    // the game exists.
    const Case cases[] = {
        {"too fast", saveForm(a, g, RunBuilder::steady(300, kRoom3Metres)), 422},
        {"a teleport", saveForm(a, g, RunBuilder(honest).shiftFrom(50, 200)), 422},
        {"stats above the model's",
         withField(
             saveForm(a, g, honest), "car_data",
             R"({"CarModel":"golf_r4","ColorID":1,"DecalID":0,"TireID":2,"MaxSpeed":400,"Braking":1,"Handling":1,"Acceleration":1,"Nitro":1})"),
         422},
        {"another seed", withField(saveForm(a, g, honest), "seed", "12345"), 422},
        {"another room", withField(saveForm(a, g, honest), "room_id", "4"), 422},
        {"another player's game", saveForm(b, g, honest), 404},
        {"a game never issued", withField(saveForm(a, g, honest), "game_id", "999999"), 404},
    };
    for (const auto& c : cases) {
        auto res = post("/cmd/savegame2", c.form);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        EXPECT_EQ(res->body, "null") << c.what;
    }
    // The replies hold just "null", so the reason for a refusal is looked up in the server's log.
    EXPECT_TRUE(logMentions("run refused: faster than the car can go"));
    EXPECT_TRUE(logMentions("run refused: car stats above"));
    EXPECT_EQ(game(b).at("Opponent").at("UserID"), 0) << "no refused run is ever served";

    // The game is still open: the honest run is taken after the forgeries.
    auto res = save(a, g, honest);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(game(b).at("Opponent").at("UserID"), a.id);
}

TEST_F(MatchTest, AGamesResultIsRecordedOnceAndAnIdenticalReuploadIsAnsweredAsTheFirst) {
    startServer(matchConfig());
    Player a = player(), b = player();
    nlohmann::json g = game(a);
    const RunBuilder run = RunBuilder::steady(170, kRoom3Metres);

    // Retries of one upload racing each other: all answered alike.
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed, and the results are read after the joins. -1 stands for no answer at all.
    std::vector<int> statuses(6);
    std::vector<std::string> bodies(6);
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            auto res = save(a, g, run);
            statuses[i] = res ? res->status : -1;
            bodies[i] = res ? res->body : "";
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(statuses[i], 200) << bodies[i];
        EXPECT_EQ(bodies[i], bodies[0]);
    }

    // Different uploads for one game racing each other: exactly one decides it.
    nlohmann::json g2 = game(b);
    // The joined threads are still in the vector, and joining them a second time would throw.
    threads.clear();
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            // The speeds run from 100 to 150 in steps of 10, so all six uploads differ. Whichever
            // the server takes first gets 200 and the other five get 409; the test does not care
            // which one that is. bodies is left untouched because bodies[0] is compared again at
            // the end.
            auto res = save(b, g2, RunBuilder::steady(100.0f + 10.0f * static_cast<float>(i), kRoom3Metres));
            statuses[i] = res ? res->status : -1;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 5);

    // A later, different upload for the first game changes nothing.
    auto late = save(a, g, RunBuilder::steady(185, kRoom3Metres));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 409);
    // Identical data still gets the first answer even after a conflicting upload was turned away
    // in between.
    auto again = save(a, g, run);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body, bodies[0]);
}

TEST_F(MatchTest, ARematchIsAgainstTheRecordedOpponentWhateverTheFormClaims) {
    // With a retention of 1 the room holds a single player's run, so b must meet a below, and one
    // later upload is enough to push a's run out.
    startServer(matchConfig(1));
    Player a = player(), b = player(), c = player(), d = player();
    RunBuilder aRun = RunBuilder::steady(160, kRoom3Metres);
    ASSERT_EQ(save(a, game(a), aRun)->status, 200);
    nlohmann::json bGame = game(b);
    ASSERT_EQ(bGame.at("Opponent").at("UserID"), a.id);

    auto res = rematch(b, bGame, c.id);  // the form names another opponent
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    nlohmann::json again = nlohmann::json::parse(res->body);
    EXPECT_EQ(again.at("Opponent").at("UserID"), a.id);
    EXPECT_NE(again.at("GameID"), bGame.at("GameID")) << "a rematch is a new game";
    EXPECT_EQ(servedPositions(again), aRun.positionBytes());

    // c names the true opponent this time, so the refusal is about who owns the game and not about
    // the claim.
    auto notMine = rematch(c, bGame, a.id);
    ASSERT_TRUE(notMine);
    EXPECT_EQ(notMine->status, 404) << "a rematch of somebody else's game";

    // Retention 1: d's run replaces a's as the room's only kept run, so a has nothing left to race.
    nlohmann::json dGame = game(d);
    // d takes the side its game assigns: 1.75 for player 1 and -1.75 for player 2. Since a drove
    // as player 2, d is player 1 here.
    ASSERT_EQ(
        save(d, dGame, RunBuilder::steady(150, kRoom3Metres, dGame.at("IsPlayer1") ? 1.75f : -1.75f))->status,
        200);
    auto gone = rematch(b, bGame, a.id);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
    EXPECT_EQ(gone->body, "null");
}

TEST_F(MatchTest, ARematchOfAGameAgainstTheBotRacesTheBootstrapRunAgain) {
    startServer(matchConfig());
    Player a = player();
    nlohmann::json first = game(a);
    ASSERT_EQ(first.at("Opponent").at("UserID"), 0);
    // The bot goes by user id 0, in the served game as well as in the rematch form.
    auto res = rematch(a, first, 0);  // the game names the bot as it was told
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    nlohmann::json again = nlohmann::json::parse(res->body);
    EXPECT_EQ(again.at("Opponent").at("UserID"), 0);
    EXPECT_EQ(again.at("Seed"), kBootstrapSeed);
    EXPECT_EQ(servedPositions(again), servedPositions(first));
    EXPECT_NE(again.at("GameID"), first.at("GameID"));
}

TEST_F(MatchTest, ACancelledOrExpiredGameTakesNoUpload) {
    startServer(matchConfig());
    Player a = player(), b = player();
    const RunBuilder run = RunBuilder::steady(150, kRoom3Metres);

    nlohmann::json cancelled = game(a);
    const Fields cancelForm = {{"user_id", std::to_string(a.id)},
                               {"pass", a.pass},
                               {"game_id", std::to_string(cancelled.at("GameID").get<long long>())}};
    // b sends valid credentials of its own, so the 404 is about the game's owner and not a failed
    // login. The cancel by a that follows shows the game survived this attempt.
    auto notHis = post("/cmd/cancelgame",
                       withField(withField(cancelForm, "user_id", std::to_string(b.id)), "pass", b.pass));
    ASSERT_TRUE(notHis);
    EXPECT_EQ(notHis->status, 404) << "nobody cancels another player's game";
    auto cancel = post("/cmd/cancelgame", cancelForm);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->status, 200);
    EXPECT_EQ(save(a, cancelled, run)->status, 404);

    nlohmann::json forgotten = game(a);
    // 25 hours, or 90,000 seconds, which must be longer than the server keeps a game open.
    clockNow += 25 * 3600;
    game(b);  // any search sweeps the expired games
    EXPECT_EQ(save(a, forgotten, run)->status, 404);
    // Expiry ends only the old game: the same player can search again and upload the same run.
    nlohmann::json fresh = game(a);
    EXPECT_EQ(save(a, fresh, run)->status, 200);
}

TEST_F(MatchTest, TheFasterRunWinsAndAForfeitLoses) {
    startServer(matchConfig());
    Player a = player(), b = player(), c = player();
    // Puts a first player's run into the room, so that the searches in `won` find a human opponent
    // instead of the bot.
    ASSERT_EQ(save(a, game(a), RunBuilder::steady(150, kRoom3Metres))->status, 200);
    // Each call also leaves its run in the room for later searches, so the order of the checks
    // below matters.
    auto won = [&](const Player& p, const RunBuilder& run) {
        nlohmann::json g = game(p);
        EXPECT_NE(g.at("Opponent").at("UserID"), 0) << "players' runs exist: no bot";
        auto res = save(p, g, run);
        EXPECT_EQ(res->status, 200) << res->body;
        return nlohmann::json::parse(res->body).at("Won").get<bool>();
    };
    // No kept run is slower than 140, none faster than 200; an equal finish time does not win.
    EXPECT_FALSE(won(b, RunBuilder::steady(140, kRoom3Metres)));
    // b is never served its own run at 140, which leaves a's at 150, and 200 beats it.
    EXPECT_TRUE(won(b, RunBuilder::steady(200, kRoom3Metres)));
    // c may be given a's run or either of b's. 130 is slower than 140, 150 and 200, so the result
    // does not depend on which one is served.
    EXPECT_FALSE(won(c, RunBuilder::steady(130, kRoom3Metres)));
    // With no samples and no events, the form carries neither car_positions nor ingame_data, yet
    // did_finish is still "1". The upload is accepted with 200 but cannot win.
    EXPECT_FALSE(won(c, RunBuilder{})) << "a race left early";
}

TEST_F(MatchTest, TheShippedBootstrapRunsPassTheChecksAndCoverEveryRoom) {
    ServerConfig c = config();
    c.bootstrapDir = KESTRUNE_SERVER_BOOTSTRAP;
    startServer(c);
    Player a = player();
    std::ifstream in(KESTRUNE_SERVER_SETTINGS);
    const auto rooms = nlohmann::json::parse(in).at("gameTypes");
    // Without this, an empty room list would skip the loop and the test would pass having checked
    // nothing.
    ASSERT_FALSE(rooms.empty());
    for (const auto& room : rooms) {
        if (room.at("TargetDistance").get<double>() <= 0) continue;
        const int id = room.at("RoomID").get<int>();
        // a never uploads anything, so no player's run can take the place of the bot's in a later
        // room.
        nlohmann::json g = game(a, id);
        EXPECT_EQ(g.at("RoomID"), id);
        EXPECT_EQ(g.at("Opponent").at("UserID"), 0) << "room " << id;
        EXPECT_FALSE(servedPositions(g).empty()) << "room " << id;
        // A hit replayed next to the player's traffic stops that player's recording: a bootstrap run with
        // one would leave the first players of its room with runs nobody is ever served.
        const auto events = g.at("MultiplayerData").at("IngameData").get<std::vector<std::uint8_t>>();
        // Events are fixed-size records with their type in the first byte, so stepping by LENGTH
        // looks at one type byte per record.
        for (std::size_t i = 0; i < events.size(); i += ks::IngameData::LENGTH)
            EXPECT_NE(events[i], ks::IngameData::CRASH) << "room " << id << ": the bot hits traffic";
    }
    EXPECT_FALSE(logMentionsNow("bootstrap run")) << "a shipped bootstrap run was skipped: record them again";
}

}  // namespace
}  // namespace kestrune::server::testing

namespace kestrune::server::testing {
namespace {

// Borrows the helpers of MatchTest. Its tests are not run a second time, since TEST_F ties each
// test to the fixture it names.
class OnlineTest : public MatchTest {
  protected:
    // Gives the number of players online keyed by RoomID, as a map so that the answers of two
    // servers can be compared whole.
    std::map<int, long long> online(const Player& p) {
        auto res = post("/cmd/rooms_online", {{"user_id", std::to_string(p.id)}, {"pass", p.pass}});
        if (!res || res->status != 200)
            throw std::runtime_error("rooms online failed: " + (res ? res->body : std::string("no answer")));
        std::map<int, long long> counts;
        const nlohmann::json reply = nlohmann::json::parse(res->body);
        for (const auto& room : reply.at("Online"))
            counts[room.at("RoomID").get<int>()] = room.at("Online").get<long long>();
        return counts;
    }
};

TEST_F(OnlineTest, PlayersOnlineAreCountedFromTheDatabaseByEveryServerProcess) {
    startServer(matchConfig());
    Player a = player(), b = player(), c = player();
    // Moving the first server out leaves `server` empty, so the next startServer does not destroy
    // it. Both then run side by side on the same database and the same clockNow.
    std::unique_ptr<GameServer> other = std::move(server);
    startServer(matchConfig());  // a second process on the same database

    // Swapping selects which of the two servers the helpers talk to. a searches on the first one;
    // after the swap back, b and c use the second.
    std::swap(server, other);
    game(a);
    game(a);  // searching twice is still one player
    std::swap(server, other);
    nlohmann::json bGame = game(b);
    EXPECT_EQ(find(c, 1)->status, 503) << "room 1 has no run in this set-up";

    const auto counts = online(c);
    EXPECT_EQ(counts.size(), 8u) << "every room of the settings is listed, empty ones with 0";
    // c asked for the counts and is not among them: asking does not make a player count as online.
    EXPECT_EQ(counts.at(3), 2) << "a on one server and b on the other, each once";
    EXPECT_EQ(counts.at(1), 0) << "a search that found no game leaves no player behind";
    std::swap(server, other);
    EXPECT_EQ(online(c), counts) << "both processes see the same count";

    // The clock has stood still since the searches, so this is one second inside the window. The
    // further 2 seconds below end one second past it; the exact boundary is not tested.
    clockNow += MatchService::kOnlineWindowSeconds - 1;
    EXPECT_EQ(online(c).at(3), 2);
    clockNow += 2;
    EXPECT_EQ(online(c).at(3), 0) << "players who have not played for five minutes are no longer online";

    // The pass is a real one but belongs to b, so the server must check it against the given
    // user_id.
    auto wrongPass = post("/cmd/rooms_online", {{"user_id", std::to_string(a.id)}, {"pass", b.pass}});
    ASSERT_TRUE(wrongPass);
    EXPECT_EQ(wrongPass->status, 403);
}

}  // namespace
}  // namespace kestrune::server::testing
