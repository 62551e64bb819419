#pragma once
// The pause screen with the race's values so far and resume, settings, restart and home.
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class PauseController : public BehaviourOf<PauseController> {
public:
    static PauseController* instance();

    static inline bool isOpen = false;
    bool wrongLaneRowVisible = false;
    std::string scorePointsLabel, distancePointsLabel, nearpassPointsLabel, highspeedPointsLabel,
        wronglanePointsLabel;

    void display();
    void hide() { isOpen = false; }
    void onDisable() override { isOpen = false; }

private:
    static inline Ref<PauseController> instance_;
};

}  // namespace ks
