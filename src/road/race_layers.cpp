/*
 * Turns layer names into numbers and switches on the three layer pairs that a dark zone reacts to.
 */
#include "road/race_layers.h"

#include "platform/engine/trigger.h"

namespace ks {

int RaceLayers::nameToLayer(std::string_view name) {
    if (name == "DEFAULT") return DEFAULT;
    if (name == "PLAYER") return PLAYER;
    if (name == "AI_FRONT") return AI_FRONT;
    if (name == "AI_BACK") return AI_BACK;
    if (name == "DARK_ZONE") return DARK_ZONE;
    // Matching is exact and case-sensitive: "player" gives -1, not 8.
    return -1;
}

void RaceLayers::enableDarkZoneCollisions() {
    TriggerBox::setLayerCollision(DARK_ZONE, PLAYER, true);
    TriggerBox::setLayerCollision(DARK_ZONE, AI_FRONT, true);
    TriggerBox::setLayerCollision(DARK_ZONE, AI_BACK, true);
}

}  // namespace ks
