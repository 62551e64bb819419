/*
 * Builds the results card shown when a race ends, fills it from GameController's final values and
 * settles what the run earned. RaceRequests open and close it, so those final values must be ready
 * before showResults is asked. The first show of a race pays the coins, updates high scores and
 * leaderboards and unlocks achievements, while a repeated show only displays the results again.
 * From then on update drives the coin count-up by game time, and a routine plays the high score
 * flash. The buttons decide nothing here: they raise InputController events.
 */
#include "race/game_over_controller.h"

#include <algorithm>

#include "data/achievements.h"
#include "data/constants.h"
#include "data/data_controller.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/gameservice/game_service.h"
#include "platform/input/input.h"
#include "platform/l10n/localization.h"
#include "platform/ui/canvas.h"
#include "race/game_controller.h"
#include "race/hud_widgets.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/race_value_text.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

// Shared by the flash label and its animation, which varies only the alpha and ends on this exact
// colour.
constexpr Color highScoreColor{1, 0.77f, 0, 1};
constexpr float cardWidth = 820, cardHeight = 580;
constexpr float rowHeight = 54;

// Plain pointers to widgets created under the card, so a Row is only a way to hand them back to
// build and owns nothing.
struct Row {
    Widget* row;
    Text* value;
    Text* coins;
};

// Builds one result line, with y measured down from the card's top edge. The value column ends at
// 62% of the row's width and the coin column starts there, so long texts in one do not run into
// the other.
Row buildRow(Widget& card, const std::string& name, const std::string& term, float y, bool total = false) {
    using H = HudWidgets;
    Panel& row = H::panel(card, name, Color{1, 1, 1, total ? 0.10f : 0.04f}, {0.5f, 1}, {0, y},
                          {cardWidth - 60, rowHeight - 6}, {0.5f, 1}, 10);
    Text& caption = H::termLabel(row, "caption", term, total ? 28 : 24, total ? H::textLight : H::textDim,
                                 true, Text::HAlign::Left);
    caption.sizeDelta = {-40, 0};
    Text& value = H::label(row, "value", "", 28, H::textLight, true, Text::HAlign::Right);
    value.setAnchors({0, 0}, {0.62f, 1});
    value.sizeDelta = {0, 0};
    Panel& coinIcon = H::panel(row, "coinIcon", H::coin, {1, 0.5f}, {-24, 0}, {26, 26}, {1, 0.5f});
    coinIcon.sprite = H::disc();
    Text& coins = H::label(row, "coins", "", total ? 34 : 28, H::coin, true, Text::HAlign::Right);
    coins.setAnchors({0.62f, 0}, {1, 1});
    // Narrowing by 64 and shifting left by 32 frees the right end for the coin icon, which reaches
    // 24 + 26 = 50 units in from the row's edge.
    coins.sizeDelta = {-64, 0};
    coins.anchoredPosition = {-32, 0};
    return {&row, &value, &coins};
}

bool signedIn() { return Achievements::signedIn(); }

}  // namespace

GameOverController* GameOverController::instance() { return cachedInstance<GameOverController>(instance_); }

