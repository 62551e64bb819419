/*
 * Builds the level tiles and turns presses on them into purchases, downloads or a chosen level.
 * Layout, states and looks are separate steps: build() makes the widgets, readLevelStates() fills
 * the flags in levels from the profile and the bundle cache, and updateLevelPreviews() shows those
 * flags, so a changed flag is not visible until the last of these runs again. A press runs as a
 * routine that can wait across frames for a download while update() moves that tile's bar. The
 * counter choices_ tells such a routine whether the player has moved on in the meantime. The
 * chosen level goes both to the profile, which remembers it, and to
 * ApplicationController::selectedLevel.
 */
#include "menus/level_menu_controller.h"

#include "data/bundle_cache.h"
#include "data/data_controller.h"
#include "data/level_library.h"
#include "menus/level_picture.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/popup_controller.h"
#include "menus/shared_menus_controller.h"
#include "menus/store_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/l10n/localization.h"
#include "services/application_controller.h"
#include "services/game_server_address.h"
#include "services/level_download.h"

namespace ks {

namespace {
using H = HudWidgets;
// Sizes are in canvas units; a tile and its gap make a step of 196 + 16 = 212 from one tile to the
// next.
constexpr Vec2 tileSize{196, 270};
constexpr float tileGap = 16;
const Color selectedFrame = H::accent;

}  // namespace

// The pointer itself is the flag: levelPressed() sets it when a download starts and resets it once
// the wait is over, after success and failure alike.
bool LevelData::isDownloading() const { return downloader != nullptr; }

// The returned list is one static vector that is emptied and filled again by each call, so a
// reference kept from an earlier call sees the new contents. build() takes its own copy in tiles_
// for that reason.
const std::vector<LevelMenuController::LevelTile>& LevelMenuController::levelTiles() {
    // The tiles are the levels of the manifest, in its order; a game whose manifest is missing still offers
    // its built-in levels.
    static std::vector<LevelTile> tiles;
    tiles.clear();
    for (const LevelManifest::Entry& e : BundleCache::manifest().levels)
        tiles.push_back({e.id, e.tile.price, e.tile.released, e.tile.streamed, e.tile.preview});
    // The fallback marks its levels as not streamed, so readLevelStates() counts them as
    // downloaded and a press asks for no bundle. A name the library does not know is left out.
    if (tiles.empty())
        for (const char* id : {"village", "desert", "city"})
            if (auto level = LevelLibrary::find(id))
                tiles.push_back({id, level->tile.price, level->tile.released, false, level->tile.preview});
    return tiles;
}

// For the id "desert" the path is "/bundle/scene/desert" followed by the bundle extension.
std::string LevelMenuController::levelDownloadUrl(const std::string& levelID) {
    return GameServerAddress::urlFor("/bundle/scene/" + levelID + LevelBundle::extension);
}

LevelMenuController* LevelMenuController::instance() {
    return cachedInstance<LevelMenuController>(instance_);
}

void LevelMenuController::build() {
    Widget& root = screen_.build("levelScreen");
    containerGO = &root;
    MenuLook::title(root, "chooselevel");
    tiles_ = levelTiles();
    const auto& tiles = tiles_;
    // Width of the whole row, gaps included, used to centre it. With three tiles it is 3 * 196 + 2
    // * 16 = 620, and the tile centres below come out at -310 + 98 = -212, then 0, then 212.
    const float total =
        static_cast<float>(tiles.size()) * tileSize.x + static_cast<float>(tiles.size() - 1) * tileGap;
    levels.clear();
    levels.reserve(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        const LevelTile& t = tiles[i];
        LevelData level;
        level.id = t.id;
        level.price = t.price;
        level.isReleased = t.released;
        level.streamed = t.streamed;
        const float x = -total / 2 + tileSize.x / 2 + static_cast<float>(i) * (tileSize.x + tileGap);
        // The frame shares the tile's position but is 12 units larger both ways, which leaves a
        // rim around the selected tile.
        Panel& frame = H::panel(root, "levelFrame_" + t.id, selectedFrame, {0.5f, 0.5f}, {x, 10},
                                tileSize + Vec2{12, 12}, {0.5f, 0.5f}, 22);
        level.selectedBG = &frame;
        // The press handler captures a copy of the id and looks the level up when pressed, so it
        // holds no pointer into levels, which onDestroy() empties.
        const std::string id = t.id;
        Button& tile = MenuLook::tile(root, "levelTile_" + t.id, {0.5f, 0.5f}, {x, 10}, tileSize,
                                      [this, id] { buttonLevelClicked(id); });
        level.containerGO = &tile;
        Panel& img =
            H::panel(tile, "img", t.preview, {0.5f, 1}, {0, -10}, {tileSize.x - 20, 170}, {0.5f, 1}, 14);
        level.img = &img;
        // The download bar covers the preview from the top and shrinks as the download goes on.
        Panel& progress = H::panel(img, "downloadProgress", Color{0.02f, 0.03f, 0.06f, 0.7f}, {0.5f, 0.5f},
                                   {0, 0}, {tileSize.x - 20, 170});
        progress.stretch();
        progress.fillMethod = Image::FillMethod::Vertical;
        progress.fillOrigin = 1;
        level.downloadProgress = &progress;
        Text& name = H::termLabel(tile, "levelName", "level_" + t.id, 28, H::textLight, true);
        name.setAnchors({0, 0}, {1, 0});
        name.pivot = {0.5f, 0};
        name.sizeDelta = {-10, 50};
        name.anchoredPosition = {0, 34};
        Panel& lock =
            H::panel(img, "lockIcon", Color{0.05f, 0.06f, 0.1f, 0.85f}, {0.5f, 0.5f}, {0, 18}, {64, 64});
        lock.sprite = H::disc();
        H::label(lock, "lockSymbol", "$", 34, H::coin, true).shadow = false;
        level.lockIcon = &lock;
        Widget& lockInfo = tile.add<Widget>("lockInfo");
        lockInfo.setRect({0.5f, 0}, {0, 14}, {tileSize.x - 20, 28}, {0.5f, 0});
        level.price_ = &H::label(lockInfo, "price", "", 22, H::coin, true);
        level.lockInfo = &lockInfo;
        Panel& dl =
            H::panel(img, "downloadIcon", Color{0.05f, 0.06f, 0.1f, 0.85f}, {0.5f, 0.5f}, {0, 18}, {64, 64});
        dl.sprite = H::disc();
        H::label(dl, "downloadSymbol", "v", 34, H::textLight, true).shadow = false;
        level.downloadIcon = &dl;
        Text& dlLabel = H::termLabel(tile, "downloadLabel", "download", 20, H::textLight, true);
        dlLabel.setAnchors({0, 0}, {1, 0});
        dlLabel.pivot = {0.5f, 0};
        dlLabel.sizeDelta = {-10, 28};
        dlLabel.anchoredPosition = {0, 12};
        level.downloadLabel = &dlLabel;
        Text& dev = H::termLabel(img, "development", "verysoon", 24, H::textLight, true);
        dev.wrap = true;
        level.development = &dev;
        // Entry i of levels belongs to entry i of tiles_; updateLevelPreviews() reads both by the
        // same index, so no tile may be skipped in this loop.
        levels.push_back(level);
    }
    MenuLook::backButton(root, "levelBackButton", [this] { buttonBackClicked(); });
    nextButton = &MenuLook::nextButton(root, "levelNextButton", [this] { buttonNextClicked(); });
    nextButtonText = nextButton->findAs<Text>("label");
    // The screen starts hidden with its states still unread; display() refreshes the tiles before
    // it shows them.
    root.setActive(false);
}

// readLevelStates() walks the entries that build() creates, so it has to come after it.
void LevelMenuController::awake() {
    instance_ = Ref<LevelMenuController>(this);
    BundleCache::removeLeftovers();
    build();
    readLevelStates();
}

// Moves the bar and percentage of the running downloads. At a progress of 0.25 the bar still
// covers 0.75 of the picture and the label reads "%25"; fractions of a percent are cut off.
void LevelMenuController::update() {
    for (LevelData& l : levels) {
        if (!l.isDownloading()) continue;
        const float p = l.downloader->progress();
        // A complete download is left to levelPressed(), which resets the downloader and redraws
        // the tile.
        if (p >= 1) continue;
        l.downloadProgress->fillAmount = 1 - p;
        l.downloadLabel->text = "%" + std::to_string(static_cast<int>(p * 100));
    }
}

// Clearing containerGO makes isOpen() false, and emptying levels makes levelFromID() return null,
// which levelPressed() checks for after its wait.
void LevelMenuController::onDestroy() {
    screen_.release();
    containerGO = nullptr;
    levels.clear();
}

// The result points into levels and is valid while that vector is left alone; null means no tile
// has this id. Look it up again after a wait instead of keeping it.
LevelData* LevelMenuController::levelFromID(const std::string& levelID) {
    for (LevelData& l : levels)
        if (l.id == levelID) return &l;
    return nullptr;
}

// Updates the flags alone, so updateLevelPreviews() has to follow before the tiles show them. A
// price of zero or less counts as unlocked without asking the profile, and a level that is not
// streamed counts as downloaded.
void LevelMenuController::readLevelStates() {
    DataController& profile = DataController::instance();
    for (LevelData& l : levels) {
        l.isUnlocked = l.price <= 0 || profile.isLevelUnlocked(l.id);
        // A cached bundle shows the level as available; it is checked when the level is loaded.
        l.isDownloaded = !l.streamed || LevelLibrary::isLoaded(l.id) || BundleCache::isCached(l.id);
    }
}

// Shows the flags on the tiles in a fixed order of precedence: an unreleased level shows neither
// lock nor download, and a locked one shows its price but no download. The lock and download icons
// share one spot on the picture, and these conditions keep them from showing together.
void LevelMenuController::updateLevelPreviews() {
    const std::string last = DataController::instance().lastSelectedLevel();
    for (size_t i = 0; i < levels.size(); ++i) {
        LevelData& l = levels[i];
        const Color preview = tiles_[i].preview;
        const bool available = l.isReleased && l.isUnlocked && l.isDownloaded;
        l.development->setActive(!l.isReleased);
        l.lockIcon->setActive(l.isReleased && !l.isUnlocked);
        l.lockInfo->setActive(l.isReleased && !l.isUnlocked);
        if (l.isReleased && !l.isUnlocked) l.price_->text = formatN0(l.price);
        const bool waiting = l.isReleased && l.isUnlocked && !l.isDownloaded;
        l.downloadIcon->setActive(waiting && !l.isDownloading());
        l.downloadLabel->setActive(waiting);
        l.downloadProgress->setActive(waiting);
        // update() writes percentages over the label's text, so the term and the full bar are put
        // back here once no download runs. During a download both are left to update().
        if (waiting && !l.isDownloading()) {
            l.downloadLabel->setTerm("download");
            l.downloadProgress->fillAmount = 1;
        }
        // The level's picture, grey while it cannot be raced; painted from its colour alone until a streamed
        // level's description has come with its bundle.
        l.img->sprite = LevelPicture::of(l.id, LevelLibrary::find(l.id), preview, !available);
        l.img->color = Color{1, 1, 1, 1};
        const bool selected = l.id == last;
        l.selectedBG->setActive(selected);
        // Redrawing also carries the remembered level over to the application, so it is set as
        // soon as the screen is displayed, before any press.
        if (selected) ApplicationController::selectedLevel = l.id;
    }
}

// Next needs a remembered level that still has a tile; an empty id, or one no longer in the list,
// dims the button.
void LevelMenuController::updateNextButton() {
    const bool any = !DataController::instance().lastSelectedLevel().empty() &&
                     levelFromID(DataController::instance().lastSelectedLevel()) != nullptr;
    nextButton->interactable = any;
    nextButtonText->alpha = any ? 1.0f : 0.3f;
    nextButtonText->shadow = any;
}

void LevelMenuController::display() {
    MenuController::menuState = MenuState::LEVELSELECT;
    // The profile may have changed since the menu opened (a level bought elsewhere).
    readLevelStates();
    updateLevelPreviews();
    updateNextButton();
    containerGO->setActive(true);
    if (SharedMenusController* bar = SharedMenusController::instance()) {
        bar->setSignInActive(true);
        bar->displayCenterBG();
    }
    MenuEvents::screenChanged.raise();
}

void LevelMenuController::hide() {
    // Leaving counts as a choice, so a download that ends later marks its tile ready but does not
    // pull the player to the mode screen.
    ++choices_;
    containerGO->setActive(false);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->hideCenterBG();
}

void LevelMenuController::buttonLevelClicked(const std::string& levelName) {
    if (!levelFromID(levelName)) return;
    startRoutine(levelPressed(levelName));
}

// The id is taken by value because the routine outlives the call that started it and needs the id
// again after waiting.
Routine LevelMenuController::levelPressed(std::string id) {
    LevelData* level = levelFromID(id);
    if (!level || !level->isReleased) co_return;
    // A press while the level's download runs is ignored: the download selects nothing when it ends.
    if (level->isDownloading()) co_return;
    DataController& profile = DataController::instance();
    if (!level->isUnlocked) {
        // Exactly enough coins will do: 500 coins buy a level priced 500. The purchase ends the
        // press, so selecting the level takes another one.
        if (profile.coins() >= level->price) {
            profile.removeCoins(level->price, CoinTransactionType::LEVELPURCHASE);
            profile.unlockLevel(level->id);
            level->isUnlocked = true;
            updateLevelPreviews();
            MenuEvents::soundRequested.raise(AudioType::UI_PURCHASE);
            co_return;
        }
        StoreController::offerWhenCoinsShort("notenoughcoinsforitem");
        co_return;
    }
    // The cache first: a bundle kept from an earlier run is checked and loaded; one that fails its check
    // is deleted and downloaded again.
    const bool ready = !level->streamed || LevelLibrary::isLoaded(level->id) ||
                       (level->isDownloaded && BundleCache::ensureLoaded(level->id).empty());
    if (!ready) {
        // Also needed when a cached bundle has just failed its check: the flag was true until now,
        // and the tile would go on looking ready during the new download.
        level->isDownloaded = false;
        // If this is 4 and the player picks a ready level during the wait, the count becomes 5 and
        // this routine stops after marking its tile. Of two downloads started at 4, the first to
        // end is selected and raises the count, so the second selects nothing.
        const unsigned choicesAtPress = choices_;
        auto download = std::make_shared<LevelDownload>(level->id, levelDownloadUrl(level->id));
        // Set before the redraw, so the tile hides its download icon at once and further presses
        // on it are ignored.
        level->downloader = download;
        updateLevelPreviews();
        // The frame's own shared pointer keeps the download alive; the condition only looks at it (a
        // shared pointer captured in the awaited temporary is released twice by GCC 12's coroutines).
        const LevelDownload* running = download.get();
        co_await WaitUntil{[running] { return running->done(); }};
        level = levelFromID(id);
        if (!level) co_return;
        // Reset before either redraw below: after an error the tile then returns to its download
        // label and full bar, and a new press can try again.
        level->downloader.reset();
        if (!download->error().empty()) {
            updateLevelPreviews();
            showDownloadError(download->error());
            co_return;
        }
        level->isDownloaded = true;
        updateLevelPreviews();
        // Finished after the player chose something else or left the screen: the tile is ready, and the
        // player's choice stands.
        if (choices_ != choicesAtPress || !isOpen()) co_return;
    }
    ++choices_;
    ApplicationController::selectedLevel = level->id;
    profile.setLastSelectedLevel(level->id);
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::MODESELECT);
}

// The error text is appended as given, so a caller that holds a term translates it first, as
// prepareLevel() does.
void LevelMenuController::showDownloadError(const std::string& error) {
    PopupController::display("error", tr("leveldownloaderror") + error);
    PopupController::addButton("ok", nullptr, PopupButtonColor::GRAY);
}

bool LevelMenuController::prepareLevel(const std::string& levelID) {
    const std::string error = BundleCache::ensureLoaded(levelID);
    if (error.empty()) return true;
    if (LevelData* level = levelFromID(levelID)) level->isDownloaded = false;
    updateLevelPreviews();
    showDownloadError(tr(error));
    return false;
}

void LevelMenuController::buttonNextClicked() {
    const std::string last = DataController::instance().lastSelectedLevel();
    LevelData* level = levelFromID(last);
    if (!level) return;
    // The bundle of a streamed level is loaded, and checked, before its scene could be asked for.
    if (!prepareLevel(last)) return;
    // Counts as a choice, so a download still running will not replace this level when it ends.
    ++choices_;
    ApplicationController::selectedLevel = last;
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::MODESELECT);
}

// The remembered level stays as it was, and choices_ is raised in hide(), not here.
void LevelMenuController::buttonBackClicked() {
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::CARSELECT);
}

}  // namespace ks
