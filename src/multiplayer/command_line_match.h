#pragma once
// A whole multiplayer match asked for on the command line, played the way a player plays it: sync with the
// game server (the first sync makes the player's account), pick the room, find a game, take the bet, race
// the opponent's run, hand the run to the upload at the finish and wait until the server has answered it,
// and with a rematch asked for, press the results' rematch button as soon as the opponent is home and
// play that game too. Bots and whole-game tests drive it; it writes one report line and sets the
// program's exit status, with a message on standard error for anything that stopped the match.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "multiplayer/multiplayer_connection.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "services/synced_data.h"

namespace ks {

struct CommandLineMatchOptions {
    int32_t roomId = 0;
    bool rematch = false;
    bool writeJson = false;  // the report line on standard output
    std::string car;         // the car to race; empty: the one last chosen in the garage
};

/// The program's exit status after a match; each stop has its own, so scripts can tell them apart.
enum class MatchExit : int {
    Played = 0,
    Failed = 1,             // the game itself could not play (no car catalogue)
    BadChoice = 2,          // a car the player does not own
    UnknownRoom = 3,        // the server has no playable room with that id
    ServerUnreachable = 4,  // no answer from the server (the run, if any, stays queued)
    Refused = 5,            // the server answered with a refusal (no game, a refused upload or rematch)
    NotEnoughCoins = 6,     // the bet is more than the player has
};

class CommandLineMatch : public BehaviourOf<CommandLineMatch> {
  public:
    static constexpr const char* sceneName = "commandLineMatch";

    /// Registers the match's own start scene (the app services and this object); load it to play.
    static void registerScene(const CommandLineMatchOptions& options);
    static CommandLineMatch* instance();
    /// The status the program ends with; Played until something stopped the match.
    static int exitStatus() { return static_cast<int>(status_); }
    /// Where the report line and the error messages go (stdout and stderr unless a test plugs in its own).
    static inline std::function<void(const std::string&)> reportOutput, errorOutput;

    CommandLineMatchOptions options;
    /// The report of the match so far: the first game's fields, and "rematch" with the second's.
    nlohmann::json report;
    bool done = false;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

  private:
    /// The whole match: sync, room, find, bet, the game, and the rematch when asked for.
    Routine play();
    /// One game whose scene is loading, from its start to the server's answer to its upload; its report
    /// goes into `into`. Stops the match (done) when the upload was not taken.
    Routine raceGame(nlohmann::json& into, int coinsBeforeBet);
    void stop(MatchExit exit, const std::string& message);
    void finish();
    bool waitingForServer() const;

    SyncedData settings_ = SyncedData::builtIn();
    std::optional<bool> synced_, found_;
    std::optional<nlohmann::json> raceReport_;
    std::optional<UploadAnswer> upload_;
    int32_t uploadGameId_ = 0;
    std::vector<Subscription> subscriptions_;
    static inline MatchExit status_ = MatchExit::Played;
    static inline Ref<CommandLineMatch> instance_;
};

}  // namespace ks
