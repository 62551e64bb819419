/*
 * Shows the offer to continue for a ticket, counts its time down and passes the answer to
 * GameController. Other code opens, closes and queries it through the RaceRequests answers
 * registered in awake, which lead to display, hide and isOpen. The component's enabled flag is the
 * open state: display sets it, update runs the countdown while it is on, and hide clears it before
 * the card fades out. A click, the Return key and a run-out timer end in the same two button
 * handlers, which close the offer first and then check that there is still a crashed car to decide
 * about.
 */
#include "race/extra_life_ui_controller.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/l10n/localization.h"
#include "platform/ui/animator.h"
#include "platform/ui/canvas.h"
#include "race/game_controller.h"
#include "race/hud_widgets.h"
#include "race/race_data.h"
#include "race/race_requests.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr const char* appearState = "extraLifeAppear";
constexpr const char* disappearState = "extraLifeDisappear";
constexpr float cardWidth = 560, cardHeight = 360;
// Used both for the last keys of the closing clip and for the wait in closeAfterAnimation, so the
// card is hidden just as its fade ends.
constexpr float disappearSeconds = 0.15f;

// A continue revives a crashed car of a race that is still on; anything else (the clock ran out behind the
// offer, the race was restarted) has nothing left to continue.
bool raceAwaitsContinue() {
    // The car is null-checked before its status is read, so a missing car counts as nothing to
    // continue.
    CarController* car = GameController::carController.get();
    return GameController::gameStatus == GameStatus::INGAME && car && car->carStatus == CarStatus::CRASHED;
}
}  // namespace

ExtraLifeUIController* ExtraLifeUIController::instance() {
    return cachedInstance<ExtraLifeUIController>(instance_);
}

// Builds the widgets once, from awake, and leaves them inactive. display and update use the stored
// pointers without checking them, so this has to come first.
void ExtraLifeUIController::build() {
    using H = HudWidgets;
    Widget& root = screen_.build("extraLife");
    container = &root;
    Panel& c = H::panel(root, "extraLifeCard", Color{H::ink.r, H::ink.g, H::ink.b, 0.93f}, {0.5f, 0.5f},
                        {0, 10}, {cardWidth, cardHeight}, {0.5f, 0.5f}, 26);
    c.raycastTarget = true;  // presses on the card never reach the road controls
    card = &c;
    H::panel(c, "topAccent", H::accent, {0.5f, 1}, {0, -2}, {cardWidth - 52, 6}, {0.5f, 1});
    Text& title = H::termLabel(c, "title", "continuequestion", 46, H::accent, true);
    title.setAnchors({0, 1}, {1, 1});
    title.pivot = {0.5f, 1};
    title.sizeDelta = {0, 60};
    title.anchoredPosition = {0, -20};

    // The ticket in the middle of a ring that drains over the four seconds.
    Panel& ringBG = H::panel(c, "timerProgressBG", Color{1, 1, 1, 0.12f}, {0.5f, 0.5f}, {0, 18}, {140, 140});
    ringBG.sprite = H::ring();
    Panel& ringFG = H::panel(c, "timerProgressFG", H::accent, {0.5f, 0.5f}, {0, 18}, {140, 140});
    ringFG.sprite = H::ring();
    ringFG.fillMethod = Image::FillMethod::Radial360;
    ringFG.fillOrigin = 2;
    ringFG.fillClockwise = false;
    // update drains the ring through this pointer by setting fillAmount from 1 towards 0; the
    // dimmer ring beneath stays whole as its track.
    timerProgressFG = &ringFG;
    // One ticket, its price printed on it.
    Panel& ticket = H::panel(c, "ticketIcon", H::coin, {0.5f, 0.5f}, {0, 18}, {74, 50}, {0.5f, 0.5f}, 8);
    Text& cost = H::label(ticket, "costLabel", "1", 32, H::ink, true);
    cost.shadow = false;
    ticketsLabel = &H::label(c, "ticketsLabel", "", 20, H::textDim, false);
    ticketsLabel->setAnchors({0, 0.5f}, {1, 0.5f});
    ticketsLabel->sizeDelta = {0, 30};
    ticketsLabel->anchoredPosition = {0, -70};

    cancelButton = &H::button(
        c, "cancelButton", "nothanks", H::secondary, H::secondaryDark, {0.5f, 0}, {-130, 50}, {220, 72},
        [this] { buttonCancelClicked(); }, H::textLight);
    continueButton = &H::button(c, "continueButton", "continue", H::accent, H::accentDark, {0.5f, 0},
                                {120, 50}, {240, 72}, [this] { buttonContinueClicked(); });

    Animator& anim = c.animator();
    // The card pops in: it grows from 0.6 to 1.06 in 0.18 seconds and settles at 1 by 0.26, while
    // its alpha is full at 0.16.
    anim.addState(
        AnimationClip{appearState,
                      {{"",
                        UiProperty::Scale,
                        {{0, {0.6f, 0.6f, 0, 0}}, {0.18f, {1.06f, 1.06f, 0, 0}}, {0.26f, {1, 1, 0, 0}}}},
                       {"", UiProperty::Alpha, {{0, {0, 0, 0, 0}}, {0.16f, {1, 0, 0, 0}}}}}});
    anim.addState(
        AnimationClip{disappearState,
                      {{"", UiProperty::Scale, {{0, {1, 1, 0, 0}}, {disappearSeconds, {0.8f, 0.8f, 0, 0}}}},
                       {"", UiProperty::Alpha, {{0, {1, 0, 0, 0}}, {disappearSeconds, {0, 0, 0, 0}}}}}});
    root.setActive(false);
}

