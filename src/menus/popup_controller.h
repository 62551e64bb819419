#pragma once
// The general popup: a title, a message and a few coloured buttons, each with its own action. It opens one
// frame after it is asked to; callers add their buttons right after display() in the same frame. The buttons
// come from a small fixed pool and go back to it when the popup hides.
#include <functional>
#include <string>
#include <vector>

#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"

namespace ks {

struct PopupButton {
    std::string buttonLabel;
    PopupButtonColor color = PopupButtonColor::GRAY;
    bool visible = false;
    int siblingOrder = 0;           // buttons appear in the order they were added
    std::function<void()> onClick;  // empty while the button is in the pool
};

class PopupController : public BehaviourOf<PopupController> {
  public:
    static PopupController* instance();

    static constexpr int poolSize = 3;

    std::string titleLabel, messageLabel;
    bool containerVisible = false;
    std::vector<PopupButton*> usableButtons;  // the free pool
    std::vector<PopupButton*> activeButtons;  // shown now, in the order added

    /// Interface sounds the popup asks for (click, popup); the menu sound player listens.
    static inline Event<AudioType> soundRequested;

    bool isOpen() const { return containerVisible; }

    static void display(const std::string& title, const std::string& message);
    static void addButton(const std::string& text, std::function<void()> action, PopupButtonColor color);
    static void hide();
    void buttonCloseClicked();
    /// A press on a shown button (what its click target does).
    void clickButton(PopupButton& button);

    PopupController();
    PopupController(const PopupController& o);

    void awake() override;
    void onDestroy() override;

  private:
    void build();
    /// Puts the popup's state on its widgets: shown or not, texts, and the shown buttons in order.
    void refreshView();
    HudScreenRoot screen_;
    Widget* view_ = nullptr;
    Text* titleText_ = nullptr;
    Text* messageText_ = nullptr;
    std::vector<Button*> buttonViews_;
    Routine showNextFrame(std::string title, std::string message);
    void hideNow();
    static inline Ref<PopupController> instance_;
    std::vector<PopupButton> pool_;
    RoutineHandle pendingShow_;
    int nextSibling_ = 0;
    Subscription raceAnswer_;
};

}  // namespace ks
