#include "menus/level_menu_controller.h"

#include "data/data_controller.h"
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

namespace ks {

namespace {
using H = HudWidgets;
constexpr Vec2 tileSize{196, 270};
constexpr float tileGap = 16;
const Color selectedFrame = H::accent;

Color desaturated(Color c) {
    const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    return {grey * 0.7f, grey * 0.7f, grey * 0.72f, 1};
}
}  // namespace

bool LevelData::isDownloading() const { return downloader != nullptr; }

const std::vector<LevelMenuController::LevelTile>& LevelMenuController::levelTiles() {
    static const std::vector<LevelTile> tiles = {
        {"village", 0, true, false, Color::hex(0x6fae4a)},
        {"desert", 5000, true, false, Color::hex(0xe0a14a)},
        {"city", 15000, true, false, Color::hex(0x5a7fb8)},
        {"winter", 0, true, false, Color::hex(0xc8dcef)},
    };
    return tiles;
}

LevelMenuController* LevelMenuController::instance() {
    return cachedInstance<LevelMenuController>(instance_);
}

void LevelMenuController::build() {
    Widget& root = screen_.build("levelScreen");
    containerGO = &root;
    MenuLook::title(root, "chooselevel");
    const auto& tiles = levelTiles();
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
        Panel& frame = H::panel(root, "levelFrame_" + t.id, selectedFrame, {0.5f, 0.5f}, {x, 10},
                                tileSize + Vec2{12, 12}, {0.5f, 0.5f}, 22);
        level.selectedBG = &frame;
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
        levels.push_back(level);
    }
    MenuLook::backButton(root, "levelBackButton", [this] { buttonBackClicked(); });
    nextButton = &MenuLook::nextButton(root, "levelNextButton", [this] { buttonNextClicked(); });
    nextButtonText = nextButton->findAs<Text>("label");
    root.setActive(false);
}

void LevelMenuController::awake() {
    instance_ = Ref<LevelMenuController>(this);
    build();
    readLevelStates();
}

void LevelMenuController::onDestroy() {
    screen_.release();
    containerGO = nullptr;
    levels.clear();
}

LevelData* LevelMenuController::levelFromID(const std::string& levelID) {
    for (LevelData& l : levels)
        if (l.id == levelID) return &l;
    return nullptr;
}

void LevelMenuController::readLevelStates() {
    DataController& profile = DataController::instance();
    for (LevelData& l : levels) {
        l.isUnlocked = l.price <= 0 || profile.isLevelUnlocked(l.id);
        if (!l.streamed) l.isDownloaded = true;
    }
}

void LevelMenuController::updateLevelPreviews() {
    const std::string last = DataController::instance().lastSelectedLevel();
    const auto& tiles = levelTiles();
    for (size_t i = 0; i < levels.size(); ++i) {
        LevelData& l = levels[i];
        const Color preview = tiles[i].preview;
        const bool available = l.isReleased && l.isUnlocked && l.isDownloaded;
        l.development->setActive(!l.isReleased);
        l.lockIcon->setActive(l.isReleased && !l.isUnlocked);
        l.lockInfo->setActive(l.isReleased && !l.isUnlocked);
        if (l.isReleased && !l.isUnlocked) l.price_->text = formatN0(l.price);
        const bool waiting = l.isReleased && l.isUnlocked && !l.isDownloaded;
        l.downloadIcon->setActive(waiting && !l.isDownloading());
        l.downloadLabel->setActive(waiting);
        l.downloadProgress->setActive(waiting);
        if (waiting && !l.isDownloading()) {
            l.downloadLabel->setTerm("download");
            l.downloadProgress->fillAmount = 1;
        }
        l.img->color = available ? preview : desaturated(preview);
        const bool selected = l.id == last;
        l.selectedBG->setActive(selected);
        if (selected) ApplicationController::selectedLevel = l.id;
    }
}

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
    containerGO->setActive(false);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->hideCenterBG();
}

void LevelMenuController::buttonLevelClicked(const std::string& levelName) {
    if (!levelFromID(levelName)) return;
    startRoutine(levelPressed(levelName));
}

Routine LevelMenuController::levelPressed(std::string id) {
    LevelData* level = levelFromID(id);
    if (!level || !level->isReleased) co_return;
    // A press while the level's download runs is ignored: the download selects nothing when it ends.
    if (level->isDownloading()) co_return;
    DataController& profile = DataController::instance();
    if (!level->isUnlocked) {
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
    if (!level->isDownloaded) co_return;
    ApplicationController::selectedLevel = level->id;
    profile.setLastSelectedLevel(level->id);
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::MODESELECT);
}

void LevelMenuController::buttonNextClicked() {
    const std::string last = DataController::instance().lastSelectedLevel();
    LevelData* level = levelFromID(last);
    if (!level) return;
    ApplicationController::selectedLevel = last;
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::MODESELECT);
}

void LevelMenuController::buttonBackClicked() {
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::CARSELECT);
}

}  // namespace ks
