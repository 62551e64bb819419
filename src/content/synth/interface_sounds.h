#pragma once
// The interface's sounds: clicks, popups, purchases, garage tools, prize wins, tickets, the clock, the
// high score, and the crowd that cheers or groans at a multiplayer result. Each call renders a fresh clip;
// the sound library caches them by name.
#include "platform/audio/audio_clip.h"

namespace ks::sounds {

AudioClipPtr renderUiClick();
AudioClipPtr renderUiPopup();
AudioClipPtr renderUiPurchase();
AudioClipPtr renderUiSpray();
AudioClipPtr renderUiWrench();
AudioClipPtr renderUiSticker();
/// Wins of the prize game, from a small coin prize (0) to the car (3) and a set of rims (4).
AudioClipPtr renderUiWin(int size);
AudioClipPtr renderUiTicket(bool big);
AudioClipPtr renderUiMiniGameTick();
AudioClipPtr renderUiHighScore();
AudioClipPtr renderUiClock();
AudioClipPtr renderAudience(bool won);

}  // namespace ks::sounds
