#pragma once
// The achievements earned in this run of the app, waiting to be reported to the game service. The queue is
// never emptied: every report sends all of them again, so an achievement earned while signed out reaches the
// service at the next report after the player signs in.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

class Achievements {
  public:
    /// Ids in the order they were first queued, without duplicates.
    static inline std::vector<std::string> pendingAchievements;

    static void prepareAchievementForUnlock(std::string_view id);
    /// Reports every pending id as 100 % done when the list is not empty and the player is signed in.
    static void unlockPendingAchievements();

    // Installed by the game-service side of the app services; until then nobody is signed in and nothing is
    // reported.
    static inline std::function<bool()> isSignedIn;
    static inline std::function<void(const std::string& id, double percent)> reportProgress;

    static bool signedIn() { return isSignedIn && isSignedIn(); }
};

}  // namespace ks
