#pragma once
// The game service's own screens on this machine: the best scores of each leaderboard (one-way, two-way,
// time attack, distance) and every achievement with its progress, read from the local game service. The
// menu's high-scores and achievements buttons and the race's leaderboard requests open them.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"

namespace ks {

class GameServiceScreen : public BehaviourOf<GameServiceScreen> {
  public:
    enum class Kind { HighScores, Achievements };

    /// Opens the screen of this kind in the current scene (the first of that kind found).
    static void display(Kind kind);
    /// The open one, if any (the back key closes it).
    static GameServiceScreen* openOne();

    struct Row {
        std::string term;   // what the row is
        std::string value;  // the best score, or the progress of bronze / silver / gold
    };
    /// What the screen shows now, read from the game service and the profile.
    static std::vector<Row> rows(Kind kind);

    Kind kind = Kind::HighScores;
    Widget* container = nullptr;

    bool isOpen() const { return container && container->activeSelf(); }
    void show();
    void hide();

    void start() override;
    void onDestroy() override;

  private:
    /// Built on first use: the kind is set after the component is added.
    void build();
    void fill();
    HudScreenRoot screen_;
    std::vector<Text*> names_, values_;
    Subscription raceAnswer_;  // the high scores answer the race's request to show them
};

}  // namespace ks
