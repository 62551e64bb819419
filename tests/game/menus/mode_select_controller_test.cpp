// The mode tiles show the stored best scores of their kind, the free ride none; the mode chosen last time
// is marked and sets the race's type and road; Next waits for a first choice.
#include "menus/mode_select_controller.h"

#include <gtest/gtest.h>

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
    ApplicationController::selectedLevel = "village";
    f.menu()->goTo(MenuState::MODESELECT);
    f.game().step();
    ModeSelectController* modes = ModeSelectController::instance();
    ASSERT_EQ(modes->gameModes.size(), 4u);
    EXPECT_EQ(modes->gameModes[0].highScoreLabel->text, "1200");
    EXPECT_EQ(modes->gameModes[1].highScoreLabel->text, "3400");
    EXPECT_EQ(modes->gameModes[2].highScoreLabel, nullptr) << "the free ride keeps no score";
    EXPECT_EQ(modes->gameModes[3].highScoreLabel->text, "560");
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
