/*
 * Draws a one-screen race picker and starts the race from it. awake copies the stored race choice
 * into this object's own level, gameType, laneType and car, then builds the widgets and paints
 * them. Tiles and keys change those copies through the select and step methods, which call refresh
 * so the marks follow. RaceData sees none of this until playButtonClicked writes the four choices
 * back, shows the loading overlay and loads the scene named after the level.
 */
#include "menus/main_menu_standin.h"

#include <algorithm>
#include <cctype>

#include "data/data_controller.h"
#include "menus/loading_controller.h"
#include "menus/menu_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/l10n/localization.h"
#include "race/hud_widgets.h"
#include "race/race_data.h"
#include "race/race_scene.h"

namespace ks {

namespace {
constexpr float rowWidth = 980, rowHeight = 92;
const Color tileFace{0.20f, 0.24f, 0.32f, 1}, tileLip{0.11f, 0.13f, 0.18f, 1};

// Gives the translation term on a mode tile. MULTIPLAYER would fall into the endless default, but
// it has no tile here and awake swaps it for ENDLESS.
const char* modeTerm(GameType t) {
    switch (t) {
        case GameType::TIME_ATTACK:
            return "mode_timeattack";
        case GameType::FREE_RIDE:
            return "mode_freeride";
        default:
            return "mode_endless";
    }
}

// Used in widget names, such as "modeButton_TIME_ATTACK", and kept apart from the translated terms
// of modeTerm.
const char* gameTypeName(GameType t) {
    switch (t) {
        case GameType::TIME_ATTACK:
            return "TIME_ATTACK";
        case GameType::FREE_RIDE:
            return "FREE_RIDE";
        default:
            return "ENDLESS";
    }
}

// A missing value counts as index 0, so stepping from an unknown choice starts at the first entry.
// An empty list also gives 0, so a caller has to rule that out before indexing, as stepCar does.
template <class T>
int indexIn(const std::vector<T>& v, const T& x) {
    auto it = std::find(v.begin(), v.end(), x);
    return it == v.end() ? 0 : static_cast<int>(it - v.begin());
}
}  // namespace

// The order is that of the tiles and of the Left/Right keys. Each id is also the scene name given
// to loadScene and a part of the tile's name and its "level_" term.
const std::vector<std::string>& MainMenuStandin::levels() {
    static const std::vector<std::string> ids = {"village", "desert", "city", "winter"};
    return ids;
}
// stepRow wraps this list with a fixed 3; change both together, or the keys miss an entry or index
// past the end.
const std::vector<GameType>& MainMenuStandin::gameTypes() {
    static const std::vector<GameType> t = {GameType::ENDLESS, GameType::TIME_ATTACK, GameType::FREE_RIDE};
    return t;
}
// The road row in build and the wrap in stepRow both count on two entries here.
const std::vector<LaneType>& MainMenuStandin::laneTypes() {
    static const std::vector<LaneType> t = {LaneType::FOURLANES, LaneType::TWOLANES};
    return t;
}

void MainMenuStandin::registerScene() {
    // The race scenes are registered along with the menu, because playButtonClicked loads one by
    // its level id.
    RaceScene::registerAllLevels();
    SceneManager::registerScene(sceneName, [] {
        GameObject::create("MainMenu").addComponent<MainMenuStandin>();
        // Last, so the overlay lies over the menu while the race scene is on its way.
        GameObject::create("Loading").addComponent<LoadingController>();
    });
}

void MainMenuStandin::build() {
    using H = HudWidgets;
    Widget& root = screen_.build("mainMenu");
    container = &root;
    Panel& bg = root.add<Panel>("menuBackground", Color{0.05f, 0.06f, 0.10f, 1});
    bg.stretch();
    // Two orange speed stripes down the left edge give the dark screen the race's colours.
    H::panel(bg, "stripeWide", Color{H::accent.r, H::accent.g, H::accent.b, 0.18f}, {0, 0.5f}, {40, 0},
             {26, 720}, {0, 0.5f});
    H::panel(bg, "stripeThin", Color{H::accent.r, H::accent.g, H::accent.b, 0.10f}, {0, 0.5f}, {80, 0},
             {10, 720}, {0, 0.5f});
    H::panel(bg, "band", H::accent, {0.5f, 1}, {0, -118}, {rowWidth, 4}, {0.5f, 1});
    Text& title = H::termLabel(bg, "title", "raceselect", 54, H::textLight, true);
    title.setAnchors({0, 1}, {1, 1});
    title.pivot = {0.5f, 1};
    title.sizeDelta = {0, 80};
    title.anchoredPosition = {0, -28};
    walletLabel = &H::label(bg, "walletLabel", "", 24, H::coin, true, Text::HAlign::Right);
    walletLabel->setAnchors({0, 1}, {1, 1});
    walletLabel->pivot = {0.5f, 1};
    walletLabel->sizeDelta = {-60, 40};
    walletLabel->anchoredPosition = {0, -20};

    // Each call appends to rowFrames_, so the order of the calls is the row number used by
    // focusedRow, refresh and stepRow: level 0, mode 1, road 2, car 3.
    auto rowFrame = [&](const std::string& name, const std::string& term, float y) -> Panel& {
        Panel& frame = H::panel(bg, name, Color{H::ink.r, H::ink.g, H::ink.b, 0.85f}, {0.5f, 1}, {0, y},
                                {rowWidth, rowHeight}, {0.5f, 1}, 18);
        Text& caption = H::termLabel(frame, "caption", term, 24, H::textDim, true, Text::HAlign::Left);
        caption.setAnchors({0, 0}, {0, 1});
        caption.pivot = {0, 0.5f};
        caption.sizeDelta = {150, 0};
        caption.anchoredPosition = {24, 0};
        rowFrames_.push_back(&frame);
        return frame;
    };
    auto tiles = [&](Panel& frame, int count, int index, const std::string& name, const std::string& term,
                     std::function<void()> onClick) -> Button& {
        // Shares 780 units between the tiles, right of the caption. Four tiles are (780 - 36) / 4
        // = 186 wide; the first is centred at 190 + 93 - 490 = -207 from the row's middle and the
        // next ones follow every 198. The last is centred at 387 and ends at 480, 10 units inside
        // the frame.
        const float area = rowWidth - 200, gap = 12;
        const float w = (area - gap * static_cast<float>(count - 1)) / static_cast<float>(count);
        const float x = 190 + w / 2 + static_cast<float>(index) * (w + gap) - rowWidth / 2;
        return H::button(frame, name, term, tileFace, tileLip, {0.5f, 0.5f}, {x, 0}, {w, 64},
                         std::move(onClick), H::textLight);
    };

    // Each later row sits 92 + 14 = 106 lower: -142, -248, -354 and -460.
    float y = -142;
    Panel& levelRow = rowFrame("levelRow", "chooselevel", y);
    for (size_t i = 0; i < levels().size(); ++i) {
        // A copy, because the click handler keeps the id long after this pass of the loop.
        const std::string id = levels()[i];
        Button& b = tiles(levelRow, static_cast<int>(levels().size()), static_cast<int>(i),
                          "levelButton_" + id, "level_" + id, [this, id] { selectLevel(id); });
        levelButtons_.push_back({&b, id});
    }
    Panel& modeRow = rowFrame("modeRow", "choosemode", y -= rowHeight + 14);
    for (size_t i = 0; i < gameTypes().size(); ++i) {
        const GameType t = gameTypes()[i];
        Button& b = tiles(modeRow, static_cast<int>(gameTypes().size()), static_cast<int>(i),
                          std::string("modeButton_") + gameTypeName(t), modeTerm(t),
                          [this, t] { selectGameType(t); });
        modeButtons_.push_back({&b, t});
    }
    Panel& roadRow = rowFrame("roadRow", "chooseroad", y -= rowHeight + 14);
    for (size_t i = 0; i < laneTypes().size(); ++i) {
        const LaneType t = laneTypes()[i];
        const bool four = t == LaneType::FOURLANES;
        Button& b =
            tiles(roadRow, 2, static_cast<int>(i), four ? "roadButton_FOURLANES" : "roadButton_TWOLANES",
                  four ? "road_oneway" : "road_twoway", [this, t] { selectLaneType(t); });
        roadButtons_.push_back({&b, t});
    }
    Panel& carRow = rowFrame("carRow", "choosecar", y -= rowHeight + 14);
    // The button is made with an empty term and its label is written directly, as the arrow signs
    // need no translation.
    H::button(
        carRow, "carPrevButton", "", tileFace, tileLip, {0.5f, 0.5f}, {-rowWidth / 2 + 230, 0}, {72, 64},
        [this] { stepCar(-1); }, H::textLight)
        .findAs<Text>("label")
        ->text = "<";
    H::button(
        carRow, "carNextButton", "", tileFace, tileLip, {0.5f, 0.5f}, {rowWidth / 2 - 58, 0}, {72, 64},
        [this] { stepCar(1); }, H::textLight)
        .findAs<Text>("label")
        ->text = ">";
    carLabel = &H::label(carRow, "carLabel", "", 32, H::textLight, true);
    // Stretched over the row less 420 units, so 560 wide, and moved 70 to the right because the
    // caption takes up the left side.
    carLabel->setAnchors({0, 0}, {1, 1});
    carLabel->sizeDelta = {-420, 0};
    carLabel->anchoredPosition = {70, 0};

    playButton = &H::button(bg, "playButton", "play", H::accent, H::accentDark, {0.5f, 0}, {0, 70}, {360, 92},
                            [this] { playButtonClicked(); });
}

void MainMenuStandin::awake() {
    instance_ = Ref<MainMenuStandin>(this);
    MenuController::menuState = MenuState::PLAYNOWSCREEN;
    HudWidgets::ensureTranslator();
    cars = RaceData::carModels();
    // A stored level that RaceData does not know is replaced by the first tile's level, so one
    // tile can be marked.
    level = RaceData::hasLevel(RaceData::selectedLevel()) ? RaceData::selectedLevel() : levels().front();
    gameType = RaceData::gameType() == GameType::MULTIPLAYER ? GameType::ENDLESS : RaceData::gameType();
    laneType = RaceData::laneType();
    car = RaceData::selectedCar();
    // A stored car outside the catalogue becomes the first one. With an empty catalogue the stored
    // name stays as it is.
    if (std::find(cars.begin(), cars.end(), car) == cars.end() && !cars.empty()) car = cars.front();
    // build has to come before refresh, which uses the labels and buttons without checking them
    // for null.
    build();
    refresh();
}

void MainMenuStandin::start() {
    // The race we came back from showed the overlay on its way out; the menu is ready now.
    LoadingController::hide();
    refresh();
}

void MainMenuStandin::onDestroy() {
    screen_.release();
    container = nullptr;
}

// Repaints every mark, the row focus, the car name and the wallet from the current fields. It
// keeps no state of its own, so calling it once too often does no harm.
void MainMenuStandin::refresh() {
    auto mark = [](Button* b, bool on) {
        b->color = on ? HudWidgets::accent : tileFace;
        if (Widget* lip = b->find("lip")) lip->color = on ? HudWidgets::accentDark : tileLip;
        if (Text* t = b->findAs<Text>("label"))
            t->color = on ? Color{0.08f, 0.08f, 0.12f, 1} : HudWidgets::textLight;
    };
    for (auto& [b, id] : levelButtons_) mark(b, id == level);
    for (auto& [b, t] : modeButtons_) mark(b, t == gameType);
    for (auto& [b, t] : roadButtons_) mark(b, t == laneType);
    for (size_t i = 0; i < rowFrames_.size(); ++i)
        rowFrames_[i]->color = static_cast<int>(i) == focusedRow
                                   ? Color{0.16f, 0.18f, 0.26f, 0.95f}
                                   : Color{HudWidgets::ink.r, HudWidgets::ink.g, HudWidgets::ink.b, 0.85f};
    std::string name = car;
    // Turns a model name into a title, for example "red_truck" into "RED TRUCK". The cast to
    // unsigned char is needed because toupper is undefined for negative char values.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    carLabel->text = name;
    DataController& profile = DataController::instance();
    walletLabel->text =
        formatN0(profile.coins()) + " COINS   " + std::to_string(profile.tickets()) + " TICKETS";
}

// An unknown id leaves the earlier choice standing; selectCar treats an unknown model the same
// way.
void MainMenuStandin::selectLevel(const std::string& id) {
    if (RaceData::hasLevel(id)) level = id;
    refresh();
}
void MainMenuStandin::selectGameType(GameType t) {
    gameType = t;
    refresh();
}
void MainMenuStandin::selectLaneType(LaneType t) {
    laneType = t;
    refresh();
}
void MainMenuStandin::selectCar(const std::string& model) {
    if (std::find(cars.begin(), cars.end(), model) != cars.end()) car = model;
    refresh();
}
void MainMenuStandin::stepCar(int delta) {
    if (cars.empty()) return;
    const int n = static_cast<int>(cars.size());
    // The second modulo keeps the index from going negative: with three cars, one step back from
    // index 0 gives (-1 + 3) % 3 = 2, the last car.
    car = cars[static_cast<size_t>(((indexIn(cars, car) + delta) % n + n) % n)];
    refresh();
}

void MainMenuStandin::stepRow(int row, int delta) {
    // Wraps at both ends like stepCar. It divides by n, so the list must not be empty.
    auto cycle = [delta](int i, int n) { return ((i + delta) % n + n) % n; };
    switch (row) {
        case 0:
            selectLevel(levels()[static_cast<size_t>(
                cycle(indexIn(levels(), level), static_cast<int>(levels().size())))]);
            break;
        case 1:
            selectGameType(gameTypes()[static_cast<size_t>(cycle(indexIn(gameTypes(), gameType), 3))]);
            break;
        case 2:
            selectLaneType(laneTypes()[static_cast<size_t>(cycle(indexIn(laneTypes(), laneType), 2))]);
            break;
        default:
            stepCar(delta);
            break;
    }
}

void MainMenuStandin::update() {
    // Adding 3 modulo 4 is one row up, so row 0 goes to row 3. The arrows are handled before
    // Return, so a choice changed in the same frame is the one that starts.
    if (Input::getKeyDown(Key::UpArrow)) focusedRow = (focusedRow + 3) % 4, refresh();
    if (Input::getKeyDown(Key::DownArrow)) focusedRow = (focusedRow + 1) % 4, refresh();
    if (Input::getKeyDown(Key::LeftArrow)) stepRow(focusedRow, -1);
    if (Input::getKeyDown(Key::RightArrow)) stepRow(focusedRow, 1);
    if (Input::getKeyDown(Key::Return)) playButtonClicked();
}

void MainMenuStandin::playButtonClicked() {
    // The choices are stored before the scene is loaded, so the race finds them in RaceData. An
    // empty car name is not written, which leaves the stored car in place.
    RaceData::setSelectedLevel(level);
    RaceData::setGameType(gameType);
    RaceData::setLaneType(laneType);
    if (!car.empty()) RaceData::setSelectedCar(car);
    LoadingController::display();
    SceneManager::loadScene(level);
}

}  // namespace ks
