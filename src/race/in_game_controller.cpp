#include "race/in_game_controller.h"

#include <cmath>

#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "platform/render/components.h"
#include "platform/ui/canvas.h"
#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/game_flare_controller.h"
#include "race/hud_widgets.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "race/race_requests.h"
#include "race/race_value_text.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr Color white{1, 1, 1, 1};
constexpr Color warningRed{1, 0, 0, 1};
constexpr float pulseHalfSeconds = 0.5f;
constexpr float doubleTickBelowSeconds = 4;
constexpr float glassHoldSeconds = 1, glassFadeSeconds = 2;
constexpr float stripeLoop = 128;  // the stripe texture repeats every 128 units
constexpr float nearPassOutlineAlpha = 0.9f;

// HUD sizes on the 1280x720 reference canvas.
constexpr float topMargin = -22;         // the top panels hang this far below the screen's top edge
constexpr float sideMargin = 24;         // and the score panels this far in from its sides
constexpr float panelAlpha = 0.72f;      // the dark panels behind the numbers
constexpr float panelCorner = 18;        // their corner radius
constexpr Vec2 scorePanelSize{300, 96};  // score, at the top left (or right in a duel)
constexpr float multiplierRingSize = 96, multiplierRingGap = 16;
constexpr Vec2 topCentrePanelSize{220, 84};  // distance or time left, at the top centre
constexpr Vec2 speedPanelSize{200, 86};      // speed, at the bottom centre
constexpr float speedPanelBottom = 18, speedPanelAlpha = 0.6f, speedPanelCorner = 20;
constexpr Vec2 noticeSize{380, 44};  // the high-speed and wrong-lane streak notices
constexpr float highSpeedNoticeY = -122, wrongLaneNoticeY = -172;
constexpr Vec2 nearPassLabelSize{260, 60};
// Font sizes.
constexpr float scoreFont = 50, multiplierFont = 36, captionFont = 18, nearPassFont = 44;
constexpr float distanceFont = 46, timeLeftFont = 56, speedFont = 50, unitFont = 18, speedUnitFont = 17;
constexpr float noticeFont = 24, countdownFont = 170;
constexpr float countdownRaise = 130;  // canvas units above the middle of the screen

Color panelInk(float alpha) { return Color{HudWidgets::ink.r, HudWidgets::ink.g, HudWidgets::ink.b, alpha}; }

ScoreUI buildScorePanel(Widget& parent, const std::string& side, bool left) {
    using H = HudWidgets;
    ScoreUI ui;
    const Vec2 anchor = left ? Vec2{0, 1} : Vec2{1, 1};
    const float sign = left ? 1.0f : -1.0f;
    Panel& bg =
        H::panel(parent, "score" + side + "BG", panelInk(panelAlpha), anchor, {sign * sideMargin, topMargin},
                 scorePanelSize, {left ? 0.0f : 1.0f, 1}, panelCorner);
    Panel& stripe = H::panel(bg, "accent", H::accent, {left ? 0.0f : 1.0f, 0.5f}, {0, 0}, {8, 64},
                             {left ? 0.0f : 1.0f, 0.5f});
    (void)stripe;
    Text& caption = H::termLabel(bg, "caption", "score", captionFont, H::textDim, true,
                                 left ? Text::HAlign::Left : Text::HAlign::Right);
    caption.stretch();
    caption.sizeDelta = {-44, -50};
    caption.anchoredPosition = {0, 26};
    ui.BG = &bg;
    Text& score = H::label(bg, "score" + side + "Text", "0", scoreFont, H::textLight, true,
                           left ? Text::HAlign::Left : Text::HAlign::Right);
    score.sizeDelta = {-44, -30};
    score.anchoredPosition = {0, -12};
    ui.Text = &score;

    // The multiplier ring hangs under the panel's outer end, clear of the distance panel in the middle at
    // every window shape (4:3 and 5:4 leave no room beside it); its fill drains with the near-pass window.
    const Vec2 ringAt{sign * sideMargin, topMargin - scorePanelSize.y - multiplierRingGap};
    const Vec2 ringSize{multiplierRingSize, multiplierRingSize};
    const Vec2 ringPivot{left ? 0.0f : 1.0f, 1};
    Panel& ringBG = H::panel(parent, "score" + side + "MultiplierBG", panelInk(panelAlpha), anchor, ringAt,
                             ringSize, ringPivot);
    ringBG.sprite = H::disc();
    ui.MultiplierBG = &ringBG;
    Panel& ringFG =
        H::panel(parent, "score" + side + "MultiplierFG", H::accent, anchor, ringAt, ringSize, ringPivot);
    ringFG.sprite = H::ring();
    ringFG.fillMethod = Image::FillMethod::Radial360;
    ringFG.fillOrigin = 2;
    ringFG.fillClockwise = false;
    ui.MultiplierFG = &ringFG;
    Panel& holder = H::panel(parent, "score" + side + "MultiplierHolder", Color{0, 0, 0, 0}, anchor, ringAt,
                             ringSize, ringPivot);
    holder.visible = false;
    Text& mult = H::label(holder, "score" + side + "MultiplierText", "x2", multiplierFont, H::accent, true);
    ui.MultiplierText = &mult;
    return ui;
}

