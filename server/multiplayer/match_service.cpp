/*
 * Pairs players with runs recorded earlier and judges the runs they send back. The constructor
 * reads rooms and car limits, then the bot runs that depend on both. findGame chooses a run,
 * stores a game made from it and answers with the two together; saveGame checks the upload against
 * that stored game, decides the winner and may store the run for later opponents. Games and runs
 * live in Storage between requests, while rooms_, limits_ and bootstrap_ are filled at
 * construction and only read by the request methods.
 */
#include "server/multiplayer/match_service.h"

#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json/base64.h"
#include "server/multiplayer/run_check.h"
#include "server/request_error.h"
#include "server/settings_record.h"

namespace kestrune::server {
namespace {

// Also the name shown for an opponent whose profile is not found.
constexpr const char* kBotName = "Rookie Bot";
constexpr std::int64_t kExpiryPeriod = 60;  // seconds between sweeps of expired games

// An absent stream becomes an empty one, leaving checkRun to judge it; text that is not Base64 is
// a 400 naming the field.
std::vector<std::uint8_t> decodeStream(const std::optional<std::string>& base64, const char* field) {
    if (!base64) return {};
    auto bytes = ks::base64Decode(*base64);
    if (!bytes) throw RequestError(400, std::string(field) + ": not Base64");
    return *bytes;
}

// A run's bytes as a JSON list of numbers, written directly: a 3 km run is some 20,000 of them, too many
// to build as a JSON tree for every game served.
void appendBytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
    out.push_back('[');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        const unsigned v = bytes[i];
        if (v >= 100) out.push_back(static_cast<char>('0' + v / 100));
        // Tests v rather than the tens digit, so the inner zero of 105 is kept.
        if (v >= 10) out.push_back(static_cast<char>('0' + v / 10 % 10));
        out.push_back(static_cast<char>('0' + v % 10));
    }
    out.push_back(']');
}

// The car as the game writes it, fields in its order, from JSON already checked.
nlohmann::ordered_json carJson(const std::string& text) {
    // Parses without handling errors and throws on a missing field, so the text must have been
    // checked before. Fields outside the list are dropped.
    auto car = nlohmann::json::parse(text);
    nlohmann::ordered_json out;
    for (const char* name : {"CarModel", "ColorID", "DecalID", "TireID", "MaxSpeed", "Braking", "Handling",
                             "Acceleration", "Nitro"})
        out[name] = car.at(name);
    return out;
}

// What makes two uploads the same upload: every field that goes into the game's result and the run.
PassHash uploadDigest(const SaveGameRequest& r, const std::vector<std::uint8_t>& positions,
                      const std::vector<std::uint8_t>& events) {
    // The separators keep neighbouring numbers apart: game 1 in room 23 must not read like game 12
    // in room 3. The size of positions marks where that stream ends, because both streams are
    // hashed back to back; without it, a byte moved from one to the other would give the same
    // digest. Credentials are left out, so they do not affect whether two uploads match.
    std::string header = std::to_string(r.gameId) + '|' + std::to_string(r.roomId) + '|' +
                         std::to_string(r.seed) + '|' + std::to_string(r.version) + '|' +
                         (r.isPlayer1 ? '1' : '0') + (r.didWin ? '1' : '0') + (r.didFinish ? '1' : '0') +
                         '|' + r.carData + '|' + std::to_string(positions.size()) + '|';
    PassHash digest{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, digest.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(header.data()), header.size());
    crypto_generichash_update(&state, positions.data(), positions.size());
    crypto_generichash_update(&state, events.data(), events.size());
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

}  // namespace

MatchService::MatchService(Storage& storage, const SettingsRecord& settings, const ServerConfig& config)
    : storage_(storage), settings_(settings), config_(config) {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    if (!config.catalogueFile.empty()) limits_ = CarLimits::load(config.catalogueFile);
    for (const auto& room : settings.record().at("gameTypes"))
        rooms_[room.at("RoomID").get<std::int64_t>()] =
            Room{room.at("Level").get<std::string>(), room.at("TargetDistance").get<double>()};
    // Has to come last: it checks the runs against limits_ and matches them to rooms_.
    loadBootstrapRuns();
}

std::int64_t MatchService::now() const { return config_.now(); }

const MatchService::Room& MatchService::roomOf(std::int64_t roomId) const {
    auto it = rooms_.find(roomId);
    if (it == rooms_.end()) throw RequestError(400, "room_id: no such room");
    return it->second;
}

