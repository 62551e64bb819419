#pragma once
// The game's ready-made synthesised sounds. Each is rendered once on first use and shared afterwards.
#include "platform/audio/audio_clip.h"

namespace ks::sounds {

AudioClipPtr uiClick();  // "ui_click": a short bright tick for every button
/// The engine of each car family ("engine_0" … "engine_3"), from a smooth four to a rough, low V8: a 1 s
/// seamless loop at idle pitch that the car raises with its revs. Without a variant, the first.
AudioClipPtr engineLoop(int variant = 0);
constexpr int engineVariants = 4;
AudioClipPtr horn();       // "horn": a two-tone traffic horn
AudioClipPtr crash();      // "crash": a heavy hit with breaking glass and metal
AudioClipPtr whoosh();     // "whoosh": air rushing past on a near pass
AudioClipPtr skid();       // "skid": 1 s seamless loop of tyre squeal, played while the car slides
AudioClipPtr coinTick();   // "coin_tick": one tick of the results screen's coin count
AudioClipPtr musicLoop();  // "music_loop": 8 s menu loop (120 bpm, four bars), seamless

/// Registers the ready sounds under their resource names: "Sounds/Car/engine_<id>" for every engine variant,
/// "Sounds/UI/click", "Sounds/UI/coin_tick", "Sounds/Effects/horn", "Sounds/Effects/crash",
/// "Sounds/Effects/whoosh", "Sounds/Effects/skid" and "Sounds/Music/menu_loop".
void registerClips();

}  // namespace ks::sounds