Widget& notice(Widget& parent, const std::string& name, float y, Color color, Text*& textOut) {
    using H = HudWidgets;
    Panel& p =
        H::panel(parent, name, panelInk(0.66f), {0.5f, 1}, {0, y}, noticeSize, {0.5f, 1}, noticeSize.y / 2);
    textOut = &H::label(p, name + "Text", "", noticeFont, color, true);
    p.setActive(false);
    return p;
}

}  // namespace

InGameController* InGameController::instance() { return cachedInstance<InGameController>(instance_); }

// ---- building the HUD
// ----------------------------------------------------------------------------------------

void InGameController::build() {
    using H = HudWidgets;
    H::ensureTranslator();
    Widget& root = screen_.build("hud");
    container = &root;

    // Cracked windscreens first, under everything else.
    for (bool left : {true, false}) {
        Image& glass = root.add<Image>(left ? "brokenGlassLeftGO" : "brokenGlassRightGO");
        glass.stretch();
        glass.sprite = H::crackedGlass(left);
        glass.color = Color{0.92f, 0.96f, 1.0f, 1};
        glass.raycastTarget = false;
        glass.material = std::make_shared<UiMaterial>();
        glass.setActive(false);
        (left ? brokenGlassLeftGO : brokenGlassRightGO) = &glass;
    }

    Widget& nearPass = root.add<Widget>("nearPassContainer");
    nearPass.stretch();
    nearPassContainer = &nearPass;
    for (int i = 0; i < nearPassPoolSize; ++i) {
        Text& t =
            H::label(nearPass, "nearPassText" + std::to_string(i), "", nearPassFont, nearPassColor, true);
        t.stretch();
        t.setAnchor({0, 0});
        t.sizeDelta = nearPassLabelSize;
        t.shadowColor = {0, 0, 0, 1};
        t.outlineWidth = 2;
        t.outlineColor = {0.25f, 0.12f, 0, nearPassOutlineAlpha};
        t.setActive(false);
        nearPassTexts[static_cast<size_t>(i)] = &t;
    }

    scoreLeft = buildScorePanel(root, "Left", true);
    scoreRight = buildScorePanel(root, "Right", false);

    // Distance and time share the top centre; only one of them shows in a race.
    Panel& distance = H::panel(root, "distanceBGSprite", panelInk(panelAlpha), {0.5f, 1}, {0, topMargin},
                               topCentrePanelSize, {0.5f, 1}, panelCorner);
    distanceBGSprite = &distance;
    distanceAmountLabel =
        &H::label(distance, "distanceAmountLabel", "0.00", distanceFont, H::textLight, true);
    distanceAmountLabel->sizeDelta = {-20, -24};
    distanceAmountLabel->anchoredPosition = {0, 8};
    distanceUnitLabel = &H::termLabel(distance, "distanceUnitLabel", "unitkm", unitFont, H::accent, true);
    distanceUnitLabel->sizeDelta = {0, -60};
    distanceUnitLabel->anchoredPosition = {0, -30};

    Panel& time = H::panel(root, "timeLeftBGSprite", panelInk(panelAlpha), {0.5f, 1}, {0, topMargin},
                           topCentrePanelSize, {0.5f, 1}, panelCorner);
    timeLeftBGSprite = &time;
    Mask& mask = time.add<Mask>("timeLeftBGMask");
    mask.stretch(4);
    timeLeftBGMask = &mask;
    Image& stripes = mask.add<Image>("extraTimeAnimationSprite");
    stripes.setAnchors({0, 0}, {1, 0});
    stripes.pivot = {0.5f, 0};
    stripes.sizeDelta = {0, topCentrePanelSize.y + stripeLoop * 2};
    stripes.anchoredPosition = {0, -stripeLoop};
    stripes.sprite = H::stripes();
    stripes.uvRect = {0, 0, (topCentrePanelSize.x - 8) / stripeLoop,
                      (topCentrePanelSize.y + stripeLoop * 2) / stripeLoop};
    stripes.color = H::positive;
    stripes.raycastTarget = false;
    extraTimeAnimationSprite = &stripes;
    mask.setActive(false);
    timeLeftAmountLabel = &H::label(time, "timeLeftAmountLabel", "60", timeLeftFont, white, true);
    timeLeftAmountLabel->sizeDelta = {-20, -10};

    // Speed at the bottom centre, out of the way of the controls in the corners.
    Panel& speed = H::panel(root, "speedPanel", panelInk(speedPanelAlpha), {0.5f, 0}, {0, speedPanelBottom},
                            speedPanelSize, {0.5f, 0}, speedPanelCorner);
    speedPanel = &speed;
    speedAmountLabel = &H::label(speed, "speedAmountLabel", "0", speedFont, H::textLight, true);
    speedAmountLabel->sizeDelta = {0, -26};
    speedAmountLabel->anchoredPosition = {0, 9};
    Text& unit = H::termLabel(speed, "speedUnitLabel", "unitkmh", speedUnitFont, H::accent, true);
    unit.sizeDelta = {0, -62};
    unit.anchoredPosition = {0, -29};

    notificationForHighSpeedGO =
        &notice(root, "notificationForHighSpeedGO", highSpeedNoticeY, H::coin, notificationForHighSpeedText);
    notificationForWrongLaneGO = &notice(root, "notificationForWrongLaneGO", wrongLaneNoticeY,
                                         Color{1, 0.45f, 0.35f, 1}, notificationForWrongLaneText);

    Text& timer = H::label(root, "timerLabel", "", countdownFont, countdownColor, true);
    // Between the horizon and the car, so the digits never stand on the car the player watches.
    timer.setAnchors({0, 0.5f}, {1, 0.5f});
    timer.sizeDelta = {0, countdownFont * 1.3f};
    timer.anchoredPosition = {0, countdownRaise};
    timer.outlineWidth = 4;
    timer.outlineColor = {1, 1, 1, 1};
    timer.shadowOffset = {6, -6};
    timer.shadowColor = {0, 0, 0, 0.45f};
    timer.setActive(false);
    timerLabel = &timer;
}