// Bootstrap runs are run files our own autopilot recorded, one per room (same level and target). They are
// checked like any upload, so a damaged file is never served.
void MatchService::loadBootstrapRuns() {
    if (config_.bootstrapDir.empty()) return;
    auto log = [&](const std::string& line) {
        if (config_.accessLog) config_.accessLog(line);
    };
    // With ec, a directory that cannot be opened gives no entries instead of throwing, so the
    // server still starts, without bot runs.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(config_.bootstrapDir, ec)) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().filename().string();
        // The try covers one file, so a bad one is logged and skipped while the rest still load.
        try {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            auto j = nlohmann::json::parse(text.str());
            const std::string level = j.at("level").get<std::string>();
            const double targetKm = j.at("target_km").get<double>();
            StoredRun run;
            run.userId = kBotPlayerId;
            run.seed = j.at("seed").get<std::int32_t>();
            run.isPlayer1 = j.at("is_P1").get<std::string>() == "1";
            run.carData = j.at("car_data").dump();
            checkCarData("car_data", run.carData);
            auto stream = [&](const char* name) {
                return j.contains(name) ? std::optional<std::string>(j.at(name).get<std::string>())
                                        : std::nullopt;
            };
            run.positions = decodeStream(stream("car_positions"), "car_positions");
            run.events = decodeStream(stream("ingame_data"), "ingame_data");
            // Targets are kept in kilometres and checked in metres, so 3 km is passed as 3000.
            RunFacts facts =
                checkRun(run.positions, run.events, readClaimedCar(run.carData), limits_, targetKm * 1000);
            // The finish time becomes the time a player has to beat, so a run that stops short
            // cannot serve as an opponent.
            if (!facts.reachedTarget) throw std::runtime_error("the run does not reach its target");
            run.finishTime = facts.finishTime;
            bool used = false;
            for (const auto& [roomId, room] : rooms_) {
                // Targets are compared exactly, which works when both sides write the same decimal
                // number. The first matching file takes a room, and directory order is
                // unspecified, so with two files for one room either may win. There is no break,
                // because one run may fill several rooms.
                if (room.level != level || room.targetKm != targetKm || bootstrap_.count(roomId)) continue;
                run.roomId = roomId;
                bootstrap_[roomId] = run;
                used = true;
            }
            if (!used) log("bootstrap run " + name + " fits no room");
        } catch (const std::exception& e) {
            log("bootstrap run " + name + " skipped: " + e.what());
        }
    }
}

void MatchService::expireGames() {
    const std::int64_t t = now();
    std::int64_t last = lastExpiry_.load();
    // After a sweep at 1000, a call at 1059 returns and one at 1060 sweeps. When several requests
    // get here together, the exchange succeeds for one of them and the others go on without
    // sweeping.
    if (t - last < kExpiryPeriod || !lastExpiry_.compare_exchange_strong(last, t)) return;
    storage_.expireOpenGames(t - config_.gameExpirySeconds);
}

std::string MatchService::answerGame(const GameRecord& game, const StoredRun& run) {
    nlohmann::ordered_json opponent;
    opponent["UserID"] = game.opponentId;
    std::optional<PlayerProfile> profile;
    // The bot has no account, so no profile is looked up and it shows the bot name and 0 wins.
    if (game.opponentId != kBotPlayerId) profile = storage_.player(game.opponentId);
    opponent["Name"] = profile ? profile->name : std::string(kBotName);
    opponent["Country"] = settings_.record().value("countryName", std::string());
    opponent["Wins"] = profile ? profile->wins : 0;
    opponent["PictureURL"] = "";
    opponent["CarData"] = carJson(run.carData);
    std::string reply;
    // A byte takes at most three digits and a comma, hence 4 per byte, with 1024 for the rest:
    // 20,000 bytes reserve 81,024 characters and avoid repeated growth.
    reply.reserve(4 * (run.positions.size() + run.events.size()) + 1024);
    // Joined by hand, which holds because the pieces added here are numbers and booleans; the
    // opponent, whose name needs escaping, goes through dump.
    reply += "{\"GameID\":" + std::to_string(game.id) + ",\"RoomID\":" + std::to_string(game.roomId) +
             ",\"IsPlayer1\":" + (game.playerIsP1 ? "true" : "false") + ",\"Opponent\":" + opponent.dump() +
             ",\"MultiplayerData\":{\"OpponentPositions\":";
    appendBytes(reply, run.positions);
    reply += ",\"IngameData\":";
    appendBytes(reply, run.events);
    reply += "},\"Seed\":" + std::to_string(game.seed) + "}";
    return reply;
}