void GameOverController::build() {
    using H = HudWidgets;
    Widget& root = screen_.build("gameOver");
    container = &root;
    Panel& dim = root.add<Panel>("dim", Color{0.02f, 0.03f, 0.06f, 0.62f});
    dim.stretch();  // also keeps touches from reaching the race controls beneath
    Panel& card = H::panel(root, "card", Color{H::ink.r, H::ink.g, H::ink.b, 0.94f}, {0.5f, 0.5f}, {0, 0},
                           {cardWidth, cardHeight}, {0.5f, 0.5f}, 26);
    H::panel(card, "topAccent", H::accent, {0.5f, 1}, {0, -2}, {cardWidth - 52, 6}, {0.5f, 1});
    // The title on the left leaves the right of the header to the new-high-score flash.
    Text& title = H::termLabel(card, "title", "raceover", 52, H::accent, true, Text::HAlign::Left);
    title.setAnchors({0, 1}, {1, 1});
    title.pivot = {0.5f, 1};
    title.sizeDelta = {-70, 70};
    title.anchoredPosition = {0, -18};

    // Each row steps down from the one before, so the order of these statements is the order on
    // the card. With a row height of 54 the rows sit at -98, -152, -206, -260 and -314, and the
    // total, with 12 units of extra space, at -380.
    float y = -98;
    Row score = buildRow(card, "scoreRow", "score", y);
    Row distance = buildRow(card, "distanceRow", "distance", y -= rowHeight);
    Row nearpass = buildRow(card, "nearpassRow", "nearpasses", y -= rowHeight);
    Row highspeed = buildRow(card, "highspeedRow", "highspeed", y -= rowHeight);
    Row wronglane = buildRow(card, "wronglaneRow", "wronglane", y -= rowHeight);
    Row total = buildRow(card, "totalRow", "total", y -= rowHeight + 12, true);
    // The total has coins but no measured value of its own.
    total.value->setActive(false);
    scorePointsLabel = score.value;
    scoreCoinsLabel = score.coins;
    distancePointsLabel = distance.value;
    distanceCoinsLabel = distance.coins;
    nearpassPointsLabel = nearpass.value;
    nearpassCoinsLabel = nearpass.coins;
    highspeedPointsLabel = highspeed.value;
    highspeedCoinsLabel = highspeed.coins;
    wronglanePointsLabel = wronglane.value;
    wronglaneCoinsLabel = wronglane.coins;
    wrongLaneRowGO = wronglane.row;
    totalRowGO = total.row;
    totalCoinsLabel = total.coins;
    // buildRow names its labels "value" and "coins" in every row; these names tell them apart.
    scorePointsLabel->name = "scorePointsLabel";
    distancePointsLabel->name = "distancePointsLabel";
    nearpassPointsLabel->name = "nearpassPointsLabel";
    highspeedPointsLabel->name = "highspeedPointsLabel";
    wronglanePointsLabel->name = "wronglanePointsLabel";
    scoreCoinsLabel->name = "scoreCoinsLabel";
    distanceCoinsLabel->name = "distanceCoinsLabel";
    nearpassCoinsLabel->name = "nearpassCoinsLabel";
    highspeedCoinsLabel->name = "highspeedCoinsLabel";
    wronglaneCoinsLabel->name = "wronglaneCoinsLabel";
    totalCoinsLabel->name = "totalCoinsLabel";

    Text& flash =
        H::termLabel(card, "newHighScore", "newhighscore", 32, highScoreColor, true, Text::HAlign::Right);
    flash.setAnchor({1, 1});
    flash.pivot = {1, 1};
    flash.sizeDelta = {340, 44};
    flash.anchoredPosition = {-36, -32};
    flash.outlineWidth = 2;
    flash.outlineColor = {0.35f, 0.16f, 0, 1};
    flash.setActive(false);
    newHighScore = &flash;

    // Relative to the card's middle: 56 units above the bottom edge is 56 - 290 = -234.
    const float by = 56 - cardHeight / 2;
    homeButton = &H::button(
        card, "homeButton", "home", H::secondary, H::secondaryDark, {0.5f, 0.5f}, {-270, by}, {200, 76},
        [this] { homeButtonClicked(); }, H::textLight);
    highScoresButton = &H::button(
        card, "highScoresButton", "highscores", H::secondary, H::secondaryDark, {0.5f, 0.5f}, {-50, by},
        {200, 76}, [this] { highScoresButtonClicked(); }, H::textLight);
    restartButton = &H::button(card, "restartButton", "restart", H::accent, H::accentDark, {0.5f, 0.5f},
                               {215, by}, {290, 76}, [this] { restartButtonClicked(); });
    // The card stays hidden until displayGameOverScreen activates it.
    root.setActive(false);
}

// The widgets must exist before the answers are registered, because both handlers work on them.
void GameOverController::awake() {
    instance_ = Ref<GameOverController>(this);
    build();
    showAnswer_ = RaceRequests::showResults.answerWith([this] { displayGameOverScreen(); });
    hideAnswer_ = RaceRequests::hideResults.answerWith([this] { hideGameOverScreen(); });
}

// The answers are dropped before the screen is released, so a later request cannot reach widgets
// that are gone. The null container is what hideGameOverScreen checks for.
void GameOverController::onDestroy() {
    showAnswer_.reset();
    hideAnswer_.reset();
    screen_.release();
    container = nullptr;
}

void GameOverController::onEnable() {
    // A new run may end again and pay again; the last run's payment is settled.
    subscriptions_.push_back(RaceEvents::gameRestarted.subscribe([this] { paidThisRace_ = false; }));
}

// Without this, enabling the component again would add a second subscription beside the first.
void GameOverController::onDisable() { subscriptions_.clear(); }