void ExtraLifeUIController::awake() {
    instance_ = Ref<ExtraLifeUIController>(this);
    // The widgets must exist before the answers below are registered, since a request to show the
    // offer goes straight to display.
    build();
    showAnswer_ = RaceRequests::showContinueOffer.answerWith([this] { display(); });
    hideAnswer_ = RaceRequests::hideContinueOffer.answerWith([this] { hide(); });
    openAnswer_ = RaceRequests::continueOfferOpen.answerWith([this] { return isOpen(); });
}

void ExtraLifeUIController::onDestroy() {
    // The answers capture this and must not outlive it. The cleared container makes a later hide
    // return before it touches the card.
    showAnswer_.reset();
    hideAnswer_.reset();
    openAnswer_.reset();
    screen_.release();
    container = nullptr;
}

void ExtraLifeUIController::display() {
    setEnabled(true);
    // A close still waiting from the last offer would otherwise end the fade of this one early if
    // it is closed again quickly.
    if (closing_.isRunning()) stopRoutine(closing_);
    timerDuration = 4;
    timerLeft = 4;
    timerProgress = 1;
    timerProgressFG->fillAmount = 1;
    const int tickets = RaceData::tickets();
    ticketsLabel->text =
        replacePercent1(tr(tickets == 1 ? "youhaveoneticket" : "youhavetickets"), std::to_string(tickets));
    // Without tickets the offer still appears and runs its time, but it can then only be declined.
    continueButton->interactable = tickets > 0;
    container->setActive(true);
    screen_.bringToFront();
    card->animator().play(appearState);
}

void ExtraLifeUIController::hide() {
    // Disabling comes first: it stops the countdown and makes further clicks fail the isOpen
    // check, so one offer gives one answer even while the card is still fading.
    setEnabled(false);
    if (!container) return;
    card->animator().play(disappearState);
    // The screen goes once its closing animation has played (off the canvas nothing plays it: at once).
    if (closing_.isRunning()) stopRoutine(closing_);
    if (screen_.onCanvas())
        closing_ = startRoutine(closeAfterAnimation());
    else
        container->setActive(false);
}

Routine ExtraLifeUIController::closeAfterAnimation() {
    // Waits in real time, so slowed or stopped game time cannot leave the faded card active.
    co_await WaitForRealSeconds{disappearSeconds};
    // The offer may have been opened again during the wait; then the screen has to stay.
    if (!enabled() && container) container->setActive(false);
}

void ExtraLifeUIController::update() {
    // Return accepts the offer unless key focus is shown or there is no ticket; in those cases the
    // countdown simply goes on.
    if (Input::getKeyDown(Key::Return) && RaceData::tickets() > 0 && !Canvas::mainKeyFocusShown()) {
        buttonContinueClicked();
        return;
    }
    // Tested before the time is taken off, so the last value is drawn for one frame. With frames
    // of 0.5 seconds the ring shows 1, 0.875 and so on down to 0.125, and the ninth frame
    // declines.
    if (!(timerLeft > 0)) {
        buttonCancelClicked();
        return;
    }
    timerProgress = timerLeft / timerDuration;
    timerProgressFG->fillAmount = timerProgress;
    timerLeft -= Time::deltaTime();
}

// The ticket count is checked again because the Return key and the button both lead here. Hiding
// before the call to GameController means the offer is already closed when the race reacts.
void ExtraLifeUIController::buttonContinueClicked() {
    if (!isOpen() || RaceData::tickets() < 1) return;
    hide();
    if (!raceAwaitsContinue()) return;
    if (GameController* gc = GameController::instance()) gc->playerContinuesWithTicket();
}

void ExtraLifeUIController::buttonCancelClicked() {
    if (!isOpen()) return;
    hide();
    // If the race ended or restarted behind the offer, the card just closes and no refusal is
    // reported.
    if (!raceAwaitsContinue()) return;
    if (GameController* gc = GameController::instance()) gc->playerDoesntContinueWithTicket();
}

}  // namespace ks
