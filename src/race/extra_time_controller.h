#pragma once
// The extra-time roads of a time-attack race. The strips themselves come later; the race already deactivates
// and resets this controller where a race would.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class ExtraTimeController : public BehaviourOf<ExtraTimeController> {
public:
    static ExtraTimeController* instance();

    float nextExtraTimeStartingZ = 100;  // road z of the next strip's start
    int resets = 0;

    void resetExtraTimes() {
        nextExtraTimeStartingZ = 100;
        ++resets;
    }

private:
    static inline Ref<ExtraTimeController> instance_;
};

}  // namespace ks
