// What every storage backend promises the routes, run against each of them: players, the key's check
// value, games, runs and the result recorded once, also under concurrent uploads of one game.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "postgres_test_db.h"
#include "server/storage/postgres_storage.h"
#include "server/storage/sqlite_storage.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Builds small fixed records and runs the same tests once on SQLite and once on PostgreSQL, so
// both backends must meet the same expectations. The game tests create players first, put the
// returned ids into games, and then save results through saveGameResult, which is also the way
// runs get stored. Checks read back through the Storage interface and not through SQL. Many
// expected numbers rest on the defaults shared by gameOf and runOf (room 3, version 72, seed
// -777), so a changed default shifts several tests at once.
PassHash hashOf(unsigned char fill) {
    PassHash h;
    h.fill(fill);
    return h;
}

// The values are picked to show loss in storage: a negative seed, a false flag and a time with
// fifteen significant digits. createdAt lies far above the cutoff of 200 used in the expiry test,
// so a game with the default time is not old enough to expire there.
GameRecord gameOf(std::int64_t player, std::int64_t opponent, std::int64_t room = 3) {
    GameRecord g;
    g.roomId = room;
    g.seed = -777;
    g.playerId = player;
    g.opponentId = opponent;
    g.opponentRunId = 0;
    g.playerIsP1 = false;
    g.version = 72;
    g.opponentFinishTime = 123.456789012345;
    g.createdAt = 1'800'000'000;
    return g;
}

// Room, version and seed match gameOf's defaults so that a run agrees with its game; a caller that
// changes one must change the other too, as the store lambda further down does. No game id is set
// here, yet a served run is expected to carry one, so it has to come from the save call.
StoredRun runOf(std::int64_t player, std::int64_t room = 3, std::int64_t version = 72) {
    StoredRun r;
    r.userId = player;
    r.roomId = room;
    r.version = version;
    r.seed = -777;
    r.isPlayer1 = false;
    // 98.0625 is 98 + 1/16, exact in binary, so the later EXPECT_EQ can compare it without a
    // tolerance.
    r.finishTime = 98.0625;
    r.carData = kCarJson;
    // Zero comes first, so a backend that handled the bytes as a C string would give back an empty
    // run.
    for (int b = 0; b < 256; ++b) r.positions.push_back(static_cast<std::uint8_t>(b));  // every byte value
    return r;
}

class StorageSuite : public ::testing::TestWithParam<std::string> {
  protected:
    TempDir dir;
    PostgresTestDatabase postgres;
    // Declared last and therefore destroyed first: the storage closes while the folder and the
    // test database it uses still exist.
    std::unique_ptr<Storage> storage;

    // A parameter other than "postgresql" falls through to SQLite, so a new backend name needs its
    // own branch here and in secondStorage, or it would quietly test SQLite again.
    void SetUp() override {
        if (GetParam() == "postgresql") {
            KESTRUNE_NEED_POSTGRES(postgres);
            storage = std::make_unique<PostgresStorage>(postgres.url());
        } else {
            storage = std::make_unique<SqliteStorage>((dir.path() / "players.sqlite").string(), false);
        }
    }
    // Opens the same URL or file as SetUp and must stay in step with it. The two objects are built
    // separately, so what one sees of the other's writes has to come through the database.
    std::unique_ptr<Storage> secondStorage() {
        if (GetParam() == "postgresql") return std::make_unique<PostgresStorage>(postgres.url());
        return std::make_unique<SqliteStorage>((dir.path() / "players.sqlite").string(), false);
    }
};

