#pragma once
// One multiplayer game as the game server describes it: the other player, their car and recorded run, the
// shared traffic seed and the sides. The reply comes from the network and names another player's data,
// so reading checks it whole: a reply that is not a usable game is "game not found", never a race
// against nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "multiplayer/multi_player_car_data.h"
#include "multiplayer/multiplayer_data.h"

namespace ks {

class CarData;

struct GameUserData {
    int32_t UserID = 0;
    std::string Name;
    std::string Country;
    int32_t Wins = 0;
    std::string PictureURL;  // empty unless an http(s) address
    MultiPlayerCarData CarData;
};

struct GameData {
    int32_t GameID = 0;
    int32_t RoomID = 0;
    bool IsPlayer1 = true;
    GameUserData Opponent;
    ks::MultiplayerData MultiplayerData;
    int32_t Seed = 0;
    bool SelfFinished = false;
};

/// The catalogue's car of a model, or nullptr for a model the game does not have.
using CarLookup = std::function<const CarData*(const std::string& model)>;

/// The game of a find-game or rematch reply, or none with the reason in `why`: the reply must be an object
/// with a positive `GameID`, the asked room, an opponent whose car is a model of the catalogue, and a
/// recorded run of whole samples (at least one). Item ids outside the model's lists read as 0, the standard
/// item; names are cut to 64 characters; a picture address that is not http(s) is dropped.
std::optional<GameData> readGameData(const std::string& reply, int32_t askedRoom, const CarLookup& cars,
                                     std::string& why);

}  // namespace ks
