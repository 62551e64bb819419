/*
 * Takes one multiplayer game through its exchanges with the server: a search or rematch reply is
 * parsed into gameData, raceGame turns that into what the race reads from MultiplayerSession, and
 * SaveGame puts the finished run into a queue kept in the profile. Uploads share that queue text:
 * it is read afresh, changed and stored whole each time, and its front form is sent until the
 * server settles it. For searches, searching_ and searchNumber_ together decide whether a reply
 * becomes the current game or its game is given back.
 */
#include "multiplayer/multiplayer_connection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/car_data.h"
#include "data/constants.h"
#include "data/data_controller.h"
#include "multiplayer/multi_player_render_camera.h"
#include "platform/engine/log.h"
#include "platform/json/base64.h"
#include "services/application_controller.h"
#include "services/game_server_address.h"

namespace ks {
namespace {

// Empty until instance() is first called and again after resetInstance(), which is why the two
// adapters below ask instance() on each call instead of keeping a pointer.
std::unique_ptr<MultiplayerConnection> live;

// Passed to readGameData as its lookup of car models.
const CarData* catalogueCar(const std::string& model) {
    return ApplicationController::getCarWithModel(model);
}

// The queue in the profile: a list of forms, each a list of [name, value] pairs without the credentials,
// which are added when it is sent (the identity may have been issued since).
using Queue = std::vector<FormFields>;

// Text that is not a JSON array gives an empty queue, while one malformed form is left out without
// losing the others.
Queue loadQueue() {
    Queue queue;
    const std::string text = DataController::instance().pendingMultiplayerUploads();
    if (text.empty()) return queue;
    // With these arguments a syntax error yields a discarded value instead of an exception, and
    // the is_array() test below catches that too.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) {
        Log::warning("multiplayer: the queued uploads cannot be read; they are dropped");
        return queue;
    }
    for (const auto& form : j) {
        FormFields fields;
        bool good = form.is_array();
        // A form that is not an array is looped over as an empty one, so the pair checks never
        // touch it and it is dropped through `good`.
        for (const auto& pair : good ? form : nlohmann::json::array()) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
                good = false;
                break;
            }
            fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        // One bad pair drops its whole form, so a run is not sent with some of its fields missing.
        if (good) queue.push_back(std::move(fields));
    }
    return queue;
}

// Replaces the whole stored queue, so the caller must pass all forms that are to stay, not just
// the new one.
void storeQueue(const Queue& queue) {
    nlohmann::json j = nlohmann::json::array();
    for (const FormFields& form : queue) {
        nlohmann::json pairs = nlohmann::json::array();
        // On an array this appends one two-element array, giving the [name, value] shape that
        // loadQueue checks for: a form with game 12 and seed 7 becomes
        // [["game_id","12"],["seed","7"]].
        for (const auto& [name, value] : form) pairs.push_back({name, value});
        j.push_back(std::move(pairs));
    }
    DataController::instance().setPendingMultiplayerUploads(queue.empty() ? "" : j.dump());
}

// A refusal will be refused again however often it is sent; anything else (no answer, a server fault, a
// time-out, too many requests) may pass later.
bool isFinalRefusal(int status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

// Gives 0 both when the form has no game_id and when its text holds no number, so 0 means that the
// game is not known.
int32_t gameIdOf(const FormFields& form) {
    for (const auto& [name, value] : form)
        if (name == "game_id") return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
    return 0;
}

// The race reaches the client through these: the client is the app's one instance, whichever that is now.
class ConnectionUpload : public RunUpload {
  public:
    void SaveGame(const std::vector<uint8_t>& carPositions, const std::vector<uint8_t>& ingameData,
                  bool didWin, bool didFinish) override {
        MultiplayerConnection::instance().SaveGame(carPositions, ingameData, didWin, didFinish);
    }
};

class ConnectionRematches : public RematchRequests {
  public:
    void RematchOpponent(std::function<void(bool)> callback) override {
        MultiplayerConnection::instance().RematchOpponent(std::move(callback));
    }
};

}  // namespace

// The reference is good until resetInstance(); whoever may outlive a reset has to ask again.
MultiplayerConnection& MultiplayerConnection::instance() {
    if (!live) live = std::make_unique<MultiplayerConnection>();
    return *live;
}