TEST_P(StorageSuite, PlayersKeepEveryFieldTheirGameReports) {
    EXPECT_EQ(storage->playerCount(), 0);
    EXPECT_FALSE(storage->passHash(1));
    EXPECT_FALSE(storage->player(1));
    EXPECT_FALSE(storage->updatePlayer(1, profileNamed("nobody"))) << "a sync of a player never created";

    // The name mixes two-byte and three-byte UTF-8 characters, which shows up an encoding mismatch
    // between program and database.
    PlayerProfile full = profileNamed("Jörg «Drift» 李");
    full.gpgsId = "g:123";
    full.wins = 5'000'000'000;  // beyond 32 bits
    full.pushToken = std::string(2000, 't');
    full.cars = {"golf_r4", "pickup_v8", "rally_s2"};
    full.offerAppCompleted = "a:b:c";
    // The quote would end the literal if this value were spliced into the SQL text; coming back
    // unchanged shows that it was handled as data.
    full.referrer = "utm_source=x&y='; DROP TABLE players; --";
    full.quality = 2;
    PlayerProfile none = profileNamed("empty");
    // An empty list has to come back empty, not as a list holding one empty name.
    none.cars.clear();

    const std::int64_t a = storage->createPlayer(hashOf(1), full);
    const std::int64_t b = storage->createPlayer(hashOf(2), none);
    EXPECT_GE(a, 1);
    EXPECT_GT(b, a) << "ids are handed out in order and never twice";
    EXPECT_EQ(storage->player(a), full);
    EXPECT_EQ(storage->player(b), none);
    EXPECT_EQ(storage->passHash(a), hashOf(1));
    EXPECT_EQ(storage->passHash(b), hashOf(2));
    EXPECT_EQ(storage->playerCount(), 2);

    full.coins = 42;
    // Shrinks the list from three cars to one, so an update that only added cars would leave the
    // other two behind and fail the comparison.
    full.cars = {"rally_s2"};
    EXPECT_TRUE(storage->updatePlayer(a, full));
    EXPECT_EQ(storage->player(a), full);
    EXPECT_EQ(storage->player(b), none) << "an update touched another player";
    EXPECT_EQ(storage->passHash(a), hashOf(1)) << "a sync changed the pass";
}

TEST_P(StorageSuite, TheFirstKeyCheckStoredStands) {
    EXPECT_FALSE(storage->keyCheck());
    storage->storeKeyCheck(hashOf(7));
    EXPECT_EQ(storage->keyCheck(), hashOf(7));
    // The second store neither throws nor reports that it lost. A caller learns which value stands
    // only by reading keyCheck() back.
    storage->storeKeyCheck(hashOf(8));
    EXPECT_EQ(storage->keyCheck(), hashOf(7)) << "a second server's key replaced the first one's check";
}

TEST_P(StorageSuite, GamesAreIssuedCancelledAndExpiredOnlyWhileOpen) {
    const std::int64_t me = storage->createPlayer(hashOf(1), profileNamed("me"));
    const std::int64_t other = storage->createPlayer(hashOf(2), profileNamed("other"));
    // One record is inserted twice unchanged, so the two ids can differ only because createGame
    // assigns them itself.
    GameRecord g = gameOf(me, kBotPlayerId);
    const std::int64_t first = storage->createGame(g);
    const std::int64_t second = storage->createGame(g);
    EXPECT_NE(first, second);
    auto read = storage->game(first);
    ASSERT_TRUE(read);
    g.id = first;
    EXPECT_EQ(read->roomId, g.roomId);
    EXPECT_EQ(read->seed, g.seed);
    EXPECT_EQ(read->playerId, me);
    EXPECT_EQ(read->opponentId, kBotPlayerId);
    EXPECT_EQ(read->playerIsP1, false);
    EXPECT_EQ(read->opponentFinishTime, g.opponentFinishTime) << "the opponent's time lost precision";
    EXPECT_FALSE(read->saved);
    // -1 means that no winner is recorded yet; it goes together with saved being false.
    EXPECT_EQ(read->winnerId, -1);
    EXPECT_FALSE(storage->game(999999));

    // Tried while the game is still open, so the refusal can only come from the wrong owner. The
    // same false is returned below for a game already gone and for a saved one, so callers can't
    // tell these cases apart.
    EXPECT_FALSE(storage->deleteOpenGame(first, other)) << "another player cancelled my game";
    EXPECT_TRUE(storage->deleteOpenGame(first, me));
    EXPECT_FALSE(storage->deleteOpenGame(first, me));
    EXPECT_FALSE(storage->game(first));

    ASSERT_EQ(storage->saveGameResult(second, me, hashOf(9), me, std::nullopt, 10), SaveOutcome::Stored);
    EXPECT_FALSE(storage->deleteOpenGame(second, me)) << "a saved game was cancelled";
    GameRecord old = gameOf(me, other);
    old.createdAt = 100;
    const std::int64_t stale = storage->createGame(old);
    GameRecord savedOld = old;
    const std::int64_t staleSaved = storage->createGame(savedOld);
    ASSERT_EQ(storage->saveGameResult(staleSaved, me, hashOf(9), other, std::nullopt, 10),
              SaveOutcome::Stored);
    // Two games date from 100, before the cutoff of 200: stale, still open, and staleSaved, which
    // has a result. The game in second is both saved and far newer. Only stale may go, hence 1.
    EXPECT_EQ(storage->expireOpenGames(200), 1);
    EXPECT_FALSE(storage->game(stale));
    EXPECT_TRUE(storage->game(staleSaved)) << "expiry forgot a recorded result";
    EXPECT_TRUE(storage->game(second));
}

