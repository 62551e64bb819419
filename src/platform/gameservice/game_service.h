#pragma once
// The platform's game service as the game sees it: sign-in, the signed-in player, leaderboards,
// achievements and events. Results arrive on the main thread between frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/event.h"

namespace ks {

class GameService {
  public:
    using Done = std::function<void(bool success)>;
    virtual ~GameService() = default;

    virtual void signIn(Done done) = 0;
    virtual void signOut() = 0;
    virtual bool isSignedIn() const = 0;
    virtual std::string playerName() const = 0;
    virtual std::string playerId() const = 0;
    /// Address or file path of the player's picture; empty when there is none.
    virtual std::string playerPictureUrl() const = 0;

    /// Keeps the best score per leaderboard.
    virtual void reportScore(const std::string& leaderboardId, int64_t score, Done done = {}) = 0;
    virtual void unlockAchievement(const std::string& achievementId, Done done = {}) = 0;
    /// Progress in percent (0-100); 100 or more unlocks. Progress never goes back.
    virtual void reportAchievementProgress(const std::string& achievementId, double percent,
                                           Done done = {}) = 0;
    virtual void incrementEvent(const std::string& eventId, int64_t steps = 1) = 0;

    /// The service's own screens; on the desktop the UI shows them when these events fire.
    virtual void showLeaderboards() { leaderboardsRequested.raise(); }
    virtual void showAchievements() { achievementsRequested.raise(); }
    Event<> leaderboardsRequested;
    Event<> achievementsRequested;
};

/// The service the game uses (the local backend on the data folder unless another was installed).
GameService& gameService();
void setGameService(std::unique_ptr<GameService> service);

}  // namespace ks
