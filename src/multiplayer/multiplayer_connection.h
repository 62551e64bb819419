#pragma once
// The game's client of the multiplayer part of the game server: find game, cancel, rematch and the run
// upload. One object for the whole run of the app (it belongs to no scene), so a race left right after the
// finish loses nothing: every upload is first queued in the profile and sent until the server answers it,
// also at the next start. Requests run on the shared HTTP client; their replies are handled on the main
// thread between frames. Every form carries "user_id" and "pass" first.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "multiplayer/game_data.h"
#include "multiplayer/multiplayer_game.h"
#include "platform/engine/event.h"
#include "platform/net/http_client.h"
#include "platform/render/texture.h"
#include "services/multi_player_game_type.h"

namespace ks {

/// How the server answered one queued upload.
struct UploadAnswer {
    int32_t gameId = 0;
    bool accepted = false;    // stored, or the same upload again answered as the first
    int status = 0;           // 0 when no answer came
    std::optional<bool> won;  // the server's own result of the game, when it accepted the run
    std::string why;          // why it was refused or not answered; empty when accepted
    bool willRetry = false;   // not answered: the run stays queued and is sent again
};

class MultiplayerConnection : public RunUpload, public RematchRequests {
  public:
    /// The live client, created on first use.
    static MultiplayerConnection& instance();
    /// Drops the client and its requests (tests; the next instance() starts idle).
    static void resetInstance();

    // The multiplayer choices of the menus, kept for the whole app.
    MultiPlayerCarData CarData;
    std::optional<MultiPlayerGameType> SelectedRoomType;
    /// The current game: replaced by every found game and every successful rematch.
    std::optional<GameData> gameData;
    bool IsRematchRequested = false;

    // The two cars' pictures from the picture maker, from the side and from above: made for the matching
    // screen and shown again by the race's progress bar and result, so a game draws each car once. They
    // stay across scene loads until a car with another look replaces them (a repaint, a new opponent).
    RenderTexturePtr SelfCarPicture, SelfCarTopPicture;
    RenderTexturePtr OpponentCarPicture, OpponentCarTopPicture;
    /// Keeps the player's pictures in step with `car`: drawn when its model, paint, decal or rims differ
    /// from the car last pictured, kept as they are otherwise (the stats are not in the picture).
    void keepSelfCarPictures(const MultiPlayerCarData& car);
    /// The same for the opponent's car; none (or no model) forgets the opponent's pictures.
    void keepOpponentCarPictures(const std::optional<MultiPlayerCarData>& car);

    /// A game was found; from here on the game is committed (the bet may be taken).
    static inline Event<const GameData&> GameReady;
    /// The search failed: no answer, a refusal, or a reply that is not a usable game.
    static inline Event<> GameNotFound;
    /// The server answered a queued upload, or it could not be delivered this time.
    static inline Event<const UploadAnswer&> UploadAnswered;

    /// Why the last search or rematch failed ("status 503", a connection error, what was wrong with the
    /// reply); empty after a success.
    std::string lastFailure;

    /// Asks for an opponent in SelectedRoomType; the answer comes as GameReady or GameNotFound.
    void FindRandomOpponent();
    /// Stops a running search; its reply is never handled as a game. A game the server made for it all the
    /// same is cancelled there, so nothing of the search stays behind.
    void CancelFindRandomOpponent();
    bool isSearching() const { return searching_; }

    /// Gives the current game back to the server before it is raced (its race cannot start here, or its
    /// bet cannot be paid) and forgets it, so the server keeps nothing of it.
    void GiveBackGame();
    /// Makes the current game the one the next multiplayer race scene races, with its run going to this
    /// client and its rematches asked of it. False without a game or a distance room.
    bool prepareRace();

    /// Asks the server how many players are in each room now; the answer updates onlineByRoom and raises
    /// OnlineChanged. A failed request changes nothing.
    void RefreshRoomsOnline();
    /// Live players per room id, as last answered by the server.
    std::map<int, int> onlineByRoom;
    static inline Event<> OnlineChanged;

    /// A new game against the current game's opponent (the server picks the opponent from its own record).
    void RematchOpponent(std::function<void(bool)> callback) override;
    /// A rematch request is waiting for the server's answer.
    bool isRematchPending() const { return !rematch_.ready(); }
    /// Queues the run of the current game in the profile and sends the queue.
    void SaveGame(const std::vector<uint8_t>& carPositions, const std::vector<uint8_t>& ingameData,
                  bool didWin, bool didFinish) override;
    /// Sends the uploads still queued (the app's start, and after each found game).
    void sendPendingUploads();
    size_t pendingUploads() const;
    /// An upload is on its way to the server.
    bool isUploading() const { return uploading_; }

    /// The race the current game describes, for the race scene (empty without a game or a room).
    std::optional<MultiplayerGame> raceGame() const;

    /// A car as the other player will see it: its model, look and upgraded stats.
    static MultiPlayerCarData carDataOf(const ks::CarData& car);

    /// The JSON writer's text of a car, fields in declaration order.
    static std::string carJson(const MultiPlayerCarData& car);

  private:
    /// What a car picture shows of a car.
    struct PicturedLook {
        std::string model;
        int32_t color = 0, decal = 0, tire = 0;
        bool operator==(const PicturedLook&) const = default;
    };
    static void keepPictures(const std::optional<MultiPlayerCarData>& car, std::optional<PicturedLook>& shown,
                             RenderTexturePtr& side, RenderTexturePtr& top);

    FormFields credentials() const;
    void handleFound(const HttpReply& reply, int32_t room);
    /// The reply of a search that was cancelled: a game in it is given back to the server.
    void giveBack(const HttpReply& reply, int32_t room);

    bool searching_ = false;
    HttpRequest search_;
    HttpRequest rematch_;
    HttpRequest upload_;
    HttpRequest online_;
    std::vector<HttpRequest> abandoned_;  // cancelled searches still waiting for their reply
    /// Counts searches, so the reply of a cancelled one is told from the current one's.
    uint64_t searchNumber_ = 0;
    bool uploading_ = false;
    std::optional<PicturedLook> selfPictured_, opponentPictured_;
};

}  // namespace ks