void InGameController::translateTerms() {
    termHighSpeed_ = tr("highspeed");
    termWrongLane_ = tr("wronglane");
    termSeconds_ = tr("seconds");
    shownHighSpeedTenths_ = shownWrongLaneTenths_ = -1;
}

// ---- lifecycle
// -----------------------------------------------------------------------------------------------

void InGameController::awake() {
    instance_ = Ref<InGameController>(this);
    build();
    translateTerms();
    languageSub_ = Localization::instance().languageChanged.subscribe([this] { translateTerms(); });
    countdownAnswer_ = RaceRequests::startCountdown.answerWith([this] { startTimer(); });
}

void InGameController::onDestroy() {
    countdownAnswer_.reset();
    screen_.release();
    container = nullptr;
}

void InGameController::onEnable() {
    subscriptions_.push_back(
        RaceEvents::windscreenCracked.subscribe([this](bool left) { displayBrokenGlass(left); }));
    subscriptions_.push_back(RaceEvents::extraTimeStarted.subscribe([this] { extraTimeStarted(); }));
    subscriptions_.push_back(RaceEvents::extraTimeEnded.subscribe([this] { extraTimeEnded(); }));
    subscriptions_.push_back(RaceEvents::nearPass.subscribe(
        [this](int direction, int points) { playNearMissAnimation(direction, points); }));
    subscriptions_.push_back(RaceEvents::timeWarning.subscribe([](bool on) {
        if (on)
            startTimeAttackTimerAnimation();
        else
            stopTimeAttackTimerAnimation();
    }));
    // The results screen covers the race; a new run brings the HUD back.
    subscriptions_.push_back(RaceEvents::gameEnded.subscribe([this] { hideUI(); }));
    subscriptions_.push_back(RaceEvents::gameRestarted.subscribe([this] { displayUI(); }));
}

