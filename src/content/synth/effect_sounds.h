#pragma once
// The race's one-shot and looped effects beyond the engine: horns of three sizes, hits, exhaust pops, brake
// squeal, nitro and coin counting. Each call renders a fresh clip; the sound library caches them by name.
#include <cstdint>

#include "platform/audio/audio_clip.h"

namespace ks::sounds {

AudioClipPtr renderSmallHorn();          // a little car's high beep-beep
AudioClipPtr renderMediumHorn();         // a saloon's two-tone horn
AudioClipPtr renderBigHorn();            // a lorry's low three-note air horn
AudioClipPtr renderHit(int variant);     // a glancing knock of metal on metal
AudioClipPtr renderMuzzle(int variant);  // the exhaust's pop on a gear change
AudioClipPtr renderWhoosh(int variant);  // air rushing past on a near pass
AudioClipPtr renderCrash(int variant);   // a heavy hit with glass and metal
AudioClipPtr renderBrakeSqueal();        // a seamless 1 s squeal, played while braking
AudioClipPtr renderNitroStart();         // the ignition burst
AudioClipPtr renderNitroLoop();          // a seamless 1 s roar under the nitro
AudioClipPtr renderNitroEnd();           // the roar's sigh as the nitro runs out
AudioClipPtr renderCoinCounting(float seconds, const char* name);  // coins ticking up as a total counts

}  // namespace ks::sounds
