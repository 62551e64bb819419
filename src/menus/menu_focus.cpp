#include "menus/menu_focus.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "race/hud_widgets.h"

namespace ks {

namespace {

bool reachable(const Widget& w) {
    for (const Widget* p = &w; p; p = p->parent())
        if (!p->activeSelf() || !p->interactable) return false;
    return true;
}

void collect(Widget& w, std::vector<Button*>& out) {
    if (!w.activeSelf() || !w.interactable) return;
    if (auto* b = dynamic_cast<Button*>(&w)) {
        // A full-screen button is a catcher behind an open list, not a control.
        const bool catcher = w.anchorMin == Vec2{0, 0} && w.anchorMax == Vec2{1, 1};
        if (!catcher) out.push_back(b);
    }
    for (const auto& c : w.children()) collect(*c, out);
}

// A window's root begins with a panel over the whole screen that takes every press behind it: stretched
// over the canvas, or (the prize screen's backdrop) simply bigger than it.
// A root may take every press itself (the pointer to a feature, which lets one through only on its button).
bool isModal(const Widget& root) {
    if (root.raycastTarget && root.anchorMin == Vec2{0, 0} && root.anchorMax == Vec2{1, 1}) return true;
    for (const auto& c : root.children()) {
        if (!c->activeSelf()) continue;
        if (!c->raycastTarget) return false;
        if (c->anchorMin == Vec2{0, 0} && c->anchorMax == Vec2{1, 1}) return true;
        const Canvas* canvas = Canvas::main();
        if (!canvas) return false;
        const Rect r = c->canvasBounds();
        const Vec2 size = canvas->size();
        return r.x <= 0 && r.y <= 0 && r.x + r.width >= size.x && r.y + r.height >= size.y;
    }
    return false;
}

Vec2 centre(const Widget& w) {
    const Rect r = w.canvasBounds();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

}  // namespace

MenuFocus* MenuFocus::instance() { return cachedInstance<MenuFocus>(instance_); }

void MenuFocus::awake() {
    instance_ = Ref<MenuFocus>(this);
    Widget& root = frameRoot_.build("focusFrame");
    Widget& frame = root.add<Widget>("frame");
    frame.setAnchor({0, 0});
    frame.pivot = {0, 0};
    // Four bars make the frame, so the button inside stays readable.
    const Color c = HudWidgets::accent;
    for (int i = 0; i < 4; ++i) {
        Panel& bar = frame.add<Panel>("edge" + std::to_string(i), c);
        bar.raycastTarget = false;
        const bool horizontal = i < 2;
        bar.setAnchors(horizontal ? Vec2{0, static_cast<float>(i)} : Vec2{static_cast<float>(i - 2), 0},
                       horizontal ? Vec2{1, static_cast<float>(i)} : Vec2{static_cast<float>(i - 2), 1});
        bar.sizeDelta = horizontal ? Vec2{8, 5} : Vec2{5, 8};
    }
    frame.setActive(false);
    frame_ = &frame;
}

void MenuFocus::onDestroy() {
    frameRoot_.release();
    frame_ = nullptr;
}

std::vector<Button*> MenuFocus::candidates() const {
    std::vector<Button*> out;
    Canvas* canvas = Canvas::main();
    if (!canvas) return out;
    Widget& root = canvas->root();
    for (size_t i = root.childCount(); i-- > 0;) {
        Widget& layer = root.child(i);
        if (!layer.activeSelf() || &layer == frameRoot_.get()) continue;
        if (raceWindowsOnly &&
            std::find(drivingLayers.begin(), drivingLayers.end(), layer.name) != drivingLayers.end())
            continue;
        std::vector<Button*> mine;
        collect(layer, mine);
        // Layers are drawn back to front; the frontmost ones come first in the list.
        out.insert(out.begin(), mine.begin(), mine.end());
        if (isModal(layer)) {
            out = mine;
            break;
        }
    }
    return out;
}

void MenuFocus::move(Vec2 direction) {
    const std::vector<Button*> all = candidates();
    if (all.empty()) return;
    // Positions are read from the layout, which only a draw or a press brings up to date.
    if (Canvas* canvas = Canvas::main()) canvas->layout();
    frameShown_ = true;
    Button* current = focused_.get();
    if (!current || !reachable(*current) || std::find(all.begin(), all.end(), current) == all.end()) {
        focused_ = Ref<Button>(all.front());
        return;
    }
    const Vec2 from = centre(*current);
    Button* best = nullptr;
    float bestScore = 1e30f;
    for (Button* b : all) {
        if (b == current) continue;
        const Vec2 d = centre(*b) - from;
        const float along = d.x * direction.x + d.y * direction.y;
        if (along <= 1) continue;
        const float across = std::fabs(d.x * direction.y - d.y * direction.x);
        // Straight ahead wins over a nearer button far off to the side.
        const float score = along + 2.5f * across;
        if (score < bestScore) bestScore = score, best = b;
    }
    if (best) focused_ = Ref<Button>(best);
}

bool MenuFocus::inFront(const Button& b) const {
    if (!reachable(b)) return false;
    const std::vector<Button*> front = candidates();
    return std::find(front.begin(), front.end(), &b) != front.end();
}

void MenuFocus::press() {
    Button* b = focused_.get();
    // A button left behind a window that opened over it is out of reach until the window closes.
    if (!b || !inFront(*b)) return;
    b->simulateClick();
}

void MenuFocus::update() {
    Vec2 step{0, 0};
    if (Input::getKeyDown(Key::LeftArrow)) step = {-1, 0};
    if (Input::getKeyDown(Key::RightArrow)) step = {1, 0};
    if (Input::getKeyDown(Key::UpArrow)) step = {0, 1};
    if (Input::getKeyDown(Key::DownArrow)) step = {0, -1};
    // The pad's d-pad and A move and press whatever the race bound them to.
    if (Input::getPadButtonDown(PadButton::DPadLeft)) step = {-1, 0};
    if (Input::getPadButtonDown(PadButton::DPadRight)) step = {1, 0};
    if (Input::getPadButtonDown(PadButton::DPadUp)) step = {0, 1};
    if (Input::getPadButtonDown(PadButton::DPadDown)) step = {0, -1};
    const bool arrowHeld = Input::getKey(Key::LeftArrow) || Input::getKey(Key::RightArrow) ||
                           Input::getKey(Key::UpArrow) || Input::getKey(Key::DownArrow) ||
                           Input::getKey(Key::A) || Input::getKey(Key::D) || Input::getKey(Key::W) ||
                           Input::getKey(Key::S);
    if (!arrowHeld) {
        // The stick steps once each time it is pushed past the step and let back.
        const Vec2 stick{Input::getAxis(Axis::Horizontal), Input::getAxis(Axis::Vertical)};
        for (int a = 0; a < 2; ++a) {
            const float v = a == 0 ? stick.x : stick.y;
            float& held = a == 0 ? stickHeld_.x : stickHeld_.y;
            if (held == 0 && std::fabs(v) >= stickStep) {
                held = v > 0 ? 1.0f : -1.0f;
                step = a == 0 ? Vec2{held, 0} : Vec2{0, held};
            } else if (std::fabs(v) <= stickRelease) {
                held = 0;
            }
        }
    }
    if (step != Vec2{0, 0}) move(step);
    const bool confirm = Input::getKeyDown(Key::Return) || Input::getPadButtonDown(PadButton::A) ||
                         (!raceWindowsOnly && Input::getKeyDown(Key::Space));
    if (focused_.get() && confirm) press();
}

void MenuFocus::lateUpdate() { placeFrame(); }

void MenuFocus::placeFrame() {
    if (!frame_) return;
    Button* b = focused_.get();
    if (raceWindowsOnly && frameShown_ && !(b && reachable(*b))) {
        focused_ = Ref<Button>();
        frameShown_ = false;
    }
    const bool show = frameShown_ && b && inFront(*b);
    frame_->setActive(show);
    if (Canvas* canvas = Canvas::main()) canvas->keyFocusShown = show;
    if (!show) return;
    frameRoot_.bringToFront();
    if (Canvas* canvas = Canvas::main()) canvas->layout();
    const Rect r = b->canvasBounds();
    frame_->anchoredPosition = {r.x - 6, r.y - 6};
    frame_->sizeDelta = {r.width + 12, r.height + 12};
}

}  // namespace ks
