#pragma once
// The four engines of the car catalogue, by engineSoundID: 0 a small four-cylinder hatchback, 1 a raspy
// sports car, 2 a diesel truck, 3 a V12. Each is a one-second seamless loop at idle revs; the race raises its
// pitch with the revs (pitch 1 at idle, about 2 at the red line), so the firing note climbs through each
// gear.
#include "platform/audio/audio_clip.h"

namespace ks::sounds {

constexpr int engineVariants = 4;

/// The loop of one engine (ids outside 0..3 take the nearest); rendered once, the first time its samples are
/// read (a silent game never renders it), and shared afterwards.
AudioClipPtr engineLoop(int engineSoundID = 0);
/// A fresh render of one engine's loop (0..3), as engineLoop() makes it when first heard.
AudioClipPtr renderEngineLoop(int engineSoundID);
/// The firing note at pitch 1, in Hz: the loudest partial of the loop's low end.
float engineFiringHz(int engineSoundID);

}  // namespace ks::sounds
