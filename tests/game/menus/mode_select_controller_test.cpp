// The mode tiles show the stored best scores of their kind, the free ride none; the mode chosen last time
// is marked and sets the race's type and road; Next waits for a first choice.
#include "menus/mode_select_controller.h"

#include <gtest/gtest.h>

#include "platform/l10n/localization.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

TEST(ModeSelect, TilesShowTheirBestScoresAndTheLastChoiceSetsTheRace) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    f.profile().setHighscoreForOneWay(1200);
    f.profile().setHighscoreForTwoWay(3400);
    f.profile().setHighscoreForTimeAttack(560);
    f.profile().setLevelHighscore("village", "oneway", 2500);
    f.profile().setLevelHighscore("city", "twoway", 3400);
    ApplicationController::selectedLevel = "village";
    f.menu()->goTo(MenuState::MODESELECT);
    f.game().step();
    ModeSelectController* modes = ModeSelectController::instance();
    ASSERT_EQ(modes->gameModes.size(), 4u);
    EXPECT_EQ(modes->gameModes[0].highScoreLabel->text, "1200");
    EXPECT_EQ(modes->gameModes[1].highScoreLabel->text, "3400");
    EXPECT_EQ(modes->gameModes[2].highScoreLabel, nullptr) << "the free ride keeps no score";
    EXPECT_EQ(modes->gameModes[3].highScoreLabel->text, "560");
    // Under each best on every level, the chosen level's own.
    const std::string village = tr("level_village");
    EXPECT_EQ(modes->gameModes[0].levelHighScoreLabel->text, village + ": 2,500");
    EXPECT_EQ(modes->gameModes[1].levelHighScoreLabel->text, village + ": 0")
        << "the city's best is not the village's";
    EXPECT_EQ(modes->gameModes[2].levelHighScoreLabel, nullptr);
    EXPECT_FALSE(modes->nextButton->interactable);
    for (const GameModeData& m : modes->gameModes) EXPECT_FALSE(m.selectedBG->activeSelf());

    f.profile().setLastSelectedGameMode("twoway");
    ApplicationController::gameType = GameType::TIME_ATTACK;
    f.menu()->goTo(MenuState::LEVELSELECT);
    f.menu()->goTo(MenuState::MODESELECT);
    EXPECT_TRUE(modes->nextButton->interactable);
    EXPECT_TRUE(modes->modeFromID("twoway")->selectedBG->activeSelf());
    EXPECT_EQ(ApplicationController::gameType, GameType::ENDLESS);
    EXPECT_EQ(ApplicationController::laneType, LaneType::TWOLANES);
    EXPECT_EQ(modes->modeOf(modes->modeFromID("oneway")->highScoreLabel), modes->modeFromID("oneway"));
}

}  // namespace
}  // namespace ks::testing