TEST_P(StorageSuite, PlayersOnlineAreTheDifferentPlayersWithRecentGamesPerRoom) {
    const std::int64_t a = storage->createPlayer(hashOf(1), profileNamed("a"));
    const std::int64_t b = storage->createPlayer(hashOf(2), profileNamed("b"));
    auto at = [&](std::int64_t player, std::int64_t room, std::int64_t when) {
        GameRecord g = gameOf(player, kBotPlayerId, room);
        g.createdAt = when;
        return storage->createGame(g);
    };
    at(a, 3, 1000);
    at(a, 3, 1010);  // the same player twice
    at(b, 3, 1020);
    const std::int64_t saved = at(b, 4, 1030);
    ASSERT_EQ(storage->saveGameResult(saved, b, hashOf(9), b, std::nullopt, 10), SaveOutcome::Stored);
    at(a, 5, 900);  // too old
    // From 1000 on, room 3 has a at 1000 and 1010 and b at 1020, which makes two different
    // players. Room 4 has b at 1030. Room 5 has only the game at 900 and must be absent from the
    // map, not listed with 0.
    const std::map<std::int64_t, std::int64_t> expected{{3, 2}, {4, 1}};
    EXPECT_EQ(storage->recentPlayersByRoom(1000), expected) << "a finished game still counts its player";
    // From 1015 on, both of a's games in room 3 drop out and b's at 1020 remains, so the room
    // falls from 2 to 1.
    EXPECT_EQ(storage->recentPlayersByRoom(1015), (std::map<std::int64_t, std::int64_t>{{3, 1}, {4, 1}}));
    EXPECT_TRUE(storage->recentPlayersByRoom(2000).empty());
}

TEST_P(StorageSuite, AResultIsRecordedOnceAndOnlyForItsPlayer) {
    const std::int64_t me = storage->createPlayer(hashOf(1), profileNamed("me"));
    const std::int64_t other = storage->createPlayer(hashOf(2), profileNamed("other"));
    const std::int64_t id = storage->createGame(gameOf(me, other));
    struct Case {
        const char* what;
        std::int64_t game, player;
        unsigned char digest;
        std::int64_t winner;
        SaveOutcome outcome;
    };
    // The order matters, because the cases share one game. The first two must leave it open for
    // the third to be Stored, and the last two need that stored result to be compared with. A
    // repeat with digest 1 is a Duplicate, while digest 2 with another winner is a Conflict.
    const Case cases[] = {
        {"a game never issued", 999999, me, 1, me, SaveOutcome::NoGame},
        {"another player's game", id, other, 1, other, SaveOutcome::NoGame},
        {"the first upload", id, me, 1, me, SaveOutcome::Stored},
        {"the same upload again", id, me, 1, me, SaveOutcome::Duplicate},
        {"another upload later", id, me, 2, other, SaveOutcome::Conflict},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storage->saveGameResult(c.game, c.player, hashOf(c.digest), c.winner, runOf(c.player), 10),
                  c.outcome)
            << c.what;
    auto g = storage->game(id);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->saved);
    EXPECT_EQ(g->winnerId, me) << "a later upload changed the recorded winner";
    // Retention is 10 in these calls, so trimming can't be what brings the count down to 1.
    EXPECT_EQ(storage->servableRunCount(3, 72), 1) << "only the first upload's run is kept";
}