void InGameController::onDisable() { subscriptions_.clear(); }

void InGameController::start() {
    const GameType type = RaceData::gameType();
    // The score panel: the right one for a distance duel, the left one for single-player score races.
    // TargetDistance of the multiplayer room comes with the multiplayer race; until then a multiplayer race
    // is a score race and shows no panel of its own.
    scoreUI = nullptr;
    if (type == GameType::ENDLESS || type == GameType::TIME_ATTACK) scoreUI = &scoreLeft;
    scoreLeft.setVisible(scoreUI == &scoreLeft);
    scoreRight.setVisible(scoreUI == &scoreRight);
    if (scoreUI) scoreUI->setMultiplierVisible(false);
    scoreMultiplierIsActive = false;
    // Lower quality levels refresh the HUD five times a second instead of every frame.
    isUIUpdatesLimited = RaceData::qualityLevel() < 2;
    nextUIUpdate = 0;  // the first refresh of a new HUD comes at once
    // The car whose speed and distance the HUD shows.
    carController = GameController::carController.get();
    // Time panel for time attack, distance for everything else.
    const bool timeAttack = type == GameType::TIME_ATTACK;
    timeLeftBGSprite->setActive(timeAttack);
    distanceBGSprite->setActive(!timeAttack);
    refresh();
}

bool InGameController::isUIVisible() const { return container && container->activeSelf(); }
void InGameController::hideUI() {
    if (container) container->setActive(false);
}
void InGameController::displayUI() {
    if (container) container->setActive(true);
}

// ---- per-frame refresh
// ---------------------------------------------------------------------------------------

void InGameController::update() {
    // The step runs on real time, and a race standing still (paused, frozen, over) refreshes at once, so the
    // HUD shows the values the pause screen and the results show.
    if (isUIUpdatesLimited && Time::timeScale() > 0 && GameController::gameStatus == GameStatus::INGAME) {
        const float now = Time::realtimeSinceStartup();
        if (now < nextUIUpdate) return;
        nextUIUpdate = now + limitedRefreshSeconds;
    }
    refresh();
}

