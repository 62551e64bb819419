#pragma once
// The game's ready-made synthesised sounds. Each is rendered once on first use and shared afterwards.
#include "platform/audio/audio_clip.h"

namespace ks::sounds {

AudioClipPtr uiClick();     // "ui_click": a short bright tick for every button
AudioClipPtr engineLoop();  // "engine_loop": 1 s seamless loop at idle pitch; the car raises the pitch with rpm
AudioClipPtr horn();        // "horn": a two-tone traffic horn
AudioClipPtr crash();       // "crash": a heavy hit with breaking glass and metal
AudioClipPtr whoosh();      // "whoosh": air rushing past on a near pass
AudioClipPtr skid();        // "skid": 1 s seamless loop of tyre squeal, played while the car slides
AudioClipPtr coinTick();    // "coin_tick": one tick of the results screen's coin count
AudioClipPtr musicLoop();   // "music_loop": 8 s menu loop (120 bpm, four bars), seamless

}  // namespace ks::sounds
