/*
 * Keeps one local player's sign-in state, best scores, achievement progress and event counts in
 * memory, backed by a single JSON file. The file is read once at construction and rewritten whole
 * after an accepted change. Reports count only while signed in, whereas the queries answer from
 * memory either way. Results pass through one helper that defers them to the main thread when an
 * engine exists. The service is created on first use unless another has been installed.
 */
#include "platform/gameservice/local_game_service.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/json/json_record.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"

namespace ks {
namespace fs = std::filesystem;

KS_JSON_RECORD(LocalScore, leaderboardId, best, reportedAt)
KS_JSON_RECORD(LocalAchievement, achievementId, percent, unlocked, unlockedAt)

namespace {

// The form on disk: scores and achievements are plain lists here and keyed by id in memory. The
// player's name is not stored but looked up at each start.
struct LocalServiceFile {
    bool signedIn = false;
    std::string playerId;
    std::vector<LocalScore> scores;
    std::vector<LocalAchievement> achievements;
    std::map<std::string, int64_t> events;
};
KS_JSON_RECORD(LocalServiceFile, signedIn, playerId, scores, achievements, events)

std::string localUserName() {
    // An empty USER counts as unset. The account database may have no entry for the user, hence
    // the fixed last resort.
    if (const char* u = std::getenv("USER"); u && *u) return u;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
    return "Player";
}

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

LocalGameService::LocalGameService(fs::path folder) : path_(std::move(folder) / "game_service.json") {
    name_ = localUserName();
    loadFile();
}

void LocalGameService::loadFile() {
    std::ifstream in(path_);
    // No file yet, as on a first run: the service starts signed out and empty without a warning.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    Result<LocalServiceFile> f = readRecord<LocalServiceFile>(text.str());
    // The unreadable file stays on disk until the next save replaces it.
    if (!f) {
        Log::warning("game service records " + path_.string() + " unreadable (" + f.error() +
                     "); starting empty");
        return;
    }
    // Being signed in requires an id, so a file that claims one without the other loads as signed
    // out.
    signedIn_ = f->signedIn && !f->playerId.empty();
    id_ = f->playerId;
    // If the list repeats an id, the last entry wins.
    for (auto& s : f->scores) scores_[s.leaderboardId] = s;
    for (auto& a : f->achievements) achievements_[a.achievementId] = a;
    events_ = f->events;
}

// Written whole to a temporary file and renamed over the old one: a crash leaves either version, never half.
bool LocalGameService::saveFile() {
    LocalServiceFile f;
    f.signedIn = signedIn_;
    f.playerId = id_;
    for (auto& [k, s] : scores_) f.scores.push_back(s);
    for (auto& [k, a] : achievements_) f.achievements.push_back(a);
    f.events = events_;
    // On failure the change stays in memory, so the next save that succeeds includes it.
    if (std::string problem = writeFileAtomically(path_, writeRecord(f)); !problem.empty()) {
        Log::error("cannot save game service records to " + path_.string() + ": " + problem);
        return false;
    }
    return true;
}

// A real service answers later; answering on the next frame keeps callers from depending on re-entrancy.
void LocalGameService::finish(Done done, bool ok) {
    if (!done) return;
    // Without an engine there is no frame to wait for, so the callback runs before the reporting
    // call returns.
    if (Engine::exists())
        Engine::get().postToMainThread([done = std::move(done), ok] { done(ok); });
    else
        done(ok);
}

void LocalGameService::signIn(Done done) {
    // The id is made once and survives signing out, so signing in again gives the same player.
    if (id_.empty()) {
        id_ = "local-" + randomHexDigits(16);
    }
    signedIn_ = true;
    saveFile();
    Log::info("signed in as local player " + name_);
    finish(std::move(done), true);
}

// Clears only the flag; the id and all records remain.
void LocalGameService::signOut() {
    signedIn_ = false;
    saveFile();
}

void LocalGameService::reportScore(const std::string& leaderboardId, int64_t score, Done done) {
    if (!signedIn_) return finish(std::move(done), false);
    LocalScore& s = scores_[leaderboardId];
    s.leaderboardId = leaderboardId;
    // A zero time marks a board with no score yet, so a first score of -5 is stored although it is
    // not above 0. After that only a higher score replaces it; a lower one still answers success,
    // without a write.
    if (score > s.best || s.reportedAt == 0) {
        s.best = score;
        s.reportedAt = now();
        return finish(std::move(done), saveFile());
    }
    finish(std::move(done), true);
}

void LocalGameService::reportAchievementProgress(const std::string& achievementId, double percent,
                                                 Done done) {
    if (!signedIn_) return finish(std::move(done), false);
    LocalAchievement& a = achievements_[achievementId];
    a.achievementId = achievementId;
    // After 40, a report of 30 changes nothing yet succeeds. Returning early once unlocked also
    // keeps the first unlock time.
    if (a.unlocked || percent <= a.percent) return finish(std::move(done), true);
    a.percent = percent >= 100 ? 100 : percent;
    if (percent >= 100) {
        a.unlocked = true;
        a.unlockedAt = now();
    }
    finish(std::move(done), saveFile());
}

void LocalGameService::unlockAchievement(const std::string& achievementId, Done done) {
    reportAchievementProgress(achievementId, 100, std::move(done));
}

void LocalGameService::incrementEvent(const std::string& eventId, int64_t steps) {
    // Rejecting zero and negative steps means a count never goes down through this call.
    if (!signedIn_ || steps <= 0) return;
    events_[eventId] += steps;
    saveFile();
}

std::vector<LocalScore> LocalGameService::scores() const {
    std::vector<LocalScore> out;
    for (auto& [k, s] : scores_) out.push_back(s);
    return out;
}

std::vector<LocalAchievement> LocalGameService::achievements() const {
    std::vector<LocalAchievement> out;
    for (auto& [k, a] : achievements_) out.push_back(a);
    return out;
}

int64_t LocalGameService::bestScore(const std::string& leaderboardId) const {
    // Uses find so that asking about an unknown board adds no entry; 0 can mean no score or a best
    // of 0.
    auto it = scores_.find(leaderboardId);
    return it == scores_.end() ? 0 : it->second.best;
}

bool LocalGameService::isUnlocked(const std::string& achievementId) const {
    auto it = achievements_.find(achievementId);
    return it != achievements_.end() && it->second.unlocked;
}

int64_t LocalGameService::eventCount(const std::string& eventId) const {
    auto it = events_.find(eventId);
    return it == events_.end() ? 0 : it->second;
}

namespace {
std::unique_ptr<GameService>& currentService() {
    static std::unique_ptr<GameService> s;
    return s;
}
}  // namespace

// The local service is built only when none is installed, so installing one before the first call
// avoids touching the data folder here.
GameService& gameService() {
    auto& s = currentService();
    if (!s) s = std::make_unique<LocalGameService>(Folders::data());
    return *s;
}

// Destroys the previous service, so references obtained earlier from gameService() must not be
// used afterwards. Passing null makes the next gameService() call build a local one.
void setGameService(std::unique_ptr<GameService> service) { currentService() = std::move(service); }

}  // namespace ks
