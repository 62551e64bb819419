/*
 * Runs the one general message window. display() empties the popup and starts a routine that opens
 * it on the next frame; addButton() calls made in between take buttons from a pool of three.
 * refreshView() then copies titles, buttons and visibility onto widgets that build() made once in
 * awake(). A press travels the other way: the view's index picks the active button, whose handler
 * hides the popup and then runs the caller's action. Confirmations asked for by the race take the
 * same path through RaceRequests::confirm.
 */
#include "menus/popup_controller.h"

#include <algorithm>

#include "menus/menu_look.h"
#include "platform/engine/scene.h"
#include "platform/l10n/localization.h"

namespace ks {

PopupController* PopupController::instance() { return cachedInstance<PopupController>(instance_); }

// usableButtons holds addresses inside pool_, so pool_ gets its full size here and must not grow
// or shrink afterwards.
PopupController::PopupController() : pool_(poolSize) {
    for (auto& b : pool_) usableButtons.push_back(&b);
}

// A copy gets its own pool; the pointers of the original would point into the other popup's buttons.
PopupController::PopupController(const PopupController& o)
    : BehaviourOf<PopupController>(o),
      titleLabel(o.titleLabel),
      messageLabel(o.messageLabel),
      pool_(poolSize) {
    // Only the base and the two texts are taken from the original. The copy starts closed, with no
    // active buttons and no widgets until its own awake() runs.
    for (auto& b : pool_) usableButtons.push_back(&b);
}

// Callers pass either a term or a text already translated; a term is translated here.
static std::string shown(const std::string& textOrTerm) {
    const Localization& l10n = Localization::instance();
    return l10n.hasTerm(textOrTerm) ? l10n.translate(textOrTerm) : textOrTerm;
}

void PopupController::build() {
    using H = HudWidgets;
    Widget& root = screen_.build("popup");
    view_ = &root;
    Panel& panel = MenuLook::window(root, "window", {700, 360}, "");
    titleText_ = &H::label(panel, "popupTitle", "", 36, H::textLight, true);
    titleText_->setAnchors({0, 1}, {1, 1});
    titleText_->pivot = {0.5f, 1};
    titleText_->sizeDelta = {-60, 56};
    titleText_->anchoredPosition = {0, -22};
    messageText_ = &H::label(panel, "popupMessage", "", 26, H::textDim, false);
    messageText_->wrap = true;
    messageText_->sizeDelta = {-80, -180};
    messageText_->anchoredPosition = {0, 14};
    // There are as many views as pool buttons, so an active button cannot lack a view. The x of 0
    // is provisional; refreshView() spreads the row.
    for (int i = 0; i < poolSize; ++i) {
        Button& b = H::button(panel, "popupButton" + std::to_string(i), "", H::secondary, H::secondaryDark,
                              {0.5f, 0}, {0, 58}, {210, 70}, [this, i] {
                                  // Whatever pool button this view shows now.
                                  if (static_cast<size_t>(i) < activeButtons.size())
                                      clickButton(*activeButtons[i]);
                              });
        b.setActive(false);
        buttonViews_.push_back(&b);
    }
    root.setActive(false);
}

// Called after each change of state. Before build() and after onDestroy() there is no view_, and
// only the state fields change.
void PopupController::refreshView() {
    if (!view_) return;
    view_->setActive(containerVisible);
    if (!containerVisible) return;
    screen_.bringToFront();
    titleText_->text = shown(titleLabel);
    messageText_->text = shown(messageLabel);
    std::vector<PopupButton*> order = activeButtons;
    const float gap = 24, width = 210;
    // With three buttons the row is 3 * 210 + 2 * 24 = 678 wide and the centres land at -234, 0
    // and 234; with two they land at -117 and 117. The test for an empty list keeps the unsigned
    // size() - 1 from wrapping round.
    const float total = static_cast<float>(order.size()) * width +
                        static_cast<float>(order.size() > 0 ? order.size() - 1 : 0) * gap;
    for (size_t i = 0; i < buttonViews_.size(); ++i) {
        Button* view = buttonViews_[i];
        const bool used = i < order.size() && order[i]->visible;
        view->setActive(used);
        if (!used) continue;
        const bool yellow = order[i]->color == PopupButtonColor::YELLOW;
        view->color = yellow ? HudWidgets::accent : HudWidgets::secondary;
        if (Widget* lip = view->find("lip"))
            lip->color = yellow ? HudWidgets::accentDark : HudWidgets::secondaryDark;
        Text* label = view->findAs<Text>("label");
        label->text = shown(order[i]->buttonLabel);
        label->color = yellow ? Color{0.08f, 0.08f, 0.12f, 1} : HudWidgets::textLight;
        view->anchoredPosition = {-total / 2 + width / 2 + static_cast<float>(i) * (width + gap), 58};
    }
}

void PopupController::awake() {
    instance_ = Ref<PopupController>(this);
    build();
    // The answer goes through the static calls, so the choices are added in the same frame as
    // display() and are in place when the window opens.
    raceAnswer_ = RaceRequests::confirm.answerWith([](const Confirmation& c) {
        display(c.title, c.message);
        for (const Confirmation::Choice& choice : c.choices)
            addButton(choice.label, choice.action, choice.color);
    });
}

void PopupController::onDestroy() {
    // The subscription goes first, so no race request is answered while the widgets are being
    // released.
    raceAnswer_.reset();
    screen_.release();
    view_ = nullptr;
    buttonViews_.clear();
}

void PopupController::display(const std::string& title, const std::string& message) {
    PopupController* p = instance();
    if (!p) return;
    // Hiding first returns the old popup's buttons, so the caller's addButton() calls start from a
    // full pool.
    p->hideNow();
    // A second display() before the next frame replaces the first, whose texts are then never
    // shown.
    if (p->pendingShow_.isRunning()) p->stopRoutine(p->pendingShow_);
    p->pendingShow_ = p->startRoutine(p->showNextFrame(title, message));
}

// The texts are taken by value: the routine is suspended before it uses them, and the references
// passed to display() may be gone by then.
Routine PopupController::showNextFrame(std::string title, std::string message) {
    co_await NextFrame{};
    containerVisible = true;
    titleLabel = std::move(title);
    messageLabel = std::move(message);
    refreshView();
    soundRequested.raise(AudioType::UI_POPUP);
}

void PopupController::addButton(const std::string& text, std::function<void()> action,
                                PopupButtonColor color) {
    PopupController* p = instance();
    // A fourth button finds the pool empty and is dropped without notice.
    if (!p || p->usableButtons.empty()) return;
    PopupButton* b = p->usableButtons.front();
    p->usableButtons.erase(p->usableButtons.begin());
    p->activeButtons.push_back(b);
    b->buttonLabel = text;
    b->visible = true;
    b->siblingOrder = p->nextSibling_++;
    // Every colour other than YELLOW is stored as GRAY, the only other look refreshView() draws.
    b->color = color == PopupButtonColor::YELLOW ? PopupButtonColor::YELLOW : PopupButtonColor::GRAY;
    b->onClick = [p, action = std::move(action)] {
        // hide() takes this very handler off the button, so the action is held here and not read from it.
        std::function<void()> run = action;
        soundRequested.raise(AudioType::UI_CLICK);
        // Hiding comes before the action, because the action may call display() itself and its new
        // popup must not be closed again. An empty action makes a button that just closes.
        p->hideNow();
        if (run) run();
    };
    // During the waiting frame this leaves the window hidden; on a popup already open the new
    // button appears at once and the row is centred again.
    p->refreshView();
}

void PopupController::hide() {
    if (PopupController* p = instance()) p->hideNow();
}

void PopupController::hideNow() {
    containerVisible = false;
    for (PopupButton* b : activeButtons) {
        // Dropping the handler also frees whatever the caller's action had captured.
        b->onClick = nullptr;
        b->visible = false;
        usableButtons.push_back(b);
    }
    activeButtons.clear();
    refreshView();
}

// Closes without running the action of any button.
void PopupController::buttonCloseClicked() {
    soundRequested.raise(AudioType::UI_CLICK);
    hideNow();
}

void PopupController::clickButton(PopupButton& button) {
    // A press that arrives after the button went back to the pool is ignored.
    if (!button.visible || !button.onClick) return;
    // The handler clears button.onClick while it runs; it must run from a copy that outlives that.
    std::function<void()> handler = button.onClick;
    handler();
}

}  // namespace ks
