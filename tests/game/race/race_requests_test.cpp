// The race's requests to the windows it does not own: one answerer at a time, answered at once, and a
// window that goes away stops answering without taking a newer window's answer with it.
#include "race/race_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

TEST(RaceRequests, TheLatestWindowAnswersAndAnOldOneLeavingKeepsIt) {
    Request<void(int)> request;
    std::vector<std::string> heard;
    EXPECT_FALSE(request.ask(1)) << "nobody answers yet";
    Subscription first = request.answerWith([&](int v) { heard.push_back("first " + std::to_string(v)); });
    EXPECT_TRUE(request.ask(2));
    Subscription second = request.answerWith([&](int v) { heard.push_back("second " + std::to_string(v)); });
    EXPECT_TRUE(request.ask(3));
    first.reset();  // the replaced window goes away: the newer one still answers
    EXPECT_TRUE(request.ask(4));
    second.reset();
    EXPECT_FALSE(request.ask(5));
    EXPECT_EQ(heard, (std::vector<std::string>{"first 2", "second 3", "second 4"}));
}

TEST(RaceRequests, AQuestionWithAValueSaysWhenNobodyAnswered) {
    Request<int(int)> twice;
    EXPECT_FALSE(twice.ask(4).has_value());
    Subscription answer = twice.answerWith([](int v) { return v * 2; });
    EXPECT_EQ(twice.ask(4), 8);
}

TEST(RaceRequests, RestartFromThePauseScreenAsksForAConfirmationTheWindowShows) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    std::vector<std::string> asked;
    // A stand-in window, answering in place of the popup of the scene.
    Subscription window = RaceRequests::confirm.answerWith([&](const Confirmation& c) {
        asked.push_back(c.title + "/" + c.message);
        for (const auto& choice : c.choices) asked.push_back(choice.label);
        c.choices.back().action();  // "yes" at once
    });
    race.gc()->pauseButtonClicked();
    race.drive(0.1);
    const float before = race.car()->getDistance();
    race.gc()->restartButtonClicked();
    EXPECT_EQ(asked, (std::vector<std::string>{"pleaseconfirm/areyousuretorestart", "cancel", "yes"}));
    EXPECT_EQ(GameController::gameStatus, GameStatus::STARTING)
        << "the yes restarts the race in the same step";
    EXPECT_LE(race.car()->getDistance(), before);
}

}  // namespace
}  // namespace ks::testing