TEST_P(StorageSuite, RunsAreServedByRoomVersionAndOwnerAndTrimmedToTheNewest) {
    const std::int64_t a = storage->createPlayer(hashOf(1), profileNamed("a"));
    const std::int64_t b = storage->createPlayer(hashOf(2), profileNamed("b"));
    // Issues a game and saves its result with a run of the same room and version, returning the
    // game's id. Retention is passed with each save, so trimming happens as part of storing and
    // not as a separate call.
    auto store = [&](std::int64_t player, std::int64_t room, std::int64_t version, std::int64_t retention) {
        GameRecord g = gameOf(player, kBotPlayerId, room);
        g.version = version;
        const std::int64_t id = storage->createGame(g);
        StoredRun run = runOf(player, room, version);
        // The low byte of the id marks the run, so a mix-up between stored runs shows in the
        // bytes. The 0 and 255 test the ends of the byte range.
        run.events = {static_cast<std::uint8_t>(id & 0xff), 0, 255};
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return an id.
        EXPECT_EQ(storage->saveGameResult(id, player, hashOf(3), player, run, retention),
                  SaveOutcome::Stored);
        return id;
    };
    EXPECT_FALSE(storage->pickServableRun(3, 72, b)) << "a run served from an empty room";
    const std::int64_t aGame = store(a, 3, 72, 100);
    store(a, 4, 72, 100);
    store(a, 3, 73, 100);

    // Repeated because the choice may vary from call to call; a filter that let in room 4 or
    // version 73 could pass a single draw by luck.
    for (int i = 0; i < 10; ++i) {
        auto served = storage->pickServableRun(3, 72, b);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->gameId, aGame) << "a run of another room or version was served";
        EXPECT_EQ(served->positions, runOf(a).positions) << "the run's bytes changed in storage";
        EXPECT_EQ(served->events,
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(aGame & 0xff), 0, 255}));
        EXPECT_EQ(served->carData, kCarJson);
        EXPECT_EQ(served->finishTime, 98.0625);
        EXPECT_EQ(served->seed, -777);
    }
    EXPECT_FALSE(storage->pickServableRun(3, 72, a)) << "a player was served their own run";
    // This lookup takes no version, so the run stored last in room 3 wins although 72 was asked
    // for elsewhere.
    EXPECT_EQ(storage->newestServableRun(a, 3)->version, 73) << "the newest run, whatever its version";
    EXPECT_FALSE(storage->newestServableRun(b, 3));

    // Retention 2: after four more runs of room 3, version 72, only the two newest stay.
    std::vector<std::int64_t> games;
    // These are b's runs, but a's older run in the same room and version counts too: five runs are
    // trimmed to two, which shows that the limit applies across owners.
    for (int i = 0; i < 4; ++i) games.push_back(store(b, 3, 72, 2));
    EXPECT_EQ(storage->servableRunCount(3, 72), 2);
    EXPECT_EQ(storage->servableRunCount(4, 72), 1) << "trimming reached another room";
    std::set<std::int64_t> kept;
    // Asks as a, who owns none of the remaining runs, so both can be served. If the draws are even
    // and independent, the chance that 40 of them miss one of two runs is 2 × (1/2)^40, about 2 in
    // a million million.
    for (int i = 0; i < 40; ++i) kept.insert(storage->pickServableRun(3, 72, a)->gameId);
    EXPECT_EQ(kept, (std::set<std::int64_t>{games[2], games[3]}));
}