// The reply callbacks of these requests hold `this`, so the requests are cancelled before the
// object goes. The posts that give a game back have no callback and are not tracked.
void MultiplayerConnection::resetInstance() {
    if (live) {
        live->search_.cancel();
        live->rematch_.cancel();
        live->upload_.cancel();
        live->online_.cancel();
        for (HttpRequest& r : live->abandoned_) r.cancel();
    }
    live.reset();
}

// Takes a snapshot: the look goes in as indexes and the stats with upgrades applied, so a later
// change to the car needs a new call.
MultiPlayerCarData MultiplayerConnection::carDataOf(const ks::CarData& car) {
    MultiPlayerCarData record;
    record.CarModel = car.model;
    record.ColorID = car.lastSelectedColor().index;
    record.DecalID = car.lastSelectedDecal().index;
    record.TireID = car.lastSelectedTire().index;
    record.MaxSpeed = car.upgradedMaxSpeed();
    record.Braking = car.upgradedBraking();
    record.Handling = car.upgradedHandling();
    record.Acceleration = car.upgradedAcceleration();
    record.Nitro = car.upgradedNitro();
    return record;
}

std::string MultiplayerConnection::carJson(const MultiPlayerCarData& car) {
    // The ordered variant keeps the fields as inserted; plain nlohmann::json would sort the keys
    // by name.
    nlohmann::ordered_json j;
    j["CarModel"] = car.CarModel;
    j["ColorID"] = car.ColorID;
    j["DecalID"] = car.DecalID;
    j["TireID"] = car.TireID;
    j["MaxSpeed"] = car.MaxSpeed;
    j["Braking"] = car.Braking;
    j["Handling"] = car.Handling;
    j["Acceleration"] = car.Acceleration;
    j["Nitro"] = car.Nitro;
    return j.dump();
}

// Shared by both cars: `shown`, `side` and `top` belong together and are set or cleared as one.
void MultiplayerConnection::keepPictures(const std::optional<MultiPlayerCarData>& car,
                                         std::optional<PicturedLook>& shown, RenderTexturePtr& side,
                                         RenderTexturePtr& top) {
    if (!car || car->CarModel.empty()) {
        shown.reset();
        side.reset();
        top.reset();
        return;
    }
    const PicturedLook look{car->CarModel, car->ColorID, car->DecalID, car->TireID};
    // An empty `shown` equals no look, so the first car is drawn. A change of ColorID from 2 to 3
    // draws again, and so does a missing picture even when the look is the same.
    if (shown == look && side && top) return;
    const RenderCamTextureSet pictures = MultiPlayerRenderCamera::instance().getCarTexture(*car);
    side = pictures.orthoTexture;
    top = pictures.topTexture;
    shown = look;
}

void MultiplayerConnection::keepSelfCarPictures(const MultiPlayerCarData& car) {
    keepPictures(car, selfPictured_, SelfCarPicture, SelfCarTopPicture);
}

void MultiplayerConnection::keepOpponentCarPictures(const std::optional<MultiPlayerCarData>& car) {
    keepPictures(car, opponentPictured_, OpponentCarPicture, OpponentCarTopPicture);
}

FormFields MultiplayerConnection::credentials() const {
    DataController& profile = DataController::instance();
    return {{"user_id", std::to_string(profile.user_id())}, {"pass", profile.pass()}};
}

void MultiplayerConnection::FindRandomOpponent() {
    // A second call during a search abandons the first one, so at most one search is current.
    CancelFindRandomOpponent();
    if (!SelectedRoomType || DataController::instance().user_id() <= 0) {
        lastFailure = !SelectedRoomType ? "no room chosen" : "not known to the server yet";
        Log::warning("multiplayer: " + lastFailure);
        // Raised before this call returns, so listeners must be attached beforehand, and
        // lastFailure is already set for them to read.
        GameNotFound.raise();
        return;
    }
    // Copied now because SelectedRoomType may change while the request runs; the reply is read
    // against the room that was asked for.
    const int32_t room = SelectedRoomType->RoomID;
    FormFields form = credentials();
    form.emplace_back("room_id", std::to_string(room));
    form.emplace_back("car_data", carJson(CarData));
    searching_ = true;
    // Both the number and the flag are needed. If search 1 is cancelled and search 2 started,
    // searching_ is true again when reply 1 comes, but 1 is not 2, so its game is given back. If
    // search 1 is cancelled and nothing follows, the number still matches and only the flag tells.
    const uint64_t number = ++searchNumber_;
    search_ = HttpClient::shared().postForm(GameServerAddress::urlFor(Constants::urlMultiplayerFindGame),
                                            form, [this, room, number](const HttpReply& reply) {
                                                if (number != searchNumber_ || !searching_)
                                                    giveBack(reply, room);
                                                else
                                                    handleFound(reply, room);
                                            });
}

