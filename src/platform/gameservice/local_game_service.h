#pragma once
// The desktop backend: signs in the local user and keeps scores, achievements and events in its own file
// (<folder>/game_service.json), apart from the game's preference store so deleting the profile keeps them.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/gameservice/game_service.h"

namespace ks {

struct LocalScore {
    std::string leaderboardId;
    int64_t best = 0;
    int64_t reportedAt = 0;  // seconds since 1970
};

struct LocalAchievement {
    std::string achievementId;
    double percent = 0;
    bool unlocked = false;
    int64_t unlockedAt = 0;
};

class LocalGameService : public GameService {
  public:
    explicit LocalGameService(std::filesystem::path folder);

    void signIn(Done done) override;
    void signOut() override;
    bool isSignedIn() const override { return signedIn_; }
    std::string playerName() const override { return signedIn_ ? name_ : std::string(); }
    std::string playerId() const override { return signedIn_ ? id_ : std::string(); }
    std::string playerPictureUrl() const override { return {}; }

    void reportScore(const std::string& leaderboardId, int64_t score, Done done = {}) override;
    void unlockAchievement(const std::string& achievementId, Done done = {}) override;
    void reportAchievementProgress(const std::string& achievementId, double percent, Done done = {}) override;
    void incrementEvent(const std::string& eventId, int64_t steps = 1) override;

    /// What the in-game screens show.
    std::vector<LocalScore> scores() const;
    std::vector<LocalAchievement> achievements() const;
    int64_t bestScore(const std::string& leaderboardId) const;
    bool isUnlocked(const std::string& achievementId) const;
    int64_t eventCount(const std::string& eventId) const;

  private:
    void loadFile();
    bool saveFile();
    void finish(Done done, bool ok);

    std::filesystem::path path_;
    bool signedIn_ = false;
    std::string name_, id_;
    std::map<std::string, LocalScore> scores_;
    std::map<std::string, LocalAchievement> achievements_;
    std::map<std::string, int64_t> events_;
};

}  // namespace ks
