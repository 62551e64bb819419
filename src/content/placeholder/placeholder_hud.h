#pragma once
// The HUD of the placeholder race scene: a top bar with the race line (score, multiplier, speed) and a
// button that answers a click with the interface click sound.
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"

namespace ks {

struct PlaceholderHud {
    Widget* root = nullptr;
    Text* hudLine = nullptr;  // "hudLine"
    Button* button = nullptr; // "playButton"
};

/// Builds the HUD under the canvas root; the whole of it goes with root->destroy().
PlaceholderHud buildPlaceholderHud(Canvas& canvas);

}  // namespace ks
