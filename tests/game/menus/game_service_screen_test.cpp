// The high-score table: every level together first, then each level, by mode; the distance board last.
#include "menus/game_service_screen.h"

#include <gtest/gtest.h>

#include "race/race_data.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

TEST(HighScoreTable, RowsHoldTheAllLevelsBestsThenEachLevelsOwn) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    // The bests over all levels and those of each level are set separately, and the table must
    // take each row from its own values.
    f.profile().setHighscoreForOneWay(1200);
    f.profile().setHighscoreForTimeAttack(560);
    f.profile().setLevelHighscore("city", "oneway", 1200);
    f.profile().setLevelHighscore("winter", "timeattack", 560);
    // Far below the overall 1200, so a winter row showing the overall best would be noticed.
    f.profile().setLevelHighscore("winter", "oneway", 40);

    const std::vector<GameServiceScreen::Row> rows =
        GameServiceScreen::rows(GameServiceScreen::Kind::HighScores);
    const std::vector<std::string> levels = RaceData::levelIds();
    // One row for each level, plus the row for all levels in front and the distance board at the
    // end.
    ASSERT_EQ(rows.size(), levels.size() + 2);
    EXPECT_EQ(rows.front().term, "alllevels");
    // The columns are one way, a mode with no score set here, then time attack.
    EXPECT_EQ(rows.front().values, (std::vector<std::string>{"1,200", "0", "560"}));
    for (size_t i = 0; i < levels.size(); ++i) {
        // Row 0 belongs to all levels, so level i stands in row i + 1.
        const GameServiceScreen::Row& r = rows[i + 1];
        EXPECT_EQ(r.term, "level_" + levels[i]);
        const std::vector<std::string> want =
            levels[i] == "city"     ? std::vector<std::string>{"1,200", "0", "0"}
            : levels[i] == "winter" ? std::vector<std::string>{"40", "0", "560"}
                                    : std::vector<std::string>{"0", "0", "0"};
        EXPECT_EQ(r.values, want) << levels[i];
    }
    EXPECT_EQ(rows.back().term, "board_maxdistance");
    EXPECT_EQ(rows.back().values.size(), 1u) << "the distance board is one value across the row";

    // The screen shows the table as it is.
    GameServiceScreen::display(GameServiceScreen::Kind::HighScores);
    f.game().step();
    ASSERT_TRUE(f.showing("highScoresScreen"));
    // The first row on screen is the one for all levels, hence the same 1,200 and 560 as above.
    Widget* row = GameServiceScreen::openOne()->container->find("row0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findAs<Text>("rowValue0")->text, "1,200");
    EXPECT_EQ(row->findAs<Text>("rowValue2")->text, "560");
    EXPECT_EQ(row->findAs<Text>("rowValue")->text, "") << "a row of columns leaves its single value empty";
}

}  // namespace
}  // namespace ks::testing