void InGameController::refresh() {
    if (!container) return;
    if (!carController) {
        carController = GameController::carController.get();
        // The brake lights glow from the car's first frame on the road.
        if (carController) GameFlareController::attachTo(*carController);
    }
    CarController* car = carController;
    const GameType type = RaceData::gameType();

    // Speed, rounded up: 99.2 reads as 100.
    const int speed =
        !car || car->carStatus == CarStatus::CRASHED ? 0 : static_cast<int>(std::ceil(car->currentSpeed));
    if (speed != shownSpeed_) {
        shownSpeed_ = speed;
        speedAmountLabel->text = std::to_string(speed);
    }

    // The clock, or the distance.
    if (type == GameType::TIME_ATTACK) {
        const GameStatus status = GameController::gameStatus;
        const bool running = status == GameStatus::INGAME || status == GameStatus::PAUSED;
        // Before the first "GO" the clock shows the full duration it is about to start from.
        const int seconds = roundHalfEvenToInt(running ? GameController::timeAttackLeftTime
                                                       : GameController::timeAttackDuration);
        if (seconds != shownTime_) {
            shownTime_ = seconds;
            timeLeftAmountLabel->text = std::to_string(seconds);
        }
        if (running && isTimeIncreasing) {
            stripeY_ = std::fmod(stripeY_ + Time::deltaTime() * 100, stripeLoop);
            extraTimeAnimationSprite->anchoredPosition = {0, stripeY_ - stripeLoop};
        }
    } else if (car) {
        const float km = car->getDistance();
        const long long key = std::llround(static_cast<double>(km) * 10000);
        if (key != shownDistance_) {
            shownDistance_ = key;
            distanceAmountLabel->text = RaceValueText::distance(km);
        }
    }

    // Score and streak notices; a free ride keeps no score.
    if (type != GameType::FREE_RIDE) {
        if (scoreUI) {
            const int score = static_cast<int>(std::floor(GameController::selfScore));
            if (score != shownScore_) {
                shownScore_ = score;
                scoreUI->Text->text = RaceValueText::score(GameController::selfScore);
            }
        }
        auto streak = [this](Widget* go, Text* text, float duration, int& shown, const std::string& term) {
            if (duration > 0) {
                if (!go->activeSelf()) go->setActive(true);
                const int tenths = static_cast<int>(std::lround(static_cast<double>(duration) * 10));
                if (tenths != shown) {
                    shown = tenths;
                    // Rebuilt in place: the label's own buffer is reused frame after frame.
                    std::string& t = text->text;
                    t.clear();
                    t += term;
                    t += "  ";
                    t += format0_0(duration);
                    t += ' ';
                    t += termSeconds_;
                }
            } else if (go->activeSelf()) {
                go->setActive(false);
            }
        };
        streak(notificationForHighSpeedGO, notificationForHighSpeedText,
               GameController::currentHighSpeedDuration, shownHighSpeedTenths_, termHighSpeed_);
        if (type != GameType::MULTIPLAYER && RaceData::laneType() == LaneType::TWOLANES)
            streak(notificationForWrongLaneGO, notificationForWrongLaneText,
                   GameController::currentOppositeLaneDuration, shownWrongLaneTenths_, termWrongLane_);
    }

    // The multiplier ring shows only while a chain of near passes is alive.
    if (scoreUI) {
        const int m = GameController::selfScoreMultiplier;
        if (scoreMultiplierIsActive && m <= 1) {
            scoreMultiplierIsActive = false;
            scoreUI->setMultiplierVisible(false);
        } else if (!scoreMultiplierIsActive && m > 1) {
            scoreMultiplierIsActive = true;
            scoreUI->setMultiplierVisible(true);
        }
        if (scoreMultiplierIsActive) {
            scoreUI->MultiplierFG->fillAmount =
                clamp01(GameController::getSelfScoreMultiplierTimeLeftPercent());
            if (m != shownMultiplier_) {
                shownMultiplier_ = m;
                scoreUI->MultiplierText->text = "x" + std::to_string(m);
            }
        }
    }
}

// ---- countdown
// -----------------------------------------------------------------------------------------------

void InGameController::startTimer() {
    // A countdown asked for while one runs starts over; two would raise "GO" twice.
    if (countdown_.isRunning()) stopRoutine(countdown_);
    countdown_ = startRoutine(countdown());
}

