#pragma once
// The game service's own screens on this machine: the best scores as a table of levels by mode (one-way,
// two-way, time attack; every level together first, then each level) with the distance board under it, and
// every achievement with its progress, read from the local game service and the profile. The menu's
// high-scores and achievements buttons and the race's leaderboard requests open them.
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
        std::string term;                 // what the row is
        std::vector<std::string> values;  // the bests of each mode column, or one cell: a board's best or
                                          // the progress of bronze / silver / gold
    };
    /// The terms of the high-score table's mode columns, in order.
    static const std::vector<std::string>& modeColumns();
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
    std::vector<Text*> names_;
    std::vector<std::vector<Text*>> values_;  // per row, one text per column
    Subscription raceAnswer_;                 // the high scores answer the race's request to show them
};

}  // namespace ks
