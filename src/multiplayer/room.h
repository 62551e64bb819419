#pragma once
// One tile of the rooms screen: the room's level as a picture with its target on it, the room's name in
// its colour, the players online, the bet and what the winner is paid; a room whose level the player has
// not unlocked shows what unlocks it instead of the bet.
#include <functional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "services/multi_player_game_type.h"

namespace ks {

class Room {
  public:
    static constexpr Vec2 size{200, 214};

    MultiPlayerGameType GameType;
    Button* tile = nullptr;
    Image* BgImage = nullptr;
    Image* OverlayImage = nullptr;
    Text* NameLabel = nullptr;
    Text* OnlineCountText = nullptr;
    Text* WinnerPaidText = nullptr;
    Text* TargetText = nullptr;
    Text* BetText = nullptr;
    Button* InfoClickable = nullptr;
    Text* RoomLockedDescription = nullptr;
    Text* LockedPriceText = nullptr;  // the coins that unlock the level
    Widget* LockedGroup = nullptr;
    Widget* UnlockedGroup = nullptr;
    /// Shown while the room's level is downloaded: a bar filling over the picture and the percentage.
    Widget* DownloadGroup = nullptr;
    Image* DownloadBar = nullptr;
    Text* DownloadText = nullptr;

    /// Builds the tile's widgets under `parent`; `onClick` is the tile's press.
    void build(Widget& parent, const std::string& name, Vec2 position, std::function<void()> onClick);
    /// Shows `gameType` on the tile, locked or not as the profile says.
    void Setup(const MultiPlayerGameType& gameType);
    /// The players online, as the settings or the server last said.
    void setOnline(int players);
    /// The level's download: hidden when `progress` is negative, else 0 to 1.
    void setDownload(float progress);
    /// The info button: how the room is won.
    void InfoClickableClicked() const;
};

}  // namespace ks
