#pragma once
// The results screen of an endless or time-attack race: the race's final values and their coins, with
// restart and home. The counting animation, the coin payment and the high scores come with the full screen.
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class GameOverController : public BehaviourOf<GameOverController> {
public:
    static GameOverController* instance();

    bool isOpen = false;
    bool wrongLaneRowVisible = false;
    std::string scorePointsLabel, distancePointsLabel, nearpassPointsLabel, highspeedPointsLabel,
        wronglanePointsLabel;
    int scoreCoins = 0, distanceCoins = 0, nearpassCoins = 0, highspeedCoins = 0, wronglaneCoins = 0,
        totalCoins = 0;
    int timesShown = 0;

    void displayGameOverScreen();
    void hideGameOverScreen() { isOpen = false; }
    // The screen's buttons.
    void restartButtonClicked();
    void homeButtonClicked();

private:
    static inline Ref<GameOverController> instance_;
};

}  // namespace ks