// Leaves gameData, lastFailure and the events alone, since a newer search or game may be current
// by now. A failed or unreadable reply names no game, so there is nothing to return.
void MultiplayerConnection::giveBack(const HttpReply& reply, int32_t room) {
    if (!reply.ok) return;
    std::string why;
    std::optional<GameData> game = readGameData(reply.body, room, catalogueCar, why);
    if (!game) return;
    FormFields form = credentials();
    form.emplace_back("game_id", std::to_string(game->GameID));
    Log::info("multiplayer: the cancelled search's game " + std::to_string(game->GameID) + " is given back");
    HttpClient::shared().postForm(GameServerAddress::urlFor(Constants::urlMultiplayerCancelGame), form);
}

// The id is copied into the form before gameData is cleared, and the game is forgotten at once
// without waiting for the server's reply.
void MultiplayerConnection::GiveBackGame() {
    if (!gameData) return;
    FormFields form = credentials();
    form.emplace_back("game_id", std::to_string(gameData->GameID));
    Log::info("multiplayer: game " + std::to_string(gameData->GameID) + " is given back unraced");
    HttpClient::shared().postForm(GameServerAddress::urlFor(Constants::urlMultiplayerCancelGame), form);
    gameData.reset();
}

bool MultiplayerConnection::prepareRace() {
    std::optional<MultiplayerGame> race = raceGame();
    // Tested before the session is touched, so a false result leaves the earlier game, upload and
    // rematch objects in place.
    if (!race) return false;
    MultiplayerSession::game = std::move(race);
    MultiplayerSession::upload = std::make_shared<ConnectionUpload>();
    MultiplayerSession::rematches = std::make_shared<ConnectionRematches>();
    return true;
}

