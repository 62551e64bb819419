#pragma once
// The continue offer after a crash: four seconds of game time to spend a ticket and drive on. The race keeps
// running behind it (a time-attack clock keeps counting).
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class ExtraLifeUIController : public BehaviourOf<ExtraLifeUIController> {
public:
    static ExtraLifeUIController* instance();

    static inline float timerDuration = 4;  // seconds of game time
    float timerLeft = 0;
    float timerProgress = 1;  // the ring's fill

    /// The offer is on screen.
    bool isOpen() const { return enabled(); }
    void display();
    void hide();
    void buttonContinueClicked();
    void buttonCancelClicked();

    void update() override;

private:
    static inline Ref<ExtraLifeUIController> instance_;
};

}  // namespace ks