Routine InGameController::countdown() {
    // Every step is timed from the start of the countdown, so "GO" comes 1.4 s after it whatever the frame
    // rate. Real time: the race behind it is frozen after a pause or a tutorial.
    static const char* const numbers[] = {"3", "2", "1", "GO"};
    const float start = Time::realtimeSinceStartup();
    RaceEvents::countdownStarted.raise();
    timerLabel->setActive(true);
    int shownIndex = -1;
    bool goRaised = false;
    for (;;) {
        const float t = Time::realtimeSinceStartup() - start;
        if (t >= countdownEndSeconds) break;
        const int index = t < firstNumberSeconds
                              ? 0
                              : std::min(3, 1 + static_cast<int>((t - firstNumberSeconds) / numberSeconds));
        const float numberStart = index == 0 ? 0 : firstNumberSeconds + (index - 1) * numberSeconds;
        if (index != shownIndex) {
            shownIndex = index;
            RaceEvents::countdownStep.raise(3 - index);
            timerText = numbers[index];
            timerLabel->text = timerText;
        }
        // Shown still, then faded out and shrunk to 70 %, then left faded until the next number.
        const float f = clamp01((t - numberStart - numberShownSeconds) / numberFadeSeconds);
        timerLabel->color = Color{countdownColor.r, countdownColor.g, countdownColor.b, 1 - f};
        timerLabel->alpha = 1 - f;
        timerLabel->scale = Vec2{1, 1} * (1 - 0.3f * f);
        if (index == 3 && !goRaised) {
            goRaised = true;
            RaceEvents::countdownFinished.raise();
        }
        co_await NextFrame{};
    }
    timerText.clear();
    timerLabel->text.clear();
    timerLabel->setActive(false);
}

// ---- near-pass labels
// ----------------------------------------------------------------------------------------

float InGameController::carViewportX() const {
    CarController* car = GameController::carController.get();
    CameraController* cc = CameraController::instance();
    Canvas* canvas = Canvas::main();
    if (!car || !cc || !cc->cam || !canvas || !screen_.onCanvas()) return 0.5f;
    const Vec3 p = canvas->worldToCanvasPoint(*cc->cam, car->transform().position());
    return canvas->size().x > 0 ? p.x / canvas->size().x : 0.5f;
}

void InGameController::playNearMissAnimation(int direction, int score) {
    const size_t index = static_cast<size_t>(currentNearPassIndex);
    currentNearPassIndex = (currentNearPassIndex + 1) % nearPassPoolSize;
    Text* label = nearPassTexts[index];
    label->text = "+" + std::to_string(score);
    label->color = nearPassColor;
    label->shadowColor = {0, 0, 0, 1};
    label->outlineColor.a = nearPassOutlineAlpha;
    label->setActive(true);

    // The container fills the canvas; its own rectangle may not be laid out yet in the frame of the pass.
    Canvas* canvas = screen_.onCanvas() ? Canvas::main() : nullptr;
    const float width = canvas ? canvas->size().x : Canvas::referenceWidth;
    const float d = static_cast<float>(direction);
    CameraController* cc = CameraController::instance();
    const CameraMode mode = cc ? cc->currentCameraSettings.mode : CameraMode::TOP;
    Vec2 from;
    if (GameController::isSlowMotionActive)
        from = {(carViewportX() + d * 0.05f) * width, 120};
    else if (mode == CameraMode::TOP)
        from = {(carViewportX() + d * 0.1f) * width, 220};
    else if (mode == CameraMode::HOOD)
        from = {(0.5f + d * 0.3f) * width, 220};
    else
        from = {(0.5f + d * 0.1f) * width, 220};

    if (nearPassRoutines_[index].isRunning()) stopRoutine(nearPassRoutines_[index]);
    nearPassRoutines_[index] = startRoutine(nearPassLabel(label, from));
}

Routine InGameController::nearPassLabel(Text* label, Vec2 from) {
    // Game time, so a pause freezes the label where it is; one step at the end of every frame.
    float elapsed = 0;
    label->anchoredPosition = from;
    for (;;) {
        co_await EndOfFrame{};
        elapsed += Time::deltaTime();
        const float t = clamp01(elapsed / nearPassLabelSeconds);
        label->anchoredPosition = from + Vec2{0, nearPassLabelRise * t};
        const float fade = clamp01((elapsed - nearPassLabelSeconds / 2) / (nearPassLabelSeconds / 2));
        // Faded in 8-bit steps, like the colours the label is drawn with.
        const float a = std::round((1 - fade) * 255) / 255;
        label->color = Color{nearPassColor.r, nearPassColor.g, nearPassColor.b, nearPassColor.a * a};
        label->shadowColor = Color{0, 0, 0, a};
        label->outlineColor.a = nearPassOutlineAlpha * a;
        if (elapsed >= nearPassLabelSeconds) break;
    }
    label->setActive(false);
}

