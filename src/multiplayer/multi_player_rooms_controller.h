#pragma once
// The rooms screen: one tile per room the server settings offer and this game can race (a level it has and
// a distance to race to), with the players online that the server counts live. A tile starts the matching
// for its room, says why it cannot (too few coins for the bet), or unlocks its level for coins.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "menus/menu_screen.h"
#include "multiplayer/room.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "race/hud_screen_root.h"

namespace ks {

class LevelDownload;

class MultiPlayerRoomsController : public BehaviourOf<MultiPlayerRoomsController>, public MenuScreen {
  public:
    static MultiPlayerRoomsController* instance();

    /// Coins that unlock each level from a room's tile.
    static const std::map<std::string, int>& levelPrices();
    /// A room the game can race: a level of the game whose race can be loaded, and a distance to race to
    /// (a race to a score has no finish yet and would be won at the start).
    static bool isPlayable(const MultiPlayerGameType& room);
    /// How often the players online are asked again while the screen shows (real seconds).
    static constexpr float onlineRefreshSeconds = 30;

    Widget* Container = nullptr;
    Widget* RoomsContainer = nullptr;
    Text* StatusText = nullptr;
    /// The tiles shown, in the settings' order.
    std::vector<std::shared_ptr<Room>> rooms;

    void Display();
    static void Hide();
    void ButtonBackClicked();
    void RoomClicked(const MultiPlayerGameType& room);
    void updateContents();
    /// Puts the live players online on the tiles.
    void updateOnlineCounts();

    // The menu's view of the screen.
    void displayScreen() override { Display(); }
    void hideScreen() override { Hide(); }
    bool isScreenShown() const override { return isShown(); }
    void screenBackPressed() override { ButtonBackClicked(); }
    bool isShown() const { return Container && Container->activeSelf(); }

    void awake() override;
    void update() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    /// The level's download that a room's press started, or none.
    const std::shared_ptr<LevelDownload>& levelDownload() const { return download_; }

  private:
    void build();
    void unlockLevel(const std::string& level);
    /// Goes on to the matching for `room`, its level made raceable first (a streamed level's bundle from
    /// the cache, or downloaded with its progress on the tile).
    Routine chooseRoom(MultiPlayerGameType room);
    void showProgress();
    static inline Ref<MultiPlayerRoomsController> instance_;
    HudScreenRoot screen_;
    Subscriptions subscriptions_;
    float nextRefresh_ = 0;
    std::shared_ptr<LevelDownload> download_;
    int downloadRoom_ = 0;
    /// Counts the player's choices, so a download that ends after another choice goes on to nothing.
    unsigned choices_ = 0;
};

}  // namespace ks