// Writes the measured values at once but leaves the coin labels empty, since showCoins fills them
// as the count runs. The coin amounts are kept in fields, so each frame of the count-up works from
// the same numbers.
void GameOverController::prepareValues() {
    const std::string seconds = tr("seconds");
    scorePointsLabel->text = RaceValueText::score(GameController::finalScore);
    distancePointsLabel->text = RaceValueText::distance(GameController::finalDistance) + " " + tr("unitkm");
    nearpassPointsLabel->text = format0(GameController::finalNearPassCount);
    highspeedPointsLabel->text = GameController::getFinalHighSpeed() + " " + seconds;
    wronglanePointsLabel->text = GameController::getFinalWrongLane() + " " + seconds;
    for (Text* t : {scoreCoinsLabel, distanceCoinsLabel, nearpassCoinsLabel, highspeedCoinsLabel,
                    wronglaneCoinsLabel, totalCoinsLabel})
        t->text.clear();
    scoreCoins = GameController::getFinalScoreCoins();
    distanceCoins = GameController::getFinalDistanceCoins();
    nearpassCoins = GameController::getFinalNearPassCoins();
    highspeedCoins = GameController::getFinalHighSpeedCoins();
    wronglaneCoins = GameController::getFinalWrongLaneCoins();
    totalCoins = GameController::getFinalTotalCoins();
}

void GameOverController::displayGameOverScreen() {
    // Whatever ended the race (a crash, the clock, a bot's time limit), its coins are paid once: a second
    // call for the same race only shows the screen again.
    const bool firstForThisRace = !paidThisRace_;
    // Set before anything is paid and cleared by a restart or by hideGameOverScreen, so the next
    // show after either of them pays again.
    paidThisRace_ = true;

    // The wrong-lane row shows only for races with an oncoming half.
    const bool wrongLaneShown = RaceData::laneType() != LaneType::FOURLANES;
    // With the wrong-lane row at -314, the total goes to -314 - 66 = -380 when that row shows and
    // to -314 - 12 = -326 when it does not. The position is set on each show because the lane type
    // can differ between races.
    wrongLaneRowGO->setActive(wrongLaneShown);
    // The total follows the last row shown, so a one-way race's results keep no empty row.
    totalRowGO->anchoredPosition.y =
        wrongLaneRowGO->anchoredPosition.y - (wrongLaneShown ? rowHeight + 12 : 12);
    gameObject().setActive(true);
    // The run's values and coins, worked out once for every row.
    prepareValues();
    // The coins count up from now.
    const float now = Time::time();
    // Both times must be set before showCoins is called, as it reads them to place each line in
    // the count.
    coinAnimationStartTime = now;
    coinAnimationEndTime = now + coinAnimationSeconds;
    countingFinished_ = false;
    container->setActive(true);
    screen_.bringToFront();
    isOpen = true;
    // Counts repeated shows too, unlike coinsPaid below, which grows only on the first show of a
    // race.
    ++timesShown;
    if (!firstForThisRace) {
        // Passing the end time writes the full amounts at once. The return then skips the payment,
        // the records, the leaderboards and the achievements.
        showCoins(coinAnimationEndTime);
        countingFinished_ = true;
        return;
    }

    DataController& profile = DataController::instance();
    // The store keeps the longer distance.
    profile.setHighscoreForMaxDistance(GameController::finalDistance);
    // The run's coins are paid.
    profile.addCoins(totalCoins, CoinTransactionType::SINGLEPLAYER);
    // A running sum over the races this component has shown; it is not cleared between them.
    coinsPaid += totalCoins;
    // The count-up starts, with the high-score flash hidden until it is due.
    RaceEvents::coinsCounted.raise();
    // Clears what an earlier race may have left; keep sets the mark again if this run beats a
    // stored score.
    newHighScore->setActive(false);
    newHighScoreMarked = false;

    // High score and leaderboard of the race's own kind; a tie is not a new high score.
    const int s = static_cast<int>(GameController::finalScore);
    const GameType type = RaceData::gameType();
    GameService& service = gameService();
    // Settles one record: the score is reported whenever the player is signed in, even when it is
    // no record, but it is stored and marked for the flash only when it beats the stored one. The
    // member pointer picks which of the profile's records is written.
    auto keep = [&](std::string_view leaderboard, int stored, void (DataController::*store)(int)) {
        if (signedIn()) service.reportScore(std::string(leaderboard), s);
        if (stored < s) {
            (profile.*store)(s);
            newHighScoreMarked = true;
        }
    };
    // A free ride matches none of these branches, so it sets no mode record and no flash, but it
    // still reaches the level record and the distance board below.
    if (type == GameType::ENDLESS && RaceData::laneType() == LaneType::FOURLANES)
        keep(Constants::leaderboardOneWay, profile.highscoreForOneWay(),
             &DataController::setHighscoreForOneWay);
    else if (type == GameType::ENDLESS)
        keep(Constants::leaderboardTwoWay, profile.highscoreForTwoWay(),
             &DataController::setHighscoreForTwoWay);
    else if (type == GameType::TIME_ATTACK)
        keep(Constants::leaderboardTimeAttack, profile.highscoreForTimeAttack(),
             &DataController::setHighscoreForTimeAttack);
    // Each level keeps its own best of the mode beside the all-levels one.
    profile.setLevelHighscore(RaceData::selectedLevel(),
                              DataController::highscoreMode(type, RaceData::laneType()), s);
    // The distance board ranks the score too, in every game type.
    if (signedIn()) service.reportScore(std::string(Constants::leaderboardMaxDistance), s);
    // Achievements the run earned.
    unlockAchievements();
    // A new high score flashes a moment after the screen opens.
    if (newHighScoreMarked) {
        // Two running animations would both write the flash's scale, rotation and colour.
        if (highScoreRoutine_.isRunning()) stopRoutine(highScoreRoutine_);
        highScoreRoutine_ = startRoutine(highScoreAnimation());
    }
}

