/*
 * Builds a widget tree under the canvas root and ties its lifetime to a behaviour. awake() runs
 * the builder and keeps the result, and onDestroy() tears the tree down through its root. The
 * returned pointers are borrowed from that tree, so they are good only while the root lives.
 */
#include "content/placeholder/placeholder_hud.h"

#include "content/synth/sounds.h"
#include "platform/audio/audio.h"
#include "platform/ui/image.h"

namespace ks {

PlaceholderHud buildPlaceholderHud(Canvas& canvas) {
    PlaceholderHud hud;
    if (Widget* old = canvas.root().find("placeholderHud")) old->destroy();  // a scene reload builds it again
    // Must keep the name looked up above, or a rebuild would leave two HUDs.
    auto& root = canvas.root().add<Widget>("placeholderHud");
    root.stretch();
    hud.root = &root;

    auto& bar = root.add<Panel>("topBar", Color{0.05f, 0.07f, 0.12f, 0.72f});
    // The anchors span the full width, so a sizeDelta of 0 adds nothing to it; the top pivot hangs
    // the 64 units downwards.
    bar.setAnchors({0, 1}, {1, 1});
    bar.pivot = {0.5f, 1};
    bar.sizeDelta = {0, 64};
    bar.raycastTarget = false;  // the bar is decoration: touches reach the road controls under it
    auto& accent = bar.add<Panel>("accent", Color{1, 0.62f, 0.1f, 1});
    accent.setAnchors({0, 0}, {1, 0});
    accent.pivot = {0.5f, 0};
    accent.sizeDelta = {0, 3};
    accent.raycastTarget = false;

    auto& line = bar.add<Text>("hudLine", "SCORE 12,480      x3 NEAR PASS      214 km/h");
    line.stretch(8);
    line.fontSize = 34;
    line.fontStyle = FontStyle::Bold;
    line.shadow = true;
    line.shadowOffset = {2, -2};
    hud.hudLine = &line;

    // A darker rim just below the button gives the flat face some depth; it sits under the button.
    auto& lip = root.add<Panel>("playButtonRim", Color{0.75f, 0.38f, 0.02f, 1});
    // Same size as the button but at y 30 against its 36, so 6 units show beneath.
    lip.setRect({0.5f, 0}, {0, 30}, {240, 72}, {0.5f, 0});
    lip.cornerRadius = 16;
    lip.raycastTarget = false;
    auto& button = root.add<Button>("playButton");
    button.setRect({0.5f, 0}, {0, 36}, {240, 72}, {0.5f, 0});
    button.color = Color{1, 0.62f, 0.1f, 1};
    button.cornerRadius = 16;
    auto& label = button.add<Text>("label", "PLAY");
    label.stretch();
    label.fontSize = 40;
    label.fontStyle = FontStyle::Bold;
    label.color = Color{0.08f, 0.08f, 0.12f, 1};
    button.subscriptions() +=
        button.onClicked.subscribe([] { Audio::backend().play(sounds::uiClick(), VoiceParams{}); });
    hud.button = &button;
    return hud;
}

void PlaceholderHudBehaviour::awake() {
    if (Canvas* canvas = Canvas::main()) {
        hud_ = buildPlaceholderHud(*canvas);
        root_ = Ref<Widget>(hud_.root);
    }
}

void PlaceholderHudBehaviour::onDestroy() {
    // Without a canvas in awake(), root_ stays empty and nothing is destroyed.
    if (Widget* root = root_.get()) root->destroy();
    // Drops the raw pointers so hud() doesn't hand out destroyed widgets.
    hud_ = {};
}

}  // namespace ks