// ---- broken glass
// --------------------------------------------------------------------------------------------

void InGameController::displayBrokenGlass(bool isLeft) {
    CameraController* cc = CameraController::instance();
    if (!cc || RaceData::qualityLevel() <= 0) return;
    // From the hood the player looks through the cracked windscreen itself; from behind or above the cracks
    // still tell what happened, laid fainter over the view so the wreck stays in sight.
    const float peak = cc->currentCameraSettings.mode == CameraMode::HOOD ? 1.0f : chaseGlassAlpha;
    Image* overlay = isLeft ? brokenGlassLeftGO : brokenGlassRightGO;
    if (glass_.isRunning()) stopRoutine(glass_);
    brokenGlassLeftGO->setActive(false);
    brokenGlassRightGO->setActive(false);
    glass_ = startRoutine(brokenGlass(overlay, peak));
}

Routine InGameController::brokenGlass(Image* overlay, float peak) {
    auto setAlpha = [overlay, peak](float a) {
        overlay->material->alpha = a * peak;
        overlay->material->setFloat("_Alpha", a * peak);
    };
    setAlpha(1);
    overlay->setActive(true);
    co_await WaitForSeconds{glassHoldSeconds};
    float elapsed = 0;
    while (elapsed < glassFadeSeconds) {
        setAlpha(1 - 0.5f * elapsed);
        co_await NextFrame{};
        elapsed += Time::deltaTime();
    }
    overlay->setActive(false);
}

// ---- extra time and the warning pulse
// ------------------------------------------------------------------------

void InGameController::extraTimeStarted() {
    isTimeIncreasing = true;
    timeLeftBGMask->setActive(true);
    extraTimeAnimationSprite->setActive(true);
}

void InGameController::extraTimeEnded() {
    isTimeIncreasing = false;
    timeLeftBGMask->setActive(false);
    extraTimeAnimationSprite->setActive(false);
}

void InGameController::setTimePanelColor(Color c) {
    if (timeLeftAmountLabel) timeLeftAmountLabel->color = c;
}

void InGameController::startTimeAttackTimerAnimation() {
    if (isTimeAttackTimerAnimationRunning) return;
    isTimeAttackTimerAnimationRunning = true;
    if (InGameController* hud = instance()) hud->pulse_ = hud->startRoutine(hud->timeAttackPulse());
}

void InGameController::stopTimeAttackTimerAnimation() {
    isTimeAttackTimerAnimationRunning = false;
    InGameController* hud = instance_.get();
    if (!hud) return;
    if (hud->pulse_.isRunning()) hud->stopRoutine(hud->pulse_);
    hud->setTimePanelColor(white);
}

Routine InGameController::timeAttackPulse() {
    // One tick a second while the clock is low, two a second in its last four seconds.
    auto tick = [] { RaceEvents::clockTicked.raise(); };
    for (;;) {
        tick();
        for (float t = 0; t < pulseHalfSeconds;) {
            co_await EndOfFrame{};
            t += Time::deltaTime();
            setTimePanelColor(lerp(white, warningRed, clamp01(t / pulseHalfSeconds)));
        }
        if (GameController::timeAttackLeftTime < doubleTickBelowSeconds) tick();
        for (float t = 0; t < pulseHalfSeconds;) {
            co_await EndOfFrame{};
            t += Time::deltaTime();
            setTimePanelColor(lerp(warningRed, white, clamp01(t / pulseHalfSeconds)));
        }
    }
}

}  // namespace ks
