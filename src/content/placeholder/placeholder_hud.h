#pragma once
// The HUD of the placeholder race scene: a top bar with the race line (score, multiplier, speed) and a
// button that answers a click with the interface click sound.
#include "platform/engine/object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"

namespace ks {

struct PlaceholderHud {
    Widget* root = nullptr;
    Text* hudLine = nullptr;   // "hudLine"
    Button* button = nullptr;  // "playButton"
};

/// Builds the HUD under the canvas root (replacing one built before); the whole of it goes with
/// root->destroy().
PlaceholderHud buildPlaceholderHud(Canvas& canvas);

/// Puts the HUD on the app's canvas for as long as its object lives, so the HUD comes and goes with the
/// placeholder scene. Without a canvas (renderer-only runs) it does nothing.
class PlaceholderHudBehaviour : public BehaviourOf<PlaceholderHudBehaviour> {
  public:
    void awake() override;
    void onDestroy() override;
    const PlaceholderHud& hud() const { return hud_; }

  private:
    PlaceholderHud hud_;
    Ref<Widget> root_;
};

}  // namespace ks
