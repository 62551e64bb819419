#pragma once
// The prize game screen: one ticket spins a strip of prize pieces past a pointer. The prize is drawn before
// the strip moves, the ticket and the drawn prize are stored together at that moment, and the strip's
// easing brings the drawn piece to a stop under the pointer; that piece is revealed (bigger wins louder and
// longer) and paid before the player can leave. Back and the store are refused while a spin or a reveal
// runs; every way out gives the menu its music back and leaves the screen idle.
//
// Sections: open and close · swipe and spin · the strip each frame · result and reveal · pending prizes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "minigame/prize_draw.h"
#include "minigame/prize_table.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

/// One piece on the strip and its widgets.
struct MiniGamePiece {
    MiniGamePieceData data;
    Widget* root = nullptr;
    Widget* bg = nullptr;
    Widget* pon1 = nullptr;
    Widget* pon2 = nullptr;
    Text* text = nullptr;
    Text* icon = nullptr;
    Widget* winLabel = nullptr;
    Text* prizePicture = nullptr;  // the car (and rim) won, shown on the turned piece
    Button* viewButton = nullptr;
    Button* closeIcon = nullptr;
};

class MiniGameController : public BehaviourOf<MiniGameController> {
  public:
    static MiniGameController* instance();

    /// Why the prize table was refused; empty when it loaded. The screen then only says so.
    std::string tableError;
    PrizeTable table;
    std::vector<MiniGamePiece> pieces;
    Widget* container = nullptr;
    Widget* strip = nullptr;  // its x is the strip position
    Widget* topPin = nullptr;
    Widget* bottomPin = nullptr;
    Widget* fadeSprite = nullptr;
    Widget* coinRain7Seconds = nullptr;
    Widget* coinRain3Seconds = nullptr;
    Widget* confettiRain2Seconds = nullptr;
    Text* ticketCountLabel = nullptr;
    Button* spinButton = nullptr;
    Button* backButton = nullptr;

    bool isBusy = false;
    bool spinning = false;
    float hasStartedSpinning = 0;  // game time the spin started
    float totalSpinDuration = 0, spinEndTime = 0;
    float startPos = 0, finalPos = 0;
    float currentWheelVelocity = 0;
    int winningPiece = -1;
    std::optional<PrizeDraw::SpinPlan> plan;
    bool topPinShouldSound = false;
    float nextPinSoundTime = 0;
    /// The reveal waits for the close icon or the view button (cars and rims).
    bool waitingForClose = false;

    /// Seeds the prize game's stream (tests); the game seeds it from the device once.
    static inline std::optional<int32_t> seedForTests;

    bool isOpen() const { return container && container->activeSelf(); }
    float stripX() const;
    void setStripX(float x);

    void display();
    void hide();
    void buttonBackClicked();
    void buttonSwipeClicked();
    void startMovement();
    void closeClicked();
    void buttonViewITEMClicked();
    /// Pays a prize a closed game left unpaid; true when there was one (the menu then shows what it was).
    static bool payPendingPrize(std::string* what = nullptr);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    void loadTable();
    void layoutStrip();
    void updatePins(float dt);
    void refreshTickets();
    void placePiece(MiniGamePiece& p, Vec2 pos, float scale, float turn);
    Routine displayResult();
    Routine putBack(int piece);
    Routine turnBackAndPutBack(int piece);
    Routine fadeOutBG(bool startMusic);
    void scaleBackAndTurnInstantly(int piece);
    void endReveal(bool startMusic);
    void dragStrip(float dx);

    static inline Ref<MiniGameController> instance_;
    HudScreenRoot screen_;
    Subscriptions subscriptions_;
    std::unique_ptr<PrizeDraw> draw_;
    std::vector<CarData> fallbackCars_;
    float stripX_ = 0;
    long lastPeg_ = 0;
    float lastUnwrapped_ = 0;
    bool swipeStarted_ = false;
    float swipeStartX_ = 0, swipeTravel_ = 0;
    int revealed_ = -1;
    Vec2 revealPos_{0, 0};
    float revealScale_ = 1, revealTurn_ = 0, fade_ = 0;
    RoutineHandle result_, reveal_;
};

}  // namespace ks
