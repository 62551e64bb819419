#pragma once
// The root widget of one race screen. With an app canvas the screen lives on it (drawn and pressed like any
// widget); without one (headless bots, benchmarks) the same tree is kept off-screen, so the screen's rules
// run the same either way and never need to ask whether their widgets exist.
#include <memory>
#include <string>

#include "platform/engine/ref.h"
#include "platform/ui/widget.h"

namespace ks {

class HudScreenRoot {
  public:
    HudScreenRoot() = default;
    // A cloned screen builds its own widgets; it must not share the original's.
    HudScreenRoot(const HudScreenRoot&) {}
    HudScreenRoot& operator=(const HudScreenRoot&) { return *this; }
    ~HudScreenRoot() { release(); }

    /// Creates the root `name`, filling the canvas; a root built before is released first.
    Widget& build(const std::string& name);
    /// Takes the screen off the canvas (scene end).
    void release();

    /// Draws the screen over every other one (and over the race controls), so it also takes their presses.
    void bringToFront();

    Widget* get() const;
    Widget& operator*() const { return *get(); }
    Widget* operator->() const { return get(); }
    bool onCanvas() const { return !detached_; }

  private:
    std::unique_ptr<Widget> detached_;
    Ref<Widget> attached_;
};

}  // namespace ks
