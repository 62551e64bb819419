#include "menus/popup_controller.h"

#include <algorithm>

#include "platform/engine/scene.h"

namespace ks {

PopupController* PopupController::instance() { return cachedInstance<PopupController>(instance_); }

PopupController::PopupController() : pool_(poolSize) {
    for (auto& b : pool_) usableButtons.push_back(&b);
}

// A copy gets its own pool; the pointers of the original would point into the other popup's buttons.
PopupController::PopupController(const PopupController& o)
    : BehaviourOf<PopupController>(o),
      titleLabel(o.titleLabel),
      messageLabel(o.messageLabel),
      pool_(poolSize) {
    for (auto& b : pool_) usableButtons.push_back(&b);
}

void PopupController::awake() {
    raceAnswer_ = RaceRequests::confirm.answerWith([](const Confirmation& c) {
        display(c.title, c.message);
        for (const Confirmation::Choice& choice : c.choices)
            addButton(choice.label, choice.action, choice.color);
    });
}

void PopupController::onDestroy() { raceAnswer_.reset(); }

void PopupController::display(const std::string& title, const std::string& message) {
    PopupController* p = instance();
    if (!p) return;
    p->hideNow();
    if (p->pendingShow_.isRunning()) p->stopRoutine(p->pendingShow_);
    p->pendingShow_ = p->startRoutine(p->showNextFrame(title, message));
}

Routine PopupController::showNextFrame(std::string title, std::string message) {
    co_await NextFrame{};
    containerVisible = true;
    titleLabel = std::move(title);
    messageLabel = std::move(message);
    soundRequested.raise(AudioType::UI_POPUP);
}

void PopupController::addButton(const std::string& text, std::function<void()> action,
                                PopupButtonColor color) {
    PopupController* p = instance();
    if (!p || p->usableButtons.empty()) return;
    PopupButton* b = p->usableButtons.front();
    p->usableButtons.erase(p->usableButtons.begin());
    p->activeButtons.push_back(b);
    b->buttonLabel = text;
    b->visible = true;
    b->siblingOrder = p->nextSibling_++;
    b->color = color == PopupButtonColor::YELLOW ? PopupButtonColor::YELLOW : PopupButtonColor::GRAY;
    b->onClick = [p, action = std::move(action)] {
        // hide() takes this very handler off the button, so the action is held here and not read from it.
        std::function<void()> run = action;
        soundRequested.raise(AudioType::UI_CLICK);
        p->hideNow();
        if (run) run();
    };
}

void PopupController::hide() {
    if (PopupController* p = instance()) p->hideNow();
}

void PopupController::hideNow() {
    containerVisible = false;
    for (PopupButton* b : activeButtons) {
        b->onClick = nullptr;
        b->visible = false;
        usableButtons.push_back(b);
    }
    activeButtons.clear();
}

void PopupController::buttonCloseClicked() {
    soundRequested.raise(AudioType::UI_CLICK);
    hideNow();
}

void PopupController::clickButton(PopupButton& button) {
    if (!button.visible || !button.onClick) return;
    // The handler clears button.onClick while it runs; it must run from a copy that outlives that.
    std::function<void()> handler = button.onClick;
    handler();
}

}  // namespace ks