void MultiplayerConnection::RefreshRoomsOnline() {
    if (DataController::instance().user_id() <= 0) return;
    // Drops an earlier request still on its way, so the latest one fills the counts.
    online_.cancel();
    online_ = HttpClient::shared().postForm(
        GameServerAddress::urlFor(Constants::urlMultiplayerRoomsOnline), credentials(),
        [this](const HttpReply& reply) {
            if (!reply.ok) {
                Log::warning("multiplayer: players online not known (" +
                             (reply.error.empty() ? "status " + std::to_string(reply.status) : reply.error) +
                             ")");
                return;
            }
            const auto j = nlohmann::json::parse(reply.body, nullptr, false);
            if (!j.is_object() || !j.contains("Online") || !j["Online"].is_array()) return;
            // Filled aside and swapped in whole: a reply without a usable list returns before this
            // and keeps the old counts, while a room absent from a good reply disappears. If a
            // room is listed twice, the later entry wins.
            std::map<int, int> counts;
            for (const auto& room : j["Online"]) {
                if (!room.is_object() || !room.contains("RoomID") || !room.contains("Online")) continue;
                const auto& id = room["RoomID"];
                const auto& n = room["Online"];
                if (!id.is_number_integer() || !n.is_number_integer()) continue;
                const int64_t count = n.get<int64_t>();
                if (count < 0) continue;
                // The cap keeps the narrowing to int in range: a count of 5,000,000,000 is stored
                // as 1,000,000,000.
                counts[id.get<int>()] = static_cast<int>(std::min<int64_t>(count, 1'000'000'000));
            }
            onlineByRoom = std::move(counts);
            OnlineChanged.raise();
        });
}

// Reached only for the current search. The search state is cleared first, so a listener of either
// event may start a new search without this finished one being taken as running.
void MultiplayerConnection::handleFound(const HttpReply& reply, int32_t room) {
    searching_ = false;
    search_ = HttpRequest();
    std::string why;
    std::optional<GameData> game;
    if (!reply.ok)
        why = reply.error.empty() ? "status " + std::to_string(reply.status) : reply.error;
    else
        game = readGameData(reply.body, room, catalogueCar, why);
    if (!game) {
        Log::warning("multiplayer: game not found: " + why);
        lastFailure = why;
        GameNotFound.raise();
        return;
    }
    lastFailure.clear();
    gameData = std::move(game);
    // Puts the opponent's run at its start before anything reads it.
    gameData->MultiplayerData.ResetIndexes();
    IsRematchRequested = false;
    MultiplayerSession::isConnected = true;
    Log::info("gameid: " + std::to_string(gameData->GameID));
    // Raised after gameData and the session flag are set, so listeners find the new game in place.
    GameReady.raise(*gameData);
    // The server has just answered, so runs left queued by earlier failures get another try.
    sendPendingUploads();
}

void MultiplayerConnection::CancelFindRandomOpponent() {
    if (!searching_) return;
    // The request runs on, so that a game the server made for it can be given back when its reply comes.
    std::erase_if(abandoned_, [](const HttpRequest& r) { return r.ready(); });
    // Keeping the handle lets resetInstance() still cancel the request. Finished ones are removed
    // just before, so the list holds only searches that await a reply.
    abandoned_.push_back(search_);
    search_ = HttpRequest();
    searching_ = false;
}

// The callback may run inside this call when the request is turned down here, otherwise when the
// reply comes. A failed rematch leaves IsRematchRequested set, so asking again for the same game
// is answered with false at once; a newly found game clears it.
void MultiplayerConnection::RematchOpponent(std::function<void(bool)> callback) {
    if (IsRematchRequested || !gameData) {
        if (callback) callback(false);
        return;
    }
    IsRematchRequested = true;
    // Used only to fill the form; the reply handler replaces gameData and so captures the room
    // number instead of this reference.
    const GameData& current = *gameData;
    const int32_t room = current.RoomID;
    FormFields form = credentials();
    form.emplace_back("game_id", std::to_string(current.GameID));
    form.emplace_back("room_id", std::to_string(room));
    form.emplace_back("car_data", carJson(CarData));
    // The server takes the opponent from its own record of the game; these two only describe it.
    form.emplace_back("opponent_id", std::to_string(current.Opponent.UserID));
    form.emplace_back("opponent_car", carJson(current.Opponent.CarData));
    form.emplace_back("type", "rematch");
    rematch_ = HttpClient::shared().postForm(
        GameServerAddress::urlFor(Constants::urlMultiplayerFindGame), form,
        [this, room, callback](const HttpReply& reply) {
            std::string why;
            std::optional<GameData> game;
            if (reply.ok) game = readGameData(reply.body, room, catalogueCar, why);
            if (!game) {
                // Three cases: a good status with an unusable body gives the parser's reason, an
                // error status gives text such as "status 409", and status 0 leaves the connection
                // error.
                lastFailure = reply.ok       ? why
                              : reply.status ? "status " + std::to_string(reply.status)
                                             : reply.error;
                Log::warning("multiplayer: rematch refused: " + lastFailure);
                if (callback) callback(false);
                return;
            }
            lastFailure.clear();
            gameData = std::move(game);
            gameData->MultiplayerData.ResetIndexes();
            // The new game may have a rematch of its own.
            IsRematchRequested = false;
            Log::info("gameid: " + std::to_string(gameData->GameID));
            // The race reloads with the new game (and takes its bet under the new id).
            if (auto race = raceGame()) MultiplayerSession::game = std::move(race);
            // Called last, so the caller finds both gameData and the session's game already
            // replaced.
            if (callback) callback(true);
        });
}

// Copies all it needs of the game into text fields, so the queued run stays complete when a
// rematch replaces gameData before it is sent.
void MultiplayerConnection::SaveGame(const std::vector<uint8_t>& carPositions,
                                     const std::vector<uint8_t>& ingameData, bool didWin, bool didFinish) {
    if (!gameData) {
        Log::warning("multiplayer: a run without a game is not uploaded");
        return;
    }
    const GameData& g = *gameData;
    FormFields form;
    form.emplace_back("version", std::to_string(Constants::versionCode));
    form.emplace_back("game_id", std::to_string(g.GameID));
    form.emplace_back("room_id", std::to_string(g.RoomID));
    form.emplace_back("seed", std::to_string(g.Seed));
    form.emplace_back("is_P1", g.IsPlayer1 ? "1" : "0");
    form.emplace_back("did_win", didWin ? "1" : "0");
    form.emplace_back("did_finish", didFinish ? "1" : "0");
    form.emplace_back("car_data", carJson(CarData));
    // An empty stream is left out as a field, not sent as an empty value. Base64 turns the bytes
    // into text that both the form and the JSON queue can hold.
    if (!carPositions.empty()) form.emplace_back("car_positions", base64Encode(carPositions));
    if (!ingameData.empty()) form.emplace_back("ingame_data", base64Encode(ingameData));
    Queue queue = loadQueue();
    queue.push_back(std::move(form));
    storeQueue(queue);  // in the profile before anything is sent: a kill now loses nothing
    // If another upload is under way this returns at once, and that upload's reply handler goes on
    // to the run just queued.
    sendPendingUploads();
}

// Includes the upload in flight, because a form leaves the queue only after its answer. Each call
// parses the profile text again.
size_t MultiplayerConnection::pendingUploads() const { return loadQueue().size(); }

// One upload in flight at a time, oldest first; each leaves the queue only once the server has answered it.
void MultiplayerConnection::sendPendingUploads() {
    // The flag keeps the same front form from being posted twice, and without a user id the queue
    // simply waits.
    if (uploading_ || DataController::instance().user_id() <= 0) return;
    Queue queue = loadQueue();
    if (queue.empty()) return;
    FormFields form = credentials();
    form.insert(form.end(), queue.front().begin(), queue.front().end());
    uploading_ = true;
    upload_ = HttpClient::shared().postForm(
        GameServerAddress::urlFor(Constants::urlMultiplayerSaveGame), form,
        [this, sent = queue.front()](const HttpReply& reply) {
            // Cleared before anything else, otherwise the call at the end of this handler would
            // stop at its own guard.
            uploading_ = false;
            UploadAnswer answer;
            answer.gameId = gameIdOf(sent);
            answer.status = reply.status;
            answer.accepted = reply.ok;
            if (reply.ok) {
                const auto j = nlohmann::json::parse(reply.body, nullptr, false);
                // `won` stays empty when the server accepts the run without a boolean result,
                // which is different from a loss.
                if (j.is_object() && j.contains("Won") && j["Won"].is_boolean())
                    answer.won = j["Won"].get<bool>();
            } else {
                answer.why = reply.error.empty() ? "status " + std::to_string(reply.status) : reply.error;
            }
            // Status 0, 503 or 429 ends here with the queue untouched, and no new attempt starts
            // from this handler; the next found game or saved run starts one. A 404 goes on and is
            // removed like an accepted run.
            if (!reply.ok && !isFinalRefusal(reply.status)) {
                Log::warning("multiplayer: upload not acknowledged (" + answer.why +
                             "); it is sent again later");
                answer.willRetry = true;
                UploadAnswered.raise(answer);
                return;
            }
            if (!reply.ok) Log::warning("multiplayer: upload refused (" + answer.why + ")");
            // Read again because SaveGame may have added a run while this one was on its way;
            // storing the queue from before the request would lose it.
            Queue now = loadQueue();
            // Removes the front only if it is still the form that was sent, so a queue changed in
            // the meantime does not lose another run.
            if (!now.empty() && now.front() == sent) now.erase(now.begin());
            storeQueue(now);
            UploadAnswered.raise(answer);
            // Goes on to the next oldest form until the queue is empty. If a listener of
            // UploadAnswered has already started an upload, the guard makes this do nothing.
            sendPendingUploads();
        });
}

// Distance and bet come from SelectedRoomType as it is now, and it is not compared with the game's
// own RoomID, so the selection must stay on that room until the race is prepared.
std::optional<MultiplayerGame> MultiplayerConnection::raceGame() const {
    if (!gameData || !SelectedRoomType || SelectedRoomType->TargetDistance <= 0) return std::nullopt;
    MultiplayerGame game;
    game.GameID = gameData->GameID;
    game.Seed = gameData->Seed;
    game.IsPlayer1 = gameData->IsPlayer1;
    game.TargetDistance = static_cast<float>(SelectedRoomType->TargetDistance);
    game.Bet = SelectedRoomType->Bet;
    game.SelfCarData = CarData;
    game.OpponentCarData = gameData->Opponent.CarData;
    game.OpponentName = gameData->Opponent.Name;
    game.opponentRun = gameData->MultiplayerData;
    return game;
}

}  // namespace ks
