#pragma once
// The daily bonus window: four day tiles around today (claimed days, the day to claim with its button, later
// days counting down to when they open), claiming the day's coins and tickets, and the ticket particles. The
// menu opens it by itself at start-up when a bonus waits, and from the bonus icon; closing it runs the
// menu's next start-up prompt.
#include <array>

#include "menus/daily_bonus_calendar.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class DailyBonusController : public BehaviourOf<DailyBonusController> {
  public:
    static DailyBonusController* instance();

    /// One day's tile.
    struct DailyBonus {
        Widget* tile = nullptr;
        Text* dayLabel = nullptr;
        Text* giftLabel = nullptr;      // the tickets line
        Text* giftCoinLabel = nullptr;  // the coins line, in gold
        Widget* giftTicketSmall = nullptr;
        Widget* giftTicketBig = nullptr;
        Widget* giftTicketMultiple = nullptr;
        Widget* giftCoinSmall = nullptr;
        Widget* giftCoinBig = nullptr;
        Widget* claimButtonGO = nullptr;
        Widget* claimedGO = nullptr;
        Widget* waitGO = nullptr;
        Text* waitTimeLeftLabel = nullptr;
    };

    Widget* container = nullptr;
    std::array<DailyBonus, 4> dailyBonuses;
    int nextBonusDayNumber = 1;
    bool canClaim = false;
    float lastUpdate = 0;

    bool isOpen() const { return container && container->activeSelf(); }
    /// Opens one frame from now.
    static void display();
    void hide();
    void buttonCloseClicked();
    void buttonClaimNowClicked();
    /// Whether today's bonus waits (works out a missed day on the way).
    static bool canClaimBonus();
    void calculateBonus();
    void updateDays();

    void awake() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    Routine showNextFrame();
    static inline Ref<DailyBonusController> instance_;
    HudScreenRoot screen_;
    RoutineHandle pendingShow_;
};

}  // namespace ks
