#pragma once
// One tile of the mode screen: a game type on a road layout, with the stored best score of that kind.
#include <string>

#include "data/enums.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace ks {

struct GameModeData {
    std::string id;  // stored as the last selected mode
    GameType gameType = GameType::ENDLESS;
    LaneType laneType = LaneType::FOURLANES;
    Button* go = nullptr;
    Widget* selectedBG = nullptr;
    Text* highScoreLabel = nullptr;       // null for the free ride, which keeps no score
    Text* levelHighScoreLabel = nullptr;  // the chosen level's best of the mode; null for the free ride
};

}  // namespace ks
