#pragma once
// The level screen: one tile per level, each in development, locked behind a coin price, waiting for its
// download, downloading (with a progress bar and percentage), or ready. A press buys a locked level (the
// level is not selected yet), downloads a streamed one, or selects a ready one and goes on to the mode
// screen. Next goes on with the level selected last time.
#include <string>
#include <vector>

#include "menus/level_data.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "race/hud_screen_root.h"

namespace ks {

class LevelMenuController : public BehaviourOf<LevelMenuController> {
  public:
    static LevelMenuController* instance();

    /// What a tile is before the profile and the bundle cache are read.
    struct LevelTile {
        std::string id;
        int price = 0;
        bool released = true;
        bool streamed = false;
        Color preview;  // the preview's main colour
    };
    /// The game's level tiles, in screen order.
    static const std::vector<LevelTile>& levelTiles();

    Widget* containerGO = nullptr;
    std::vector<LevelData> levels;
    Button* nextButton = nullptr;
    Text* nextButtonText = nullptr;

    void display();
    void hide();
    bool isOpen() const { return containerGO && containerGO->activeSelf(); }
    void buttonLevelClicked(const std::string& levelName);
    void buttonNextClicked();
    void buttonBackClicked();
    LevelData* levelFromID(const std::string& levelID);
    void updateLevelPreviews();
    void updateNextButton();
    /// Reads the unlocks from the profile and the downloads from the bundle cache.
    void readLevelStates();
    /// The game server's address of the level's bundle.
    static std::string levelDownloadUrl(const std::string& levelID);
    /// Makes the level raceable (a streamed level's cached bundle is checked and loaded); on failure shows
    /// the download error and returns false, and the tile goes back to waiting for its download.
    bool prepareLevel(const std::string& levelID);

    void awake() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    Routine levelPressed(std::string id);
    void showDownloadError(const std::string& error);
    /// Counts the player's choices (a level selected, the screen left): a download that finds it changed
    /// when it ends came too late to choose for the player.
    unsigned choices_ = 0;
    std::vector<LevelTile> tiles_;
    static inline Ref<LevelMenuController> instance_;
    HudScreenRoot screen_;
};

}  // namespace ks
