/*
 * Shows the tutorial as panels over a frozen race: a controls panel of two pages and three single
 * cards, one at a time. request() shows a panel at once, or queues it while another is open or the
 * countdown runs, and update() takes the queue in order later. show() sets the time scale to 0, so
 * the page animation and the panels' entrance run on real time. Closing a panel stores that it
 * need not be shown again, hides it and raises its ended event. Nothing here sets the time scale
 * back; that is left to those who hear the event.
 */
#include "race/tutorial_controller.h"

#include <cmath>

#include "data/data_controller.h"
#include "data/key_bindings.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "platform/ui/animator.h"
#include "race/game_controller.h"
#include "race/hud_widgets.h"
#include "race/input_controller.h"
#include "race/race_events.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

// The keys and pad buttons a panel names are the ones bound now: {0} to {5} the keys of steering left and
// right, gas, brake, nitro and slow motion, {6} to {11} the pad's buttons of the same actions.
std::string keysText(const std::string& term) {
    std::vector<std::string> names;
    // This order fixes the placeholder numbers in the translated texts: NITRO is fifth, so its key
    // is {4} and its pad button {4 + 6} = {10}. Moving an entry would make the texts name the
    // wrong control.
    const RaceAction order[] = {RaceAction::STEER_LEFT, RaceAction::STEER_RIGHT, RaceAction::GAS,
                                RaceAction::BRAKE,      RaceAction::NITRO,       RaceAction::SLOW_MOTION};
    for (RaceAction a : order) names.push_back(KeyBindings::keyName(KeyBindings::bound(a)));
    for (RaceAction a : order) names.push_back(KeyBindings::padButtonName(KeyBindings::boundPad(a)));
    return formatIndexed(tr(term), names);
}

void showKeys(Text* label, const std::string& term) {
    if (!label) return;
    // The term is cleared because the text set next is already translated and has the key names
    // filled in, which the plain term does not.
    label->setTerm("");
    label->text = keysText(term);
}

// card() adds the clip under this name and setPanelShown() plays it, so both must use the same
// one.
constexpr const char* appearState = "tutorialAppear";
constexpr float cardWidth = 720, cardHeight = 400;
constexpr float controlsWidth = 820, controlsHeight = 470;
constexpr float halfOpacity = 128.0f / 255.0f;

// The sine easings of the tilt page.
float easeOutSine(float t) { return std::sin(t * 3.14159265f / 2); }
// Starts slowly and ends fast, the reverse of easeOutSine: halfway through it has reached about
// 0.29, easeOutSine about 0.71.
float easeInSine(float t) { return 1 - std::cos(t * 3.14159265f / 2); }
// Slow at both ends and exactly 0.5 halfway, so a swing from one side to the other passes the
// middle at half its time.
float easeInOutSine(float t) { return -(std::cos(3.14159265f * t) - 1) / 2; }

void setShown(Widget* w, bool shown) {
    if (w) w->setActive(shown);
}

// Without a race controller nothing counts down, so a requested panel isn't held back.
bool countdownRunning() {
    GameController* gc = GameController::instance();
    return gc && gc->isCountdownRunning();
}

bool carCrashed() {
    CarController* car = GameController::carController.get();
    return car && car->carStatus == CarStatus::CRASHED;
}

}  // namespace

TutorialController* TutorialController::instance() { return cachedInstance<TutorialController>(instance_); }

// ---- building the panels
// -----------------------------------------------------------------------------------

