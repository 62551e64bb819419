/*
 * Builds the pause card once, keeps it hidden, and shows or hides it when the race asks through
 * RaceRequests. Its buttons leave the race itself alone: they raise InputController's static
 * events, and whoever listens there does the resuming, restarting or leaving. The widgets have to
 * exist before display() runs, since it writes straight into the labels. The figures are read from
 * GameController when display() is called and stay as they are until the next call.
 */
#include "race/pause_controller.h"

#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/l10n/localization.h"
#include "platform/ui/canvas.h"
#include "race/game_controller.h"
#include "race/hud_widgets.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/race_requests.h"
#include "race/race_value_text.h"

namespace ks {

namespace {
constexpr float cardWidth = 640, cardHeight = 560;
// The distance from one row to the next. The row panel is 6 units lower, 44, which leaves a gap
// between neighbours.
constexpr float rowHeight = 50;

// Adds a caption and value line to the card and returns the value label, empty until display()
// fills it. The row hangs from the card's top edge, so y is negative and falls further for lower
// rows. rowOut is for a caller that must switch the whole row on and off.
Text* row(Widget& card, const std::string& name, const std::string& term, const std::string& valueName,
          float y, Widget** rowOut = nullptr) {
    using H = HudWidgets;
    Panel& r = H::panel(card, name, Color{1, 1, 1, 0.04f}, {0.5f, 1}, {0, y}, {cardWidth - 60, rowHeight - 6},
                        {0.5f, 1}, 10);
    Text& caption = H::termLabel(r, "caption", term, 22, H::textDim, true, Text::HAlign::Left);
    caption.sizeDelta = {-36, 0};
    Text& value = H::label(r, valueName, "", 26, H::textLight, true, Text::HAlign::Right);
    value.sizeDelta = {-36, 0};
    if (rowOut) *rowOut = &r;
    return &value;
}
}  // namespace

PauseController* PauseController::instance() { return cachedInstance<PauseController>(instance_); }

void PauseController::build() {
    using H = HudWidgets;
    // Names carry the screen, so they never clash with the same buttons of the results screen.
    Widget& root = screen_.build("pause");
    container = &root;
    Panel& dim = root.add<Panel>("dim", Color{0.02f, 0.03f, 0.06f, 0.66f});
    dim.stretch();
    Panel& card = H::panel(root, "card", Color{H::ink.r, H::ink.g, H::ink.b, 0.94f}, {0.5f, 0.5f}, {0, 0},
                           {cardWidth, cardHeight}, {0.5f, 0.5f}, 26);
    H::panel(card, "topAccent", H::accent, {0.5f, 1}, {0, -2}, {cardWidth - 52, 6}, {0.5f, 1});
    Text& title = H::termLabel(card, "title", "paused", 52, H::accent, true);
    title.setAnchors({0, 1}, {1, 1});
    title.pivot = {0.5f, 1};
    title.sizeDelta = {0, 70};
    title.anchoredPosition = {0, -18};

    // The first row starts 100 below the card's top and each later one 50 lower: -100, -150, -200,
    // -250, -300.
    float y = -100;
    scorePointsLabel = row(card, "pauseScoreRow", "score", "pauseScorePointsLabel", y);
    distancePointsLabel =
        row(card, "pauseDistanceRow", "distance", "pauseDistancePointsLabel", y -= rowHeight);
    nearpassPointsLabel =
        row(card, "pauseNearpassRow", "nearpasses", "pauseNearpassPointsLabel", y -= rowHeight);
    highspeedPointsLabel =
        row(card, "pauseHighspeedRow", "highspeed", "pauseHighspeedPointsLabel", y -= rowHeight);
    // Keep this row last: display() hides it on some roads, and a hidden row higher up would leave
    // a hole in the list.
    wronglanePointsLabel = row(card, "pauseWronglaneRow", "wronglane", "pauseWronglanePointsLabel",
                               y -= rowHeight, &wrongLaneRowGO);

    // The pause screen's buttons raise the race's button events, like the keys do.
    const float by = 150 - cardHeight / 2;
    resumeButton = &H::button(card, "resumeButton", "resume", H::accent, H::accentDark, {0.5f, 0.5f}, {0, by},
                              {cardWidth - 100, 76}, [] { InputController::resumePressed.raise(); });
    // Three buttons and two gaps of 16 fill the width of the resume button: (640 - 100 - 32) / 3
    // is about 169.3, and the outer two sit about 185.3 either side of the centre.
    const float small = (cardWidth - 100 - 2 * 16) / 3;
    const float sy = by - 92;
    homeButton = &H::button(
        card, "pauseHomeButton", "home", H::secondary, H::secondaryDark, {0.5f, 0.5f}, {-(small + 16), sy},
        {small, 64}, [] { InputController::homePressed.raise(); }, H::textLight);
    settingsButton = &H::button(
        card, "pauseSettingsButton", "settings", H::secondary, H::secondaryDark, {0.5f, 0.5f}, {0, sy},
        {small, 64}, [] { InputController::settingsPressed.raise(); }, H::textLight);
    restartButton = &H::button(
        card, "pauseRestartButton", "restart", H::secondary, H::secondaryDark, {0.5f, 0.5f}, {small + 16, sy},
        {small, 64}, [] { InputController::restartPressed.raise(); }, H::textLight);
    root.setActive(false);
}

void PauseController::awake() {
    instance_ = Ref<PauseController>(this);
    build();
    // Registered after build(), so a request can't reach display() while the label pointers are
    // still null.
    showAnswer_ = RaceRequests::showPause.answerWith([this] { display(); });
    hideAnswer_ = RaceRequests::hidePause.answerWith([this] { hide(); });
}

void PauseController::start() { instance_ = Ref<PauseController>(this); }

void PauseController::onDestroy() {
    // The answers capture this object, so they are dropped before the widgets they use are
    // released.
    showAnswer_.reset();
    hideAnswer_.reset();
    screen_.release();
    container = nullptr;
}

// Fills in the values first and makes the card visible afterwards. Texts are translated on each
// call, so a language changed since the last pause shows up here.
void PauseController::display() {
    isOpen = true;
    // The wrong-lane figure is shown only on two-lane roads.
    wrongLaneRowGO->setActive(RaceData::laneType() == LaneType::TWOLANES);
    const std::string seconds = tr("seconds");
    scorePointsLabel->text = RaceValueText::score(GameController::finalScore);
    distancePointsLabel->text = RaceValueText::distance(GameController::finalDistance) + " " + tr("unitkm");
    nearpassPointsLabel->text = format0(GameController::finalNearPassCount);
    highspeedPointsLabel->text = GameController::getFinalHighSpeed() + " " + seconds;
    wronglanePointsLabel->text = GameController::getFinalWrongLane() + " " + seconds;
    container->setActive(true);
    screen_.bringToFront();
    gameObject().setActive(true);
}

void PauseController::update() {
    // Return resumes unless the player moved the focus to another button, which Return then presses.
    if (isOpen && Input::getKeyDown(Key::Return) && !Canvas::mainKeyFocusShown())
        InputController::resumePressed.raise();
}

// Hides the card but leaves the game object active, so update() may still run; the cleared flag is
// what stops Return from raising a resume. The container is null before build() and after
// onDestroy().
void PauseController::hide() {
    isOpen = false;
    if (container) container->setActive(false);
}

}  // namespace ks
