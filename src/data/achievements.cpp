/*
 * Queues achievement ids and reports them in queue order once a player is signed in; nothing
 * leaves the queue after a report.
 */
#include "data/achievements.h"

#include <algorithm>

namespace ks {

void Achievements::prepareAchievementForUnlock(std::string_view id) {
    if (std::find(pendingAchievements.begin(), pendingAchievements.end(), id) != pendingAchievements.end())
        return;
    pendingAchievements.emplace_back(id);
}

void Achievements::unlockPendingAchievements() {
    // An empty std::function throws when called, hence the reportProgress test.
    if (pendingAchievements.empty() || !signedIn() || !reportProgress) return;
    for (const std::string& id : pendingAchievements) reportProgress(id, 100.0);
}

}  // namespace ks
