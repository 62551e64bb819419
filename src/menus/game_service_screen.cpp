/*
 * Shows either the high scores or the achievements as a table, depending on kind. rows() gathers
 * the texts from the profile and the local game service, build() creates a fixed set of empty
 * rows, and fill() pours the texts into them by index at each show(). Row counts and columns
 * therefore have to agree between rows() and build(). display() and openOne() find the screens by
 * searching the scene, so no static instance is kept. Opening and closing both raise screenChanged
 * after the window has changed.
 */
#include "menus/game_service_screen.h"

#include <algorithm>
#include <cmath>

#include "data/constants.h"
#include "data/data_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/gameservice/game_service.h"
#include "platform/gameservice/local_game_service.h"
#include "race/race_data.h"

namespace ks {

namespace {
using H = HudWidgets;

// One achievement row: the term that names it and the ids of its three steps in the order bronze,
// silver, gold, which is also the order of the percentages shown.
struct Family {
    const char* term;
    std::string_view tiers[3];
};
const Family families[] = {
    {"ach_nobrake",
     {Constants::achievementNoBrakeBronze, Constants::achievementNoBrakeSilver,
      Constants::achievementNoBrakeGold}},
    {"ach_aroundtheworld",
     {Constants::achievementAroundTheWorldBronze, Constants::achievementAroundTheWorldSilver,
      Constants::achievementAroundTheWorldGold}},
    {"ach_thechampion",
     {Constants::achievementTheChampionBronze, Constants::achievementTheChampionSilver,
      Constants::achievementTheChampionGold}},
    {"ach_onfire",
     {Constants::achievementOnFireBronze, Constants::achievementOnFireSilver,
      Constants::achievementOnFireGold}},
    {"ach_coffeebreak",
     {Constants::achievementCoffeeBreakBronze, Constants::achievementCoffeeBreakSilver,
      Constants::achievementCoffeeBreakGold}},
    {"ach_undeath",
     {Constants::achievementUndeathBronze, Constants::achievementUndeathSilver,
      Constants::achievementUndeathGold}},
    {"ach_richierich",
     {Constants::achievementRichieRichBronze, Constants::achievementRichieRichSilver,
      Constants::achievementRichieRichGold}},
    {"ach_racer",
     {Constants::achievementRacerBronze, Constants::achievementRacerSilver, Constants::achievementRacerGold}},
};
constexpr size_t maxRows = std::size(families);

std::string percentText(double p) {
    // Rounded down so that unfinished progress never reads as complete: 99.9 gives 99%. Values
    // outside 0 to 100 are clamped first.
    return std::to_string(static_cast<int>(std::floor(std::clamp(p, 0.0, 100.0)))) + "%";
}
}  // namespace

const std::vector<std::string>& GameServiceScreen::modeColumns() {
    static const std::vector<std::string> columns = {"col_oneway", "col_twoway", "col_timeattack"};
    return columns;
}

std::vector<GameServiceScreen::Row> GameServiceScreen::rows(Kind kind) {
    // Null when the running service is not the local one. Scores then come from the profile alone
    // and all achievements read 0%.
    const auto* local = dynamic_cast<const LocalGameService*>(&gameService());
    std::vector<Row> out;
    if (kind == Kind::HighScores) {
        DataController& profile = DataController::instance();
        // The profile keeps the bests even when they were set before the player signed in.
        auto best = [&](std::string_view board, int64_t kept) {
            // Takes the higher of the two sources: with 1200 in the profile and 900 on the board,
            // the table shows 1200.
            return formatN0(std::max<int64_t>(kept, local ? local->bestScore(std::string(board)) : 0));
        };
        out.push_back({"alllevels",
                       {best(Constants::leaderboardOneWay, profile.highscoreForOneWay()),
                        best(Constants::leaderboardTwoWay, profile.highscoreForTwoWay()),
                        best(Constants::leaderboardTimeAttack, profile.highscoreForTimeAttack())}});
        for (const std::string& level : RaceData::levelIds())
            out.push_back({"level_" + level,
                           {formatN0(profile.levelHighscore(level, "oneway")),
                            formatN0(profile.levelHighscore(level, "twoway")),
                            formatN0(profile.levelHighscore(level, "timeattack"))}});
        // The distance passes 0 as the profile's share, so the board alone decides it. Its single
        // value also tells fill() to use the right end of the row instead of the mode columns.
        out.push_back({"board_maxdistance", {best(Constants::leaderboardMaxDistance, 0)}});
        return out;
    }
    std::vector<LocalAchievement> kept;
    if (local) kept = local->achievements();
    auto progress = [&](std::string_view id) {
        // An unlocked achievement counts as 100 whatever percentage is stored with it; one that
        // has no entry yet falls through to 0.
        for (const LocalAchievement& a : kept)
            if (a.achievementId == id) return a.unlocked ? 100.0 : a.percent;
        return 0.0;
    };
    for (const Family& f : families)
        out.push_back({f.term,
                       {percentText(progress(f.tiers[0])) + "   " + percentText(progress(f.tiers[1])) +
                        "   " + percentText(progress(f.tiers[2]))}});
    return out;
}

// Does nothing when the scene has no screen of this kind.
void GameServiceScreen::display(Kind kind) {
    for (GameServiceScreen* s : findObjectsOfType<GameServiceScreen>())
        if (s->kind == kind) {
            s->show();
            return;
        }
}

GameServiceScreen* GameServiceScreen::openOne() {
    for (GameServiceScreen* s : findObjectsOfType<GameServiceScreen>())
        if (s->isOpen()) return s;
    return nullptr;
}

namespace {
// The high-score table: the row's name on the left, then one column per mode.
constexpr float columnWidth = 150;
// With cells 150 wide the columns span -90 to 60, 65 to 215 and 220 to 370, so the last one ends
// exactly at the row's right edge (half of 740). A wider cell or another mode column needs new
// centres, one for each entry of modeColumns().
constexpr float columnCentres[] = {-15, 140, 295};  // from the row's middle; rows are 740 wide
}  // namespace

void GameServiceScreen::build() {
    const bool scores = kind == Kind::HighScores;
    Widget& root = screen_.build(scores ? "highScoresScreen" : "achievementsScreen");
    container = &root;
    Panel& panel = MenuLook::window(root, "window", {820, 600}, scores ? "highscores" : "achievements");
    const float rowHeight = scores ? 54 : 50;
    // Every level together, each level, and the distance board.
    const size_t count = scores ? RaceData::levelIds().size() + 2 : maxRows;
    float top = -90;
    auto column = [&](Widget& row, const std::string& name, size_t c, float size, Color colour) -> Text& {
        Text& t = H::label(row, name, "", size, colour, true);
        t.setAnchors({0.5f, 0}, {0.5f, 1});
        t.sizeDelta = {columnWidth, 0};
        t.anchoredPosition = {columnCentres[c], 0};
        return t;
    };
    if (scores) {
        Widget& header =
            H::panel(panel, "header", Color{0, 0, 0, 0}, {0.5f, 1}, {0, top}, {740, 34}, {0.5f, 1});
        for (size_t c = 0; c < modeColumns().size(); ++c)
            column(header, "column" + std::to_string(c), c, 20, H::textDim).setTerm(modeColumns()[c]);
        top -= 40;
    }
    for (size_t i = 0; i < count; ++i) {
        // Rows hang down from top, which the header has moved from -90 to -130 in the score table.
        // There the third row (i = 2) starts at -130 - 2 * 54 = -238.
        const float y = top - static_cast<float>(i) * rowHeight;
        Panel& row =
            H::panel(panel, "row" + std::to_string(i), Color{0.13f, 0.16f, 0.23f, i % 2 ? 0.5f : 0.9f},
                     {0.5f, 1}, {0, y}, {740, rowHeight - 6}, {0.5f, 1}, 10);
        Text& name =
            H::termLabel(row, "rowName", "", scores ? 24 : 22, H::textLight, true, Text::HAlign::Left);
        name.sizeDelta = {-40, 0};
        name.anchoredPosition = {0, 0};
        // Cell 0 is the wide right-aligned text for rows with a single value; the mode columns
        // follow as cells 1 to 3. names_ and values_ grow together, so one index serves both.
        Text& value = H::label(row, "rowValue", "", scores ? 26 : 22, H::coin, true, Text::HAlign::Right);
        value.sizeDelta = {-40, 0};
        names_.push_back(&name);
        std::vector<Text*> cells{&value};
        if (scores)
            for (size_t c = 0; c < modeColumns().size(); ++c)
                cells.push_back(&column(row, "rowValue" + std::to_string(c), c, 24, H::coin));
        values_.push_back(cells);
    }
    H::button(
        panel, "serviceCloseButton", "close", H::secondary, H::secondaryDark, {0.5f, 0}, {0, 46}, {220, 64},
        [this] {
            MenuEvents::click();
            hide();
        },
        H::textLight);
    root.setActive(false);
}

void GameServiceScreen::fill() {
    const std::vector<Row> r = rows(kind);
    for (size_t i = 0; i < names_.size(); ++i) {
        const bool has = i < r.size();
        names_[i]->setTerm(has ? r[i].term : std::string());
        // One value fills the row's right end; several go in the columns.
        const std::vector<std::string> none;
        // Both choices are const vectors of the same type, so v refers to the existing one without
        // a copy; none has to be a named object for that.
        const std::vector<std::string>& v = has ? r[i].values : none;
        std::vector<Text*>& cells = values_[i];
        // Cell 0 and the columns exclude each other. Three mode scores leave cell 0 blank and go
        // to cells 1 to 3, hence c - 1; a lone distance fills cell 0 and blanks the rest. Unused
        // cells are cleared on purpose, as the same widgets are filled again at each show.
        cells[0]->text = v.size() == 1 ? v[0] : std::string();
        for (size_t c = 1; c < cells.size(); ++c)
            cells[c]->text = v.size() > 1 && c - 1 < v.size() ? v[c - 1] : "";
    }
}

void GameServiceScreen::start() {
    // show() may have run before start() and built the widgets already; a second build would
    // append a second set of rows.
    if (!container) build();
    if (kind == Kind::HighScores) raceAnswer_ = RaceRequests::showLeaderboards.answerWith([this] { show(); });
}

void GameServiceScreen::onDestroy() {
    raceAnswer_.reset();
    screen_.release();
    container = nullptr;
    // These are plain pointers to the released widgets. They are emptied along with container,
    // since a later build() appends to both lists.
    names_.clear();
    values_.clear();
}

void GameServiceScreen::show() {
    if (!container) build();
    fill();
    container->setActive(true);
    screen_.bringToFront();
    MenuEvents::screenChanged.raise();
}

void GameServiceScreen::hide() {
    if (container) container->setActive(false);
    MenuEvents::screenChanged.raise();
}

}  // namespace ks
