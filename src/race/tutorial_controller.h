#pragma once
// The in-race tutorial: four panels, each shown once per profile while the race waits frozen behind it.
// CONTROLS (before the first race steered by tilting) has two pages, gas-and-brake and tilt; HIGHSPEED,
// SLOWMOTION and NITRO are single cards. The race controller freezes the race and asks for a panel; this
// shows it, animates it on real time (the race's clock stands still), closes it on the player's answer,
// stores that it was shown and raises the ended event, after which the race controller counts down.
//
// Pages are drawn as a function of the real time since the page opened, so nothing of a page can outlive
// it, and a panel asked for while another is open (or its countdown still runs) waits for its turn.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"
#include "race/subscription_bag.h"

namespace ks {

class TutorialController : public BehaviourOf<TutorialController> {
  public:
    static TutorialController* instance();

    static inline Event<> tutorialEnded, highSpeedTutorialEnded, slowMotionTutorialEnded, nitroTutorialEnded;
    static inline Event<TutorialStep> tutorialVisibilityChanged;

    // Page timings of the controls panel, in real seconds.
    static constexpr float highlightSwapSeconds = 1.5f;   // gas and brake highlights take turns
    static constexpr float gasPageButtonSeconds = 3.0f;   // the next button after one full swap
    static constexpr float tiltPageButtonSeconds = 4.0f;  // the next button after one full tilt cycle
    static constexpr float tiltCycleSeconds = 4.0f;       // left 1 s, right 2 s, back 1 s
    static constexpr float phoneTiltDegrees = 10.0f;
    static constexpr Vec2 carIconSwing{100, -40};  // the car icon's far-right point

    /// The panel on screen (NONE when none is).
    TutorialStep currentStep = TutorialStep::NONE;
    bool isOpen() const { return currentStep != TutorialStep::NONE; }
    /// The controls panel's page: 1 gas and brake, 2 tilt; 3 closes it.
    int tutorialStep = 1;
    /// How many panels this race has shown.
    int shownCount = 0;

    // ---- widgets ----
    Widget* containerGO = nullptr;
    Widget* bgGO = nullptr;  // dims the race behind every panel
    Widget* controlsGO = nullptr;
    Widget* highSpeedGO = nullptr;
    Widget* slowMotionGO = nullptr;
    Widget* nitroGO = nullptr;
    Widget* gasBGGO = nullptr;
    Widget* gasLabelGO = nullptr;
    Text* gasLabel = nullptr;
    Widget* brakeBGGO = nullptr;
    Widget* brakeLabelGO = nullptr;
    Text* brakeLabel = nullptr;
    Text* descriptionLabel = nullptr;
    Text* keysLabel = nullptr;  // the desktop keys and gamepad buttons of the page
    Widget* phoneTransform = nullptr;
    Widget* carIconGO = nullptr;
    Button* buttonGO = nullptr;

    void displayControls();
    void displayHighSpeed();
    void displaySlowMotion();
    void displayNitro();
    /// The back key: acts on the open panel (controls, slow motion, high speed, nitro) as its button would.
    void closeOpenTutorial();

    void buttonClicked();  // the controls panel's next button
    void highSpeedButtonClicked();
    void slowMotionButtonClicked();
    void nitroButtonClicked();

    /// Real seconds since the shown page opened.
    float pageSeconds() const;
    /// A panel is waiting for the one before it (and its countdown) to finish.
    bool hasQueuedPanel() const { return !queued_.empty(); }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onDestroy() override;

  private:
    // Each card with the term of the keys it names, refilled with the bound keys when it opens.
    std::vector<std::pair<Widget*, std::string>> cardKeys_;
    void build();
    void request(TutorialStep step);
    void show(TutorialStep step);
    void displayStep();
    void animatePage();
    void closeCard(Event<>& ended);
    void setPanelShown(TutorialStep step);
    static inline Ref<TutorialController> instance_;
    HudScreenRoot screen_;
    SubscriptionBag subs_;
    std::deque<TutorialStep> queued_;
    float pageOpenedAt_ = 0;
    Subscription showAnswer_, openAnswer_;
};

}  // namespace ks
