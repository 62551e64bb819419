/*
 * Puts a screen's root widget on the main canvas when there is one and otherwise keeps it in a
 * tree of its own, so at most one of the two pointers is set.
 */
#include "race/hud_screen_root.h"

#include "platform/ui/canvas.h"

namespace ks {

Widget& HudScreenRoot::build(const std::string& name) {
    release();
    Widget* root = nullptr;
    if (Canvas* canvas = Canvas::main()) {
        root = &canvas->root().add<Widget>(name);
        attached_ = Ref<Widget>(root);
    } else {
        detached_ = std::make_unique<Widget>(name);
        root = detached_.get();
        // Off-screen trees are laid out against the reference canvas, so positions read the same.
        root->layoutTree(Rect{0, 0, 1280, 720}, glm::mat3(1.0f));
    }
    root->stretch();
    return *root;
}

void HudScreenRoot::release() {
    // An attached root belongs to the canvas's tree, so it goes through destroy(); a detached one
    // goes with its unique_ptr.
    if (Widget* w = attached_.get()) w->destroy();
    attached_.reset();
    detached_.reset();
}

void HudScreenRoot::bringToFront() {
    if (Widget* w = attached_.get()) w->setAsLastSibling();
}

Widget* HudScreenRoot::get() const { return detached_ ? detached_.get() : attached_.get(); }

}  // namespace ks
