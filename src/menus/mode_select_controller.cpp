/*
 * Lets the player pick a game mode and starts the race on the selected level. build() turns the
 * modeTiles table into widgets and gameModes entries in the same order, and display() refreshes
 * scores, selection and the drive button before showing them. The choice is saved in the profile
 * by mode id, and its game and lane types are copied to ApplicationController. A tile press and
 * the drive button both end in loadRace(), which may refuse to leave the screen if the level
 * cannot be prepared.
 */
#include "menus/mode_select_controller.h"

#include "data/data_controller.h"
#include "menus/level_menu_controller.h"
#include "menus/loading_controller.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/shared_menus_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/l10n/localization.h"
#include "services/application_controller.h"

namespace ks {

namespace {
using H = HudWidgets;
constexpr Vec2 tileSize{196, 250};
constexpr float tileGap = 16;

// One row of the table below. The id is more than a name: the profile stores it as the last
// selected mode and looks up the level's best score by it, so changing one loses the link to saved
// data.
struct ModeTile {
    const char* id;
    GameType type;
    LaneType lanes;
    const char* term;
    const char* roadTerm;
    const char* symbol;
};
// The order is part of the screen: the first, second and fourth tiles show the one-way, two-way and
// time-attack best scores, the free ride keeps none.
constexpr ModeTile modeTiles[] = {
    {"oneway", GameType::ENDLESS, LaneType::FOURLANES, "mode_endless", "road_oneway", ">>"},
    {"twoway", GameType::ENDLESS, LaneType::TWOLANES, "mode_endless", "road_twoway", "<>"},
    {"freeride", GameType::FREE_RIDE, LaneType::FOURLANES, "mode_freeride", "road_oneway", "~"},
    {"timeattack", GameType::TIME_ATTACK, LaneType::FOURLANES, "mode_timeattack", "road_oneway", "60"},
};
}  // namespace

ModeSelectController* ModeSelectController::instance() {
    return cachedInstance<ModeSelectController>(instance_);
}

void ModeSelectController::build() {
    Widget& root = screen_.build("modeScreen");
    containerGO = &root;
    MenuLook::title(root, "choosemode");
    const float n = static_cast<float>(std::size(modeTiles));
    // Four tiles of 196 and three gaps of 16 make 832, which fits the narrowest canvas of 960.
    const float total = n * tileSize.x + (n - 1) * tileGap;
    gameModes.clear();
    for (size_t i = 0; i < std::size(modeTiles); ++i) {
        const ModeTile& m = modeTiles[i];
        // Tile centres are laid out around the middle of the screen: -416 + 98 = -318 for the
        // first, then steps of 212 to -106, 106 and 318.
        const float x = -total / 2 + tileSize.x / 2 + static_cast<float>(i) * (tileSize.x + tileGap);
        GameModeData mode;
        mode.id = m.id;
        mode.gameType = m.type;
        mode.laneType = m.lanes;
        // Added before the tile so that it lies behind it. Being 12 larger each way, it shows as a
        // border of 6 around the selected tile, and neighbouring borders stay 4 apart.
        mode.selectedBG = &H::panel(root, std::string("modeFrame_") + m.id, H::accent, {0.5f, 0.5f}, {x, 10},
                                    tileSize + Vec2{12, 12}, {0.5f, 0.5f}, 22);
        // The handler captures a copy of the id, not a pointer to the entry: gameModes still grows
        // in this loop and may move its elements.
        const std::string id = m.id;
        Button& tile = MenuLook::tile(root, std::string("modeTile_") + m.id, {0.5f, 0.5f}, {x, 10}, tileSize,
                                      [this, id] { buttonModeClicked(id); });
        mode.go = &tile;
        Panel& badge = H::panel(tile, "modeBadge", H::secondary, {0.5f, 1}, {0, -60}, {92, 92});
        badge.sprite = H::disc();
        H::label(badge, "modeSymbol", m.symbol, 34, H::accent, true).shadow = false;
        // The texts are placed by the distance of their lower edge from the tile's bottom: name
        // 94, road 68, best score 36, level best 10. Free ride leaves the lower two places empty.
        Text& name = H::termLabel(tile, "modeName", m.term, 26, H::textLight, true);
        name.setAnchors({0, 0}, {1, 0});
        name.pivot = {0.5f, 0};
        name.sizeDelta = {-10, 40};
        name.anchoredPosition = {0, 94};
        Text& road = H::termLabel(tile, "modeRoad", m.roadTerm, 20, H::textDim, false);
        road.setAnchors({0, 0}, {1, 0});
        road.pivot = {0.5f, 0};
        road.sizeDelta = {-10, 30};
        road.anchoredPosition = {0, 68};
        if (m.type != GameType::FREE_RIDE) {
            Text& score = H::label(tile, "highScoreLabel", "", 24, H::coin, true);
            score.setAnchors({0, 0}, {1, 0});
            score.pivot = {0.5f, 0};
            score.sizeDelta = {-10, 34};
            score.anchoredPosition = {0, 36};
            mode.highScoreLabel = &score;
            // The chosen level's own best, under the best on every level.
            Text& levelScore = H::label(tile, "levelHighScoreLabel", "", 18, H::textDim, false);
            levelScore.setAnchors({0, 0}, {1, 0});
            levelScore.pivot = {0.5f, 0};
            levelScore.sizeDelta = {-10, 26};
            levelScore.anchoredPosition = {0, 10};
            mode.levelHighScoreLabel = &levelScore;
        }
        gameModes.push_back(mode);
    }
    MenuLook::backButton(root, "modeBackButton", [this] { buttonBackClicked(); });
    nextButton = &MenuLook::nextButton(root, "modeNextButton", [this] { buttonNextClicked(); });
    // Relies on the button's text child being named "label"; the result is used without a check.
    // Its term is then changed from "next" to "drive".
    nextButtonText = nextButton->findAs<Text>("label");
    nextButtonText->setTerm("drive");
    root.setActive(false);
}

// Building here rather than on first use lets display(), hide() and the update methods use the
// widgets without null checks.
void ModeSelectController::awake() {
    instance_ = Ref<ModeSelectController>(this);
    build();
}

void ModeSelectController::onDestroy() {
    screen_.release();
    containerGO = nullptr;
    gameModes.clear();
}

// Returns nullptr for an id that is not in the table, such as a saved value that matches no mode.
// The pointer leads into gameModes and is valid only until that list is changed.
GameModeData* ModeSelectController::modeFromID(const std::string& id) {
    for (GameModeData& m : gameModes)
        if (m.id == id) return &m;
    return nullptr;
}

// Accepts the tile itself or anything inside it, such as the badge or a label, so a press can be
// matched to its mode whichever part was hit.
GameModeData* ModeSelectController::modeOf(const Widget* pressed) {
    for (GameModeData& m : gameModes)
        if (pressed && (pressed == m.go || m.go->isAncestorOf(pressed))) return &m;
    return nullptr;
}

void ModeSelectController::updateGameModes() {
    DataController& profile = DataController::instance();
    // Matched to gameModes by index, so it needs one entry per tile in table order. The 0 for free
    // ride only holds the place; that tile has no label to show it.
    const int scores[] = {profile.highscoreForOneWay(), profile.highscoreForTwoWay(), 0,
                          profile.highscoreForTimeAttack()};
    const std::string last = profile.lastSelectedGameMode();
    const std::string level = ApplicationController::selectedLevel;
    const std::string levelName = Localization::instance().translate("level_" + level);
    for (size_t i = 0; i < gameModes.size(); ++i) {
        GameModeData& m = gameModes[i];
        if (m.highScoreLabel) m.highScoreLabel->text = std::to_string(scores[i]);
        if (m.levelHighScoreLabel)
            m.levelHighScoreLabel->text = levelName + ": " + formatN0(profile.levelHighscore(level, m.id));
        const bool selected = m.id == last;
        m.selectedBG->setActive(selected);
        // The saved mode is applied as soon as the screen is refreshed, not only on a press. If no
        // id matches, every frame is off and the ApplicationController values stay unchanged.
        if (selected) {
            ApplicationController::gameType = m.gameType;
            ApplicationController::laneType = m.laneType;
        }
    }
}

void ModeSelectController::updateNextButton() {
    // The drive button works only while the saved id names a known mode; otherwise it is dimmed
    // and cannot be pressed or reached by key focus.
    const bool any = modeFromID(DataController::instance().lastSelectedGameMode()) != nullptr;
    nextButton->interactable = any;
    nextButtonText->alpha = any ? 1.0f : 0.3f;
    nextButtonText->shadow = any;
}

void ModeSelectController::display() {
    updateGameModes();
    updateNextButton();
    MenuController::menuState = MenuState::MODESELECT;
    containerGO->setActive(true);
    if (SharedMenusController* bar = SharedMenusController::instance()) {
        bar->setSignInActive(true);
        bar->displayCenterBG();
    }
    // Raised after the state, widgets and top bar are set, so listeners see the finished screen.
    MenuEvents::screenChanged.raise();
}

void ModeSelectController::hide() {
    containerGO->setActive(false);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->hideCenterBG();
}

// One press both selects and starts: the mode is saved first, so the next visit shows it selected,
// and then the race is loaded. An unknown id does nothing.
void ModeSelectController::buttonModeClicked(const std::string& modeId) {
    GameModeData* m = modeFromID(modeId);
    if (!m) return;
    DataController::instance().setLastSelectedGameMode(m->id);
    ApplicationController::gameType = m->gameType;
    ApplicationController::laneType = m->laneType;
    loadRace();
}

void ModeSelectController::buttonNextClicked() {
    // Looks the mode up again from the profile rather than trusting the button's state, so nothing
    // loads without a known mode.
    GameModeData* m = modeFromID(DataController::instance().lastSelectedGameMode());
    if (!m) return;
    ApplicationController::gameType = m->gameType;
    ApplicationController::laneType = m->laneType;
    loadRace();
}

void ModeSelectController::loadRace() {
    const std::string level = ApplicationController::selectedLevel;
    // A streamed level's bundle is checked and loaded before its scene is asked for; one that fails keeps
    // the player on this screen with the download error.
    if (LevelMenuController* levels = LevelMenuController::instance(); levels && !levels->prepareLevel(level))
        return;
    // Reached only once the level is ready or there is no LevelMenuController to ask. A refusal
    // above therefore neither shows the loading screen nor raises raceLoading, which would stop
    // the menu music.
    LoadingController::display();
    MenuEvents::raceLoading.raise();
    // A raceLoader, when set, takes the place of the scene manager and receives the same level
    // name.
    if (raceLoader)
        raceLoader(level);
    else
        SceneManager::loadScene(level);
}

void ModeSelectController::buttonBackClicked() {
    if (MenuController* menu = MenuController::instance()) menu->goTo(MenuState::LEVELSELECT);
}

}  // namespace ks
