#pragma once
// What the road rules ask the presentation for: sounds, the broken-glass overlay, the engine fading out.
// The rules raise these; the race sound and the HUD turn them into something a player hears and sees.
#include "data/enums.h"
#include "platform/engine/event.h"

namespace ks {

class RaceEffects {
  public:
    static inline Event<AudioType> playFromPool;   // a one-shot race sound (horn, hit, crash, near pass)
    static inline Event<bool> displayBrokenGlass;  // isLeft: the side of the windscreen that cracks
    static inline Event<> fadeOutCarEngineVolume;  // the player car's engine dies away after a crash
};

}  // namespace ks