void TutorialController::build() {
    using H = HudWidgets;
    H::ensureTranslator();
    Widget& root = screen_.build("tutorial");
    containerGO = &root;

    Panel& dim = H::panel(root, "tutorialBackground", Color{0, 0, 0, 0.55f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    dim.stretch();
    dim.raycastTarget = true;  // the race controls behind a panel take no presses
    bgGO = &dim;

    // Builds the frame shared by all four panels and leaves it hidden. setPanelShown() switches it
    // on and plays the clip added here, which grows the panel from 0.7 to 1.04 of its size and
    // settles it at 1 after 0.26 s.
    auto card = [&](const std::string& name, float w, float h, const std::string& titleTerm) -> Panel& {
        Panel& c = H::panel(root, name, Color{H::ink.r, H::ink.g, H::ink.b, 0.95f}, {0.5f, 0.5f}, {0, 20},
                            {w, h}, {0.5f, 0.5f}, 26);
        c.raycastTarget = true;
        H::panel(c, "topAccent", H::accent, {0.5f, 1}, {0, -2}, {w - 52, 6}, {0.5f, 1});
        Text& title = H::termLabel(c, "title", titleTerm, 44, H::accent, true);
        title.setAnchors({0, 1}, {1, 1});
        title.pivot = {0.5f, 1};
        title.sizeDelta = {0, 60};
        title.anchoredPosition = {0, -22};
        Animator& anim = c.animator();
        anim.useRealTime = true;  // the race is frozen behind it
        anim.addState(
            AnimationClip{appearState,
                          {{"",
                            UiProperty::Scale,
                            {{0, {0.7f, 0.7f, 0, 0}}, {0.18f, {1.04f, 1.04f, 0, 0}}, {0.26f, {1, 1, 0, 0}}}},
                           {"", UiProperty::Alpha, {{0, {0, 0, 0, 0}}, {0.16f, {1, 0, 0, 0}}}}}});
        c.setActive(false);
        return c;
    };
    auto body = [&](Widget& parent, const std::string& name, const std::string& term, float y) -> Text& {
        Text& t = H::termLabel(parent, name, term, 27, H::textLight, false);
        t.setAnchors({0, 1}, {1, 1});
        t.pivot = {0.5f, 1};
        // The anchors span the parent's width, so this width is relative to it: -80 on a card 720
        // wide gives 640, with 40 free on each side.
        t.sizeDelta = {-80, 100};
        t.anchoredPosition = {0, y};
        t.wrap = true;
        return t;
    };
    auto keys = [&](Widget& parent, const std::string& name, const std::string& term) -> Text& {
        Text& t = H::termLabel(parent, name, term, 22, H::textDim, false);
        t.setAnchors({0, 0}, {1, 0});
        t.pivot = {0.5f, 0};
        t.sizeDelta = {-80, 60};
        t.anchoredPosition = {0, 110};
        t.wrap = true;
        return t;
    };

    // The controls panel: the gas and brake hints on page 1, the tilting phone on page 2.
    Panel& controls = card("controlsPanel", controlsWidth, controlsHeight, "tutorialcontrolstitle");
    controlsGO = &controls;
    descriptionLabel = &body(controls, "descriptionLabel", "tutorialcontrols", -92);
    // Stays blank until displayStep() sets the term of the page it opens.
    descriptionLabel->setTerm("");
    descriptionLabel->text = "";
    // The highlight is 200 by 120 and the plate over it 184 by 104 around the same centre, so 8
    // units of highlight show on each side as a rim. They are siblings, not parent and child, so
    // animatePage() can hide the rim and leave the plate standing.
    auto pedal = [&](const std::string& name, float x, const std::string& term, Widget*& highlight,
                     Widget*& labelGO, Text*& label) {
        Panel& hl =
            H::panel(controls, name + "BG", H::accent, {0.5f, 0.5f}, {x, -5}, {200, 120}, {0.5f, 0.5f}, 18);
        highlight = &hl;
        Panel& plate = H::panel(controls, name + "Plate", H::secondary, {0.5f, 0.5f}, {x, -5}, {184, 104},
                                {0.5f, 0.5f}, 14);
        labelGO = &plate;
        label = &H::termLabel(plate, name + "Label", term, 34, H::textLight, true);
        label->stretch();
    };
    pedal("gas", 130, "gas", gasBGGO, gasLabelGO, gasLabel);
    pedal("brake", -130, "brake", brakeBGGO, brakeLabelGO, brakeLabel);
    // A phone held in landscape with a road on it; the car icon drifts the way the phone tilts.
    Panel& phone =
        H::panel(controls, "phone", H::secondaryDark, {0.5f, 0.5f}, {0, 0}, {300, 126}, {0.5f, 0.5f}, 22);
    phoneTransform = &phone;
    Panel& screenGlass = H::panel(phone, "phoneScreen", Color{0.30f, 0.34f, 0.40f, 1}, {0.5f, 0.5f}, {0, 0},
                                  {256, 102}, {0.5f, 0.5f}, 10);
    for (float x : {-42.0f, 42.0f})
        H::panel(screenGlass, "laneMark", Color{1, 1, 1, 0.6f}, {0.5f, 0.5f}, {x, 0}, {5, 92});
    // A child of the panel and not of the phone, so it stays upright while the phone turns;
    // animatePage() moves it sideways on its own.
    Panel& icon = H::panel(controls, "carIcon", H::accent, {0.5f, 0.5f}, {0, carIconSwing.y}, {34, 48},
                           {0.5f, 0.5f}, 10);
    H::panel(icon, "windscreen", H::ink, {0.5f, 0.5f}, {0, 7}, {24, 12}, {0.5f, 0.5f}, 4);
    carIconGO = &icon;
    keysLabel = &keys(controls, "keysLabel", "tutorialkeysgas");
    // Hidden and shown by animatePage(), which holds it back until the page has been open long
    // enough.
    buttonGO = &H::button(controls, "nextButton", "next", H::accent, H::accentDark, {0.5f, 0}, {0, 58},
                          {240, 72}, [this] { buttonClicked(); });

    // The three cards: a title, what the feature does, its keys, and OK.
    auto answerCard = [&](const std::string& name, const std::string& titleTerm, const std::string& bodyTerm,
                          const std::string& keysTerm, void (TutorialController::*answer)()) -> Widget* {
        Panel& c = card(name, cardWidth, cardHeight, titleTerm);
        body(c, "descriptionLabel", bodyTerm, -96);
        keys(c, "keysLabel", keysTerm);
        // Kept with its term so that show() can write in the keys bound at that moment; they may
        // have changed since the panel was built.
        cardKeys_.push_back({&c, keysTerm});
        H::button(c, "okButton", "ok", H::accent, H::accentDark, {0.5f, 0}, {0, 58}, {240, 72},
                  [this, answer] { (this->*answer)(); });
        return &c;
    };
    highSpeedGO = answerCard("highSpeedPanel", "highspeed", "tutorialhighspeed", "tutorialkeysclose",
                             &TutorialController::highSpeedButtonClicked);
    slowMotionGO = answerCard("slowMotionPanel", "tutorialslowmotiontitle", "tutorialslowmotion",
                              "tutorialkeysslowmotion", &TutorialController::slowMotionButtonClicked);
    nitroGO = answerCard("nitroPanel", "nitro", "tutorialnitro", "tutorialkeysnitro",
                         &TutorialController::nitroButtonClicked);

    root.setActive(false);
}

// ---- lifecycle
// ---------------------------------------------------------------------------------------------

void TutorialController::awake() {
    instance_ = Ref<TutorialController>(this);
    // The panels must exist before the requests below are answered, because show() uses the widget
    // pointers without checking them.
    build();
    // While it exists, it answers the race's requests for a page.
    showAnswer_ = RaceRequests::showTutorial.answerWith([this](TutorialStep step) { request(step); });
    openAnswer_ = RaceRequests::tutorialOpen.answerWith([this] { return isOpen(); });
}

void TutorialController::onDestroy() {
    // The answers are given back before the screen is released, so no request can reach widgets
    // that are gone.
    showAnswer_.reset();
    openAnswer_.reset();
    screen_.release();
    containerGO = nullptr;
}

void TutorialController::onEnable() {
    // The race controller hears the same presses, so the answer also switches slow motion or nitro on.
    subs_.push_back(InputController::slowmotionPressed.subscribe([this] {
        // Under any of the three cards the slow-motion control is on screen; pressing it answers the card,
        // so the race never runs on behind an open panel.
        if (currentStep != TutorialStep::CONTROLS) closeOpenTutorial();
    }));
    // A nitro press answers the nitro card only; under the other panels it closes nothing.
    subs_.push_back(InputController::nitroPressed.subscribe([this] {
        if (currentStep == TutorialStep::NITRO) nitroButtonClicked();
    }));
}

void TutorialController::onDisable() { subs_.clear(); }

void TutorialController::update() {
    // A panel held back shows once the one before it is closed and its countdown has said "GO".
    if (!isOpen() && !queued_.empty() && !countdownRunning() &&
        GameController::gameStatus == GameStatus::INGAME && Time::timeScale() > 0 && !carCrashed()) {
        // One panel leaves the queue, the oldest, and once open it holds back the rest. A time
        // scale of 0, a crash or a status other than INGAME also keeps it waiting, so it can't
        // open over a pause or a crash.
        TutorialStep next = queued_.front();
        queued_.pop_front();
        show(next);
    }
    if (currentStep == TutorialStep::CONTROLS) animatePage();
}

// ---- showing and closing
// -----------------------------------------------------------------------------------

void TutorialController::displayControls() { request(TutorialStep::CONTROLS); }
void TutorialController::displayHighSpeed() { request(TutorialStep::HIGHSPEED); }
void TutorialController::displaySlowMotion() { request(TutorialStep::SLOWMOTION); }
void TutorialController::displayNitro() { request(TutorialStep::NITRO); }

void TutorialController::request(TutorialStep step) {
    // Two panels due in the same frame (a near pass as the car passes 100) would fight over one freeze and
    // one countdown: the later one waits.
    if (isOpen() || countdownRunning()) {
        queued_.push_back(step);
        return;
    }
    show(step);
}

// Real time, because game time stands still while a panel is open.
float TutorialController::pageSeconds() const { return Time::realtimeSinceStartup() - pageOpenedAt_; }

void TutorialController::show(TutorialStep step) {
    ++shownCount;
    currentStep = step;
    // Freezes the race for as long as the panel is open; from here on only real time moves.
    Time::setTimeScale(0);
    containerGO->setActive(true);
    screen_.bringToFront();
    setPanelShown(step);
    // Runs after setPanelShown(), since the card just switched on is the one that passes
    // activeSelf(). The controls panel is not in this list; displayStep() fills in its keys page
    // by page.
    for (const auto& [card, term] : cardKeys_)
        if (card->activeSelf()) showKeys(card->findAs<Text>("keysLabel"), term);
    if (step == TutorialStep::CONTROLS) {
        tutorialStep = 1;
        displayStep();
    } else {
        // Only the three cards announce their opening. The controls panel raises a single event,
        // tutorialEnded, after its last page.
        tutorialVisibilityChanged.raise(step);
        RaceEvents::tutorialCardOpened.raise(step);
    }
}

// Switches on the panel of this step and hides the others. NONE matches no panel, so it hides all
// four, the dimmed background and the container.
void TutorialController::setPanelShown(TutorialStep step) {
    setShown(bgGO, step != TutorialStep::NONE);
    const std::pair<Widget*, TutorialStep> panels[] = {{controlsGO, TutorialStep::CONTROLS},
                                                       {highSpeedGO, TutorialStep::HIGHSPEED},
                                                       {slowMotionGO, TutorialStep::SLOWMOTION},
                                                       {nitroGO, TutorialStep::NITRO}};
    for (auto& [panel, s] : panels) {
        const bool show = s == step;
        // A panel that is already up is left alone, so its entrance doesn't start over.
        if (show && !panel->activeSelf()) {
            panel->setActive(true);
            panel->animator().play(appearState);
        } else if (!show) {
            panel->setActive(false);
        }
    }
    if (step == TutorialStep::NONE) containerGO->setActive(false);
}

void TutorialController::displayStep() {
    // Each page counts from its own opening, so its animation and the wait for its button start
    // from zero.
    pageOpenedAt_ = Time::realtimeSinceStartup();
    switch (tutorialStep) {
        case 1:
            descriptionLabel->setTerm("tutorialcontrols");
            showKeys(keysLabel, "tutorialkeysgas");
            setShown(phoneTransform, false);
            setShown(carIconGO, false);
            setShown(gasLabelGO, true);
            setShown(brakeLabelGO, true);
            break;
        case 2:
            descriptionLabel->setTerm("steerbyrotation");
            showKeys(keysLabel, "tutorialkeyssteer");
            // Page 1's rims and plates have to go here, because animatePage() touches them only on
            // page 1.
            setShown(gasBGGO, false);
            setShown(brakeBGGO, false);
            setShown(gasLabelGO, false);
            setShown(brakeLabelGO, false);
            setShown(phoneTransform, true);
            setShown(carIconGO, true);
            break;
        default:
            // Any page after the second ends the tutorial. The step is cleared and the choice
            // stored before the event goes out, so its listeners find the panel closed and the
            // tutorial done.
            currentStep = TutorialStep::NONE;
            setPanelShown(TutorialStep::NONE);
            DataController::instance().setShouldDisplayTutorialForControls(false);
            // The race controller sets the time scale to 1 and starts the traffic and the countdown.
            tutorialEnded.raise();
            return;
    }
    // Applies the page's opening state at once; otherwise the next button of the page before would
    // stay visible until the next update.
    animatePage();
}

// What a page shows at a moment is worked out from the real time since it opened: the highlights swap
// every 1.5 s, the phone sways on a 4 s cycle, and the next button waits for one whole round.
void TutorialController::animatePage() {
    const float t = pageSeconds();
    if (tutorialStep == 1) {
        // Odd turns belong to the brake: at 2 s, 2 / 1.5 rounds down to 1 and the brake lights up;
        // at 3.2 s it rounds down to 2 and the gas is back.
        const bool brakeTurn = static_cast<int>(std::floor(t / highlightSwapSeconds)) % 2 == 1;
        setShown(gasBGGO, !brakeTurn);
        setShown(brakeBGGO, brakeTurn);
        gasLabel->alpha = brakeTurn ? halfOpacity : 1.0f;
        brakeLabel->alpha = brakeTurn ? 1.0f : halfOpacity;
        setShown(buttonGO, t >= gasPageButtonSeconds);
    } else if (tutorialStep == 2) {
        // Folds the time into one cycle, so 9.5 s reads as 1.5. The three parts join without a
        // jump: the angle is -phoneTiltDegrees at c = 1, +phoneTiltDegrees at c = 3 and 0 at c =
        // 4, where the next cycle begins.
        const float c = std::fmod(t, tiltCycleSeconds);
        float angle = 0, x = 0;
        if (c < 1) {  // to the left over 1 s
            const float e = easeOutSine(c);
            angle = -phoneTiltDegrees * e;
            x = carIconSwing.x * e;
        } else if (c < 3) {  // across to the right over 2 s
            // Halving stretches the easing over two seconds: at c = 2 its input and its result are
            // both 0.5, and angle and x both pass through 0.
            const float e = easeInOutSine((c - 1) / 2);
            angle = -phoneTiltDegrees + 2 * phoneTiltDegrees * e;
            x = carIconSwing.x - 2 * carIconSwing.x * e;
        } else {  // back to level over 1 s
            const float e = easeInSine(c - 3);
            angle = phoneTiltDegrees * (1 - e);
            x = -carIconSwing.x * (1 - e);
        }
        phoneTransform->rotation = angle;
        carIconGO->anchoredPosition = {x, carIconSwing.y};
        setShown(buttonGO, t >= tiltPageButtonSeconds);
    }
}

void TutorialController::buttonClicked() {
    // A call while another panel or none is open must not move the page count. Each call goes one
    // page on, so from page 1 it takes two to close the panel.
    if (currentStep != TutorialStep::CONTROLS) return;
    tutorialStep += 1;
    displayStep();
}

void TutorialController::closeCard(Event<>& ended) {
    // Cleared before any event is raised, so a listener already finds no panel open. The order is
    // fixed: visibility first, then the card's own ended event, then the general closed event.
    currentStep = TutorialStep::NONE;
    setPanelShown(TutorialStep::NONE);
    tutorialVisibilityChanged.raise(TutorialStep::NONE);
    ended.raise();
    RaceEvents::tutorialCardClosed.raise();
}

void TutorialController::highSpeedButtonClicked() {
    // The OK button and a key can both answer one card; the second call finds the step cleared and
    // does nothing, so the ended event is raised once per showing.
    if (currentStep != TutorialStep::HIGHSPEED) return;
    DataController::instance().setShouldDisplayTutorialForHighSpeed(false);
    closeCard(highSpeedTutorialEnded);
}

void TutorialController::slowMotionButtonClicked() {
    if (currentStep != TutorialStep::SLOWMOTION) return;
    // Stored before closeCard(), so listeners to its events already see the card as done.
    DataController::instance().setShouldDisplayTutorialForSlowMotion(false);
    closeCard(slowMotionTutorialEnded);
}

void TutorialController::nitroButtonClicked() {
    if (currentStep != TutorialStep::NITRO) return;
    DataController::instance().setShouldDisplayTutorialForNitro(false);
    closeCard(nitroTutorialEnded);
}

// Answers whichever panel is open as its own button would, so the stored flags and events are the
// same either way. For the controls panel that means one page on, not closed outright; with no
// panel open it does nothing.
void TutorialController::closeOpenTutorial() {
    switch (currentStep) {
        case TutorialStep::CONTROLS:
            buttonClicked();
            break;
        case TutorialStep::SLOWMOTION:
            slowMotionButtonClicked();
            break;
        case TutorialStep::HIGHSPEED:
            highSpeedButtonClicked();
            break;
        case TutorialStep::NITRO:
            nitroButtonClicked();
            break;
        case TutorialStep::NONE:
            break;
    }
}

}  // namespace ks