// Stopping the routine matters when the screen closes during the delay: otherwise it would still
// raise newHighScore and play the flash on a closed screen. Clearing the payment mark makes the
// next show count as a new race.
void GameOverController::hideGameOverScreen() {
    if (container) container->setActive(false);
    isOpen = false;
    if (highScoreRoutine_.isRunning()) stopRoutine(highScoreRoutine_);
    paidThisRace_ = false;
}

// Handles the confirm key first, then advances the count-up until it is finished. The key is left
// alone while the canvas shows its own key focus, so one press does not both restart and act on a
// focused widget.
void GameOverController::update() {
    // Return (a pad's confirm) takes the big button: one more race.
    if (isOpen && Input::getKeyDown(Key::Return) && !Canvas::mainKeyFocusShown()) {
        restartButtonClicked();
        return;
    }
    // Once the count is finished, the labels are no longer rewritten every frame.
    if (!isOpen || countingFinished_) return;
    const float now = Time::time();
    // On the frame the screen opens no time has passed, so the coin labels stay empty until the
    // next one.
    if (now <= coinAnimationStartTime) return;
    // A long frame can jump past the end, so the last step is drawn at the exact end time and the
    // full amounts are sure to appear.
    if (now >= coinAnimationEndTime) {
        showCoins(coinAnimationEndTime);
        countingFinished_ = true;
        return;
    }
    showCoins(now);
}

// Draws the count-up as it stands at the given time and keeps no progress of its own, so it can be
// called for any moment, including the end.
void GameOverController::showCoins(float now) {
    const float t = now - coinAnimationStartTime;
    const bool done = now >= coinAnimationEndTime;
    auto line = [&](Text* label, int amount, float fraction) {
        // At the end every line is forced to its full amount, whatever the delays and line times
        // add up to. Before that, a line of 250 coins at fraction 0.5 reads +125.
        const float f = done ? 1 : fraction;
        label->text = "+" + format0(static_cast<double>(amount) * f);
    };
    auto f = [&](int index) {
        // Line number index starts after index delays and then fills over coinLineSeconds. Before
        // its start the fraction is negative and clamps to 0, so a waiting line reads +0.
        return clamp01((t - coinLineDelay * static_cast<float>(index)) * (1 / coinLineSeconds));
    };
    line(scoreCoinsLabel, scoreCoins, f(0));
    line(distanceCoinsLabel, distanceCoins, f(1));
    line(nearpassCoinsLabel, nearpassCoins, f(2));
    line(highspeedCoinsLabel, highspeedCoins, f(3));
    line(wronglaneCoinsLabel, wronglaneCoins, f(4));
    // The total is not staggered: it grows over the whole animation while the lines above it fill
    // one after another.
    line(totalCoinsLabel, totalCoins, clamp01(t / coinAnimationSeconds));
}

