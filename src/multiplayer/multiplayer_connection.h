#pragma once
// The game's client of the multiplayer part of the game server: find game, cancel, rematch and the run
// upload. One object for the whole run of the app (it belongs to no scene), so a race left right after the
// finish loses nothing: every upload is first queued in the profile and sent until the server answers it,
// also at the next start. Requests run on the shared HTTP client; their replies are handled on the main
// thread between frames. Every form carries "user_id" and "pass" first.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "multiplayer/game_data.h"
#include "multiplayer/multiplayer_game.h"
#include "platform/engine/event.h"
#include "platform/net/http_client.h"
#include "services/multi_player_game_type.h"

namespace ks {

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

    /// A game was found; from here on the game is committed (the bet may be taken).
    static inline Event<const GameData&> GameReady;
    /// The search failed: no answer, a refusal, or a reply that is not a usable game.
    static inline Event<> GameNotFound;

    /// Asks for an opponent in SelectedRoomType; the answer comes as GameReady or GameNotFound.
    void FindRandomOpponent();
    /// Stops a running search; its reply, if any, is never handled.
    void CancelFindRandomOpponent();
    bool isSearching() const { return searching_; }

    /// A new game against the current game's opponent (the server picks the opponent from its own record).
    void RematchOpponent(std::function<void(bool)> callback) override;
    /// Queues the run of the current game in the profile and sends the queue.
    void SaveGame(const std::vector<uint8_t>& carPositions, const std::vector<uint8_t>& ingameData,
                  bool didWin, bool didFinish) override;
    /// Sends the uploads still queued (the app's start, and after each found game).
    void sendPendingUploads();
    size_t pendingUploads() const;

    /// The race the current game describes, for the race scene (empty without a game or a room).
    std::optional<MultiplayerGame> raceGame() const;

    /// The JSON writer's text of a car, fields in declaration order.
    static std::string carJson(const MultiPlayerCarData& car);

  private:
    FormFields credentials() const;
    void handleFound(const HttpReply& reply, int32_t room);

    bool searching_ = false;
    HttpRequest search_;
    HttpRequest rematch_;
    HttpRequest upload_;
    bool uploading_ = false;
};

}  // namespace ks