std::string MatchService::findGame(const FindGameRequest& request) {
    expireGames();
    const std::int64_t me = request.credentials.userId;
    // Called only for its 400 on an unknown room. A rematch needs a valid room_id too, although
    // the earlier game's room replaces it below.
    roomOf(request.roomId);
    std::optional<StoredRun> run;
    std::int64_t roomId = request.roomId;
    // The game version the player last synced: runs are paired within it, and the game records it.
    const std::optional<PlayerProfile> self = storage_.player(me);
    const std::int64_t version = self ? self->version : 0;
    if (request.rematch) {
        // The opponent comes from the game the server issued, never from the form.
        std::optional<GameRecord> previous = storage_.game(request.gameId);
        // A missing game and another player's game get the same answer, so the reply does not tell
        // which ids exist.
        if (!previous || previous->playerId != me)
            throw RequestError(404, "rematch: no such game of this player");
        roomId = previous->roomId;
        if (previous->opponentId == kBotPlayerId) {
            auto it = bootstrap_.find(roomId);
            // Bot runs are reloaded at each start, so the room may have lost its run since the
            // earlier game; run then stays empty and the 404 below answers.
            if (it != bootstrap_.end()) run = it->second;
        } else {
            // Looked up by opponent and room, not by the earlier run's id, so the rematch can be
            // against a different run.
            run = storage_.newestServableRun(previous->opponentId, roomId);
        }
        if (!run) throw RequestError(404, "rematch: the opponent has no run to race in this room");
    } else {
        run = storage_.pickServableRun(roomId, version, me);
        if (!run) {
            auto it = bootstrap_.find(roomId);
            if (it == bootstrap_.end()) throw RequestError(503, "no opponent in this room yet");
            run = it->second;
        }
    }
    GameRecord game;
    game.roomId = roomId;
    // The player races on the seed of the recorded run, and saveGame later refuses an upload with
    // another seed.
    game.seed = run->seed;
    game.playerId = me;
    game.opponentId = run->userId;
    game.opponentRunId = run->id;
    // The player takes the side the recorded run did not use.
    game.playerIsP1 = !run->isPlayer1;
    game.version = version;
    // Copied into the game, so saveGame can judge the result without loading the opponent's run
    // again.
    game.opponentFinishTime = run->finishTime;
    game.createdAt = now();
    // The id has to be set before answerGame, which writes it into the reply the client later
    // uploads against.
    game.id = storage_.createGame(game);
    return answerGame(game, *run);
}

std::string MatchService::saveGame(const SaveGameRequest& request) {
    const std::int64_t me = request.credentials.userId;
    std::optional<GameRecord> game = storage_.game(request.gameId);
    // Ownership, room, seed and side are compared before the streams are decoded, so a mismatched
    // upload is refused before the costlier work.
    if (!game || game->playerId != me) throw RequestError(404, "run refused: no such game of this player");
    if (game->roomId != request.roomId) throw RequestError(422, "run refused: not the game's room");
    if (game->seed != request.seed) throw RequestError(422, "run refused: not the game's seed");
    if (game->playerIsP1 != request.isPlayer1) throw RequestError(422, "run refused: not the game's side");
    const std::vector<std::uint8_t> positions = decodeStream(request.carPositions, "car_positions");
    const std::vector<std::uint8_t> events = decodeStream(request.ingameData, "ingame_data");
    const RunFacts facts = checkRun(positions, events, readClaimedCar(request.carData), limits_,
                                    roomOf(game->roomId).targetKm * 1000);

    // Decided from the checked run and the stored opponent time; the client's didWin only goes
    // into the digest. The comparison is strict, so an equal time is a loss.
    const bool won = facts.reachedTarget && facts.finishTime < game->opponentFinishTime;
    std::optional<StoredRun> servable;
    // A run that missed the target, or that the client did not mark as finished, still settles the
    // game but is not stored for others to race.
    if (facts.reachedTarget && request.didFinish) {
        StoredRun run;
        run.gameId = game->id;
        run.userId = me;
        run.roomId = game->roomId;
        // Version, seed and side come from the stored game, so the run is filed under what the
        // server issued.
        run.version = game->version;
        run.seed = game->seed;
        run.isPlayer1 = game->playerIsP1;
        run.finishTime = facts.finishTime;
        run.carData = request.carData;
        run.positions = positions;
        run.events = events;
        servable = std::move(run);
    }
    const SaveOutcome outcome =
        storage_.saveGameResult(game->id, me, uploadDigest(request, positions, events),
                                won ? me : game->opponentId, servable, config_.runRetention);
    switch (outcome) {
        // The game was found above but can be gone by the time of this write, for example through
        // cancelGame.
        case SaveOutcome::NoGame:
            throw RequestError(404, "run refused: no such game of this player");
        case SaveOutcome::Conflict:
            throw RequestError(409, "run refused: the game already has another run");
        case SaveOutcome::Stored:
        // A repeated upload gets the same kind of reply as the first, so a client that lost the
        // answer can send it again.
        case SaveOutcome::Duplicate:
            break;
    }
    nlohmann::ordered_json reply;
    reply["GameID"] = game->id;
    reply["Won"] = won;
    return reply.dump();
}

std::string MatchService::roomsOnline() {
    const std::map<std::int64_t, std::int64_t> recent =
        storage_.recentPlayersByRoom(now() - kOnlineWindowSeconds);
    nlohmann::ordered_json rooms = nlohmann::ordered_json::array();
    // Goes through the known rooms rather than the counts, so an empty room is listed with 0 and a
    // count for a room no longer in the settings is left out.
    for (const auto& [roomId, room] : rooms_) {
        auto it = recent.find(roomId);
        nlohmann::ordered_json entry;
        entry["RoomID"] = roomId;
        entry["Online"] = it == recent.end() ? 0 : it->second;
        rooms.push_back(std::move(entry));
    }
    nlohmann::ordered_json reply;
    reply["Online"] = std::move(rooms);
    return reply.dump();
}

void MatchService::cancelGame(std::int64_t userId, std::int64_t gameId) {
    // The user id is part of the deletion, so an unknown game, one already closed and one of
    // another player all end in the same 404.
    if (!storage_.deleteOpenGame(gameId, userId)) throw RequestError(404, "no open game of this player");
}

}  // namespace kestrune::server
