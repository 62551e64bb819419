#pragma once
// The race report for bots, benchmarks and whole-game tests: ends a race after a set span of game time the
// way a game over would, and writes what the race came to as one JSON object when it ends. It lives for the
// whole run, so it follows every race scene the game loads.
//
// Everything it writes comes from the race's own state and the frames it saw, never from the wall clock,
// so a headless bot run with the same seed and frame time writes the same report every time.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class GameController;

struct RaceReportOptions {
    /// Ends every race after this many seconds of game time in the race (slow motion counts slowed).
    std::optional<double> seconds;
    /// Write the report when a race ends.
    bool writeJson = false;
    /// Leave the game once the report is written (bots and scripts read it and are done).
    bool quitWhenWritten = false;
};

class RaceReport : public BehaviourOf<RaceReport> {
  public:
    /// Creates the report object on the persistent root; later calls replace its options.
    static RaceReport& install(const RaceReportOptions& options);
    static RaceReport* instance();

    RaceReportOptions options;
    /// Where a finished report goes (stdout, one line, unless a test plugs in its own).
    std::function<void(const std::string&)> output;

    // What the race in progress has come to so far.
    int64_t frames = 0;          // frames of this race scene
    double gameTimeSeconds = 0;  // game time spent racing (status INGAME)
    int crashes = 0;
    std::optional<float> firstCrashDistance;  // km
    int coinsAtStart = 0;
    int ticketsAtStart = 0;
    bool written = false;
    /// The last report, as written.
    nlohmann::json last;

    /// The report of the race as it stands now.
    nlohmann::json build() const;

    /// Raised with each report written.
    static inline Event<const nlohmann::json&> reportWritten;

    void update() override;
    void onEnable() override;
    void onDisable() override;

    /// Seconds of race clock the traffic digest of a multiplayer report covers.
    static constexpr float trafficDigestSeconds = 120;
    /// Game seconds a finished multiplayer race waits for the opponent's finish before it reports.
    static constexpr float opponentWaitSeconds = 30;

  private:
    static void addMultiplayerFields(nlohmann::json& j);
    std::optional<float> overSince_;
    void beginRace();
    void endRace();
    static inline Ref<RaceReport> instance_;
    Ref<GameController> race_;
    bool sawRace_ = false;
    int resultsShownAtStart_ = 0;
    Subscription crashWatch_, restartWatch_;
};

}  // namespace ks
