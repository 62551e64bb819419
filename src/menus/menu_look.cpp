/*
 * Builds the shared parts of the menu screens, each as a child of a widget the caller passes in,
 * and returns a reference so the caller can adjust or fill it. The button helpers route their
 * handler through withClick, so a press raises MenuEvents::soundRequested before the handler does
 * its work. No state is kept here between calls; what a call creates lives in the parent's widget
 * tree.
 */
#include "menus/menu_look.h"

#include "menus/menu_events.h"

namespace ks {

namespace {
using H = HudWidgets;

// Wraps a handler so the press asks for the interface click before it acts.
std::function<void()> withClick(std::function<void()> fn) {
    // The handler is moved into the closure, which then owns it. An empty handler is allowed: the
    // press still asks for the click and does nothing more.
    return [fn = std::move(fn)] {
        MenuEvents::click();
        if (fn) fn();
    };
}

Button& plainButton(Widget& parent, const std::string& name, Color face, Vec2 anchor, Vec2 position,
                    Vec2 size, int radius, std::function<void()> onClick) {
    auto& b = parent.add<Button>(name);
    b.setRect(anchor, position, size);
    b.color = face;
    b.sprite = H::roundedRect(static_cast<int>(size.x), static_cast<int>(size.y), radius);
    // The subscription is stored in the button itself, so callers have no handle to keep for the
    // handler to stay connected.
    b.subscriptions() += b.onClicked.subscribe(withClick(std::move(onClick)));
    return b;
}
}  // namespace

Widget& MenuLook::screen(Widget& parent, const std::string& name) {
    Widget& w = parent.add<Widget>(name);
    w.stretch();
    return w;
}

Text& MenuLook::title(Widget& screen, const std::string& term) {
    Text& t = H::termLabel(screen, "screenTitle", term, 40, H::textLight, true, Text::HAlign::Left);
    t.setAnchors({0, 1}, {1, 1});
    t.pivot = {0, 1};
    // With the anchors on both top corners the width is relative: -80 and the offset of 40 leave
    // 40 units free on each side, so a 960 wide canvas gives an 880 wide title.
    t.sizeDelta = {-80, 56};
    t.anchoredPosition = {40, -topBarHeight - 12};
    t.outlineWidth = 2;
    t.outlineColor = {0.02f, 0.03f, 0.07f, 0.9f};
    return t;
}

Button& MenuLook::backButton(Widget& screen, const std::string& name, std::function<void()> onClick) {
    Button& b = H::button(screen, name, "back", H::secondary, H::secondaryDark, {0, 0}, {150, 62}, {220, 76},
                          withClick(std::move(onClick)), H::textLight);
    return b;
}

Button& MenuLook::nextButton(Widget& screen, const std::string& name, std::function<void()> onClick) {
    return H::button(screen, name, "next", H::accent, H::accentDark, {1, 0}, {-150, 62}, {220, 76},
                     withClick(std::move(onClick)));
}

Button& MenuLook::tile(Widget& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size,
                       std::function<void()> onClick) {
    Button& b = plainButton(parent, name, tileFace, anchor, position, size, 18, std::move(onClick));
    return b;
}

Button& MenuLook::iconButton(Widget& parent, const std::string& name, const std::string& symbol,
                             const std::string& captionTerm, Vec2 anchor, Vec2 position,
                             std::function<void()> onClick, Color face) {
    // A radius of 42 is half of the 84 side, which turns the rounded rectangle into a disc.
    Button& b = plainButton(parent, name, face, anchor, position, {84, 84}, 42, std::move(onClick));
    Text& s = H::label(b, "symbol", symbol, 30, H::textLight, true);
    s.shadow = false;
    if (!captionTerm.empty()) {
        Text& c = H::termLabel(b, "caption", captionTerm, 18, H::textLight, true);
        // Anchored to the disc's bottom edge with its own pivot at the top, the caption hangs 6
        // units below the button although it is its child.
        c.setAnchors({0.5f, 0}, {0.5f, 0});
        c.pivot = {0.5f, 1};
        c.sizeDelta = {180, 26};
        c.anchoredPosition = {0, -6};
    }
    return b;
}

Panel& MenuLook::window(Widget& parent, const std::string& name, Vec2 size, const std::string& titleTerm) {
    Panel& dim = parent.add<Panel>(name, Color{0.01f, 0.02f, 0.04f, 0.72f});
    // Stretched and taking presses, the dimmer is also what MenuFocus recognises as a modal
    // window, provided it is the first active child of its layer.
    dim.stretch();
    dim.raycastTarget = true;  // presses behind an open window go nowhere
    Panel& panel = H::panel(dim, "panel", Color{0.09f, 0.11f, 0.17f, 0.98f}, {0.5f, 0.5f}, {0, 0}, size,
                            {0.5f, 0.5f}, 22);
    panel.raycastTarget = true;
    H::panel(panel, "band", H::accent, {0.5f, 1}, {0, -2}, {size.x - 60, 5}, {0.5f, 1}, 2);
    if (!titleTerm.empty()) {
        Text& t = H::termLabel(panel, "windowTitle", titleTerm, 36, H::textLight, true);
        t.setAnchors({0, 1}, {1, 1});
        t.pivot = {0.5f, 1};
        t.sizeDelta = {-40, 56};
        t.anchoredPosition = {0, -18};
    }
    return panel;
}

}  // namespace ks