TEST_P(StorageSuite, ConcurrentUploadsOfOneGameRecordItOnce) {
    const std::int64_t me = storage->createPlayer(hashOf(1), profileNamed("me"));
    constexpr int kGames = 40, kThreads = 6;
    std::vector<std::int64_t> games;
    // All games exist before the first thread starts, so NoGame can't be a valid answer in the
    // race.
    for (int i = 0; i < kGames; ++i) games.push_back(storage->createGame(gameOf(me, kBotPlayerId)));
    // Odd threads upload the same run, even ones a different one each: per game one Stored, the same run
    // again Duplicate, any other Conflict.
    std::vector<std::vector<SaveOutcome>> outcomes(kThreads, std::vector<SaveOutcome>(kGames));
    // Shared by all threads, hence atomic. The outcomes need no lock, since each thread writes
    // only its own row and the rows are read after the join.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kGames; ++i) {
                try {
                    // Threads 1, 3 and 5 send digest 100; threads 0, 2 and 4 send their own
                    // number. Each game thus sees four different digests.
                    const unsigned char digest = t % 2 ? 100 : static_cast<unsigned char>(t);
                    outcomes[t][i] =
                        storage->saveGameResult(games[i], me, hashOf(digest), me, runOf(me), 1000);
                } catch (const StorageError&) {
                    // An exception leaving a thread function would end the whole test program, so
                    // it is counted here and checked after the join.
                    ++failures;
                }
            }
        });
    for (auto& t : threads) t.join();
    // Fatal on purpose: a call that threw left its slot without an answer, and the counts below
    // would be meaningless.
    ASSERT_EQ(failures.load(), 0) << "a racing upload was answered as a storage fault";
    for (int i = 0; i < kGames; ++i) {
        int stored = 0, duplicates = 0;
        for (int t = 0; t < kThreads; ++t) {
            stored += outcomes[t][i] == SaveOutcome::Stored;
            duplicates += outcomes[t][i] == SaveOutcome::Duplicate;
            EXPECT_NE(outcomes[t][i], SaveOutcome::NoGame);
        }
        EXPECT_EQ(stored, 1) << "game " << i << " was recorded " << stored << " times";
        // The winner's upload again is Duplicate: 2 more when an odd thread won, none when an even one did.
        EXPECT_TRUE(duplicates == 0 || duplicates == kThreads / 2 - 1) << "game " << i;
    }
    // Retention is 1000, well above the 40 games, so trimming can't hide a run that was stored
    // twice.
    EXPECT_EQ(storage->servableRunCount(3, 72), kGames) << "a game kept more than one run";
}

// A second storage on the same database stands in for a second server process.
TEST_P(StorageSuite, LimitCountersCountEveryHitOnceAcrossProcessesAndExpiredOnesArePurged) {
    std::unique_ptr<Storage> other = secondStorage();
    const LimitWindow window{"request", "198.51.100.7", 1000, 1120};
    constexpr int kThreads = 6, kHits = 40;
    std::vector<std::vector<std::int64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Even threads use one storage and odd threads the other, so each object takes 120
            // hits from three threads at once. Every thread appends only to its own list.
            for (int i = 0; i < kHits; ++i)
                seen[t].push_back((t % 2 ? *other : *storage).countLimitHit(window, 1));
        });
    for (auto& t : threads) t.join();
    std::vector<std::int64_t> all;
    for (const auto& s : seen) all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    // Sorted, the 240 returned counts must be exactly 1 to 240. A lost update shows as a repeated
    // number and a skipped one as a gap. The first mismatch ends the test, since one slip can
    // shift all the later values.
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<std::int64_t>(i + 1)) << "two hits were given the same count";
    EXPECT_EQ(storage->limitHits(window), kThreads * kHits);

    // These variants differ from the first window in start, kind or key, and each must have a
    // total of its own that the 240 hits above don't touch.
    const LimitWindow nextWindow{"request", "198.51.100.7", 1060, 1180};
    const LimitWindow otherKind{"account", "198.51.100.7", 1000, 4600};
    const LimitWindow otherKey{"request", "198.51.100.8", 1000, 1120};
    EXPECT_EQ(other->countLimitHit(nextWindow, 1), 1);
    EXPECT_EQ(other->countLimitHit(otherKind, 5), 5);
    // The call returns the total after adding: 5 is already there and 2 more make 7.
    EXPECT_EQ(storage->countLimitHit(otherKind, 2), 7) << "hits added in one go were not all counted";
    EXPECT_EQ(storage->limitHits(otherKey), 0);

    EXPECT_EQ(storage->purgeLimitCounters(1120), 0) << "a counter was purged before it expired";
    // The fourth window value is the expiry, and a counter outlives that very second: 1120 purges
    // nothing, 1121 removes the first window. Those ending at 1180 and 4600 stay. Reading otherKey
    // above must not have created a counter, or the result would be 2.
    EXPECT_EQ(storage->purgeLimitCounters(1121), 1);
    EXPECT_EQ(other->limitHits(window), 0);
    EXPECT_EQ(other->limitHits(nextWindow), 1);
    EXPECT_EQ(other->limitHits(otherKind), 7);
}

// The parameter doubles as the test name's suffix, and GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, StorageSuite, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrune::server::testing
