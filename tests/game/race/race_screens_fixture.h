#pragma once
// Helpers for the tests of the race screens: a canvas the screens build on (so tests find and press their
// widgets by name), a game service that records what reaches it, and ways to end a race.
#include <memory>
#include <string>
#include <vector>

#include "data/achievements.h"
#include "data/data_controller.h"
#include "platform/gameservice/game_service.h"
#include "platform/ui/canvas.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {

/// Records every score and achievement report; signed in or not as the test says.
class RecordingGameService : public GameService {
  public:
    bool signedIn = false;
    std::vector<std::pair<std::string, int64_t>> scores;
    std::vector<std::string> achievements;

    void signIn(Done done) override {
        signedIn = true;
        if (done) done(true);
    }
    void signOut() override { signedIn = false; }
    bool isSignedIn() const override { return signedIn; }
    std::string playerName() const override { return "Tester"; }
    std::string playerId() const override { return "t1"; }
    std::string playerPictureUrl() const override { return {}; }
    void reportScore(const std::string& id, int64_t score, Done done = {}) override {
        scores.push_back({id, score});
        if (done) done(true);
    }
    void unlockAchievement(const std::string& id, Done done = {}) override {
        reportAchievementProgress(id, 100, done);
    }
    void reportAchievementProgress(const std::string& id, double, Done done = {}) override {
        achievements.push_back(id);
        if (done) done(true);
    }
    void incrementEvent(const std::string&, int64_t) override {}
};

/// Installs a recording service and wires the achievement queue to it for one test; puts things back after.
class ServiceScope {
  public:
    explicit ServiceScope(bool signedIn) {
        auto s = std::make_unique<RecordingGameService>();
        service = s.get();
        service->signedIn = signedIn;
        setGameService(std::move(s));
        Achievements::pendingAchievements.clear();
        RecordingGameService* svc = service;
        Achievements::isSignedIn = [svc] { return svc->signedIn; };
        Achievements::reportProgress = [svc](const std::string& id, double p) {
            svc->reportAchievementProgress(id, p);
        };
    }
    ~ServiceScope() {
        Achievements::pendingAchievements.clear();
        Achievements::isSignedIn = nullptr;
        Achievements::reportProgress = nullptr;
    }
    RecordingGameService* service;
};

/// A race with the screens on a canvas of their own. The canvas is made first so it outlives the game.
class ScreensFixture {
  public:
    explicit ScreensFixture(double frameSeconds = 1.0 / 60.0)
        : canvas_(std::make_unique<Canvas>()), race_(frameSeconds) {}
    ~ScreensFixture() = default;

    Canvas& canvas() { return *canvas_; }
    RaceFixture& race() { return race_; }
    HeadlessGame& game() { return race_.game(); }

    /// Presses a widget by name the way a click does; fails the test when it is missing or hidden.
    void press(const std::string& name) {
        canvas_->layout();
        Button* b = canvas_->findAs<Button>(name);
        ASSERT_NE(b, nullptr) << "no button " << name << " on screen";
        ASSERT_TRUE(b->activeInHierarchy()) << "the button " << name << " is not showing";
        b->simulateClick();
    }
    Text* text(const std::string& name) { return canvas_->findAs<Text>(name); }
    bool showing(const std::string& name) {
        Widget* w = canvas_->find(name);
        return w && w->activeInHierarchy();
    }

  private:
    std::unique_ptr<Canvas> canvas_;
    RaceFixture race_;
};

}  // namespace ks::testing