// Waits out the delay, announces the record, then shrinks and fades the label into place. Both the
// wait and the animation end early if hideGameOverScreen stops the routine.
Routine GameOverController::highScoreAnimation() {
    co_await WaitForSeconds{highScoreDelay};
    RaceEvents::newHighScore.raise(GameController::finalScore);
    // No wait lies between this and the first pass of the loop, so the label already has its
    // enlarged, transparent start state when the routine first gives up the frame.
    newHighScore->setActive(true);
    const float start = Time::time();
    for (;;) {
        const float t = clamp01((Time::time() - start) / highScoreFlashSeconds);
        // Scale runs from 4 to 1, rotation from 10 to 0 and alpha from 0 to 1. At t = 0.5 they are
        // 2.5, 5 and 0.5.
        newHighScore->scale = Vec2{1, 1} * (4 - 3 * t);
        newHighScore->rotation = 10 * (1 - t);
        newHighScore->color = Color{highScoreColor.r, highScoreColor.g, highScoreColor.b, t};
        // Tested after the values are applied, so the pass with t = 1 is drawn before the loop
        // ends.
        if (t >= 1) break;
        co_await NextFrame{};
    }
    newHighScore->scale = {1, 1};
    newHighScore->rotation = 0;
    newHighScore->color = highScoreColor;
}

// Checks the finished run against every threshold and unlocks what it reached. Each row is judged
// alone, so a run that meets several tiers of one achievement earns them together. Free rides earn
// nothing.
void GameOverController::unlockAchievements() {
    using C = Constants;
    if (RaceData::gameType() == GameType::FREE_RIDE) return;
    CarController* car = GameController::carController.get();
    // The car may already be gone when the results open; its streak then counts as zero.
    const float maxGas = car ? car->maxGasDuration : 0;
    // The final distance is in kilometres and the thresholds are in metres: 12.5 km becomes 12500.
    const float metres = GameController::finalDistance * 1000;
    const float score = GameController::finalScore;
    const int multiplier = GameController::maxScoreMultiplier;
    const int nearPasses = GameController::finalNearPassCount;
    // The time-attack duration is class-wide and outlives a race, so this flag keeps other game
    // types from being judged by it.
    const bool timeAttack = RaceData::gameType() == GameType::TIME_ATTACK;
    const float timeAttackSeconds = GameController::timeAttackTotalDuration;
    struct Rule {
        std::string_view id;
        bool earned;
    };
    const Rule rules[] = {
        // No-brake streaks need more than their threshold; every other row needs at least its threshold.
        {C::achievementNoBrakeBronze, maxGas > C::achievementNoBrakeBronzeDuration},
        {C::achievementNoBrakeSilver, maxGas > C::achievementNoBrakeSilverDuration},
        {C::achievementNoBrakeGold, maxGas > C::achievementNoBrakeGoldDuration},
        {C::achievementAroundTheWorldBronze, metres >= C::achievementAroundTheWorldBronzeMetres},
        {C::achievementAroundTheWorldSilver, metres >= C::achievementAroundTheWorldSilverMetres},
        {C::achievementAroundTheWorldGold, metres >= C::achievementAroundTheWorldGoldMetres},
        {C::achievementTheChampionBronze, score >= C::achievementTheChampionBronzeScore},
        {C::achievementTheChampionSilver, score >= C::achievementTheChampionSilverScore},
        {C::achievementTheChampionGold, score >= C::achievementTheChampionGoldScore},
        {C::achievementOnFireBronze, multiplier >= C::achievementOnFireBronzeCount},
        {C::achievementOnFireSilver, multiplier >= C::achievementOnFireSilverCount},
        {C::achievementOnFireGold, multiplier >= C::achievementOnFireGoldCount},
        {C::achievementCoffeeBreakBronze,
         timeAttack && timeAttackSeconds >= C::achievementCoffeeBreakBronzeDuration},
        {C::achievementCoffeeBreakSilver,
         timeAttack && timeAttackSeconds >= C::achievementCoffeeBreakSilverDuration},
        {C::achievementCoffeeBreakGold,
         timeAttack && timeAttackSeconds >= C::achievementCoffeeBreakGoldDuration},
        {C::achievementUndeathBronze, nearPasses >= C::achievementUndeathBronzeCount},
        {C::achievementUndeathSilver, nearPasses >= C::achievementUndeathSilverCount},
        {C::achievementUndeathGold, nearPasses >= C::achievementUndeathGoldCount},
    };
    // Earned rows are only gathered here; the single call after the loop unlocks them together.
    for (const Rule& r : rules)
        if (r.earned) Achievements::prepareAchievementForUnlock(r.id);
    Achievements::unlockPendingAchievements();
}

// The Return key comes through here as well, so key and button take the same path.
void GameOverController::restartButtonClicked() { InputController::restartPressed.raise(); }
void GameOverController::homeButtonClicked() { InputController::homePressed.raise(); }
void GameOverController::highScoresButtonClicked() { InputController::highScoresPressed.raise(); }

}  // namespace ks
