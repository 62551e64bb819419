/*
 * Scales a widget tree to the screen and routes pointers into it. Input arrives as touches or
 * wheel notches, is hit-tested in canvas units, and goes to the nearest widget up the tree that
 * handles it. Each pointer id has a state from its press to its release or cancel, holding the
 * widget hit, the one pressed and the one dragged; these are Refs because handlers may destroy
 * widgets. Drawing and hit testing lay the tree out first, so both use current positions.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/render/components.h"
#include "platform/ui/draw_context.h"

namespace ks {

namespace {
std::vector<Canvas*>& liveCanvases() {
    static std::vector<Canvas*> v;
    return v;
}
// Spans -1e9 to 1e9 on both axes, so hit testing starts with no practical clip.
const Rect noClip{-1e9f, -1e9f, 2e9f, 2e9f};
}  // namespace

Canvas::Canvas() : root_(std::make_unique<Widget>("Canvas")) {
    root_->canvas_ = this;
    // With both anchors and the pivot at the origin, and a zero parent rect in layout(), the
    // root's size comes from sizeDelta alone, which setScreenSize() sets.
    root_->anchorMin = root_->anchorMax = {0, 0};
    root_->pivot = {0, 0};
    liveCanvases().push_back(this);
    setScreenSize(1280, 720);
}

Canvas::~Canvas() {
    disconnectInput();
    std::erase(liveCanvases(), this);
    // The children go, and the pending destructions are flushed, while root_ still exists.
    root_->destroyChildren();
    flushDestroyedWidgets();
}

// The most recently created canvas still alive, or null when there is none.
Canvas* Canvas::main() { return liveCanvases().empty() ? nullptr : liveCanvases().back(); }

void Canvas::setScreenSize(int w, int h) {
    screenW_ = std::max(1, w);
    screenH_ = std::max(1, h);
    // Blend the width and height matches in log space so halfway settles between the two sensibly.
    float m = clamp01(matchWidthOrHeight);
    // A blend of 0 follows the width and 1 the height. If the screen is twice the reference width
    // but equal to the reference height, the logs are 1 and 0, and a blend of 0.5 gives a scale of
    // 2^0.5, about 1.41.
    float logW = std::log2(screenW_ / referenceWidth), logH = std::log2(screenH_ / referenceHeight);
    scale_ = std::exp2(logW + (logH - logW) * m);
    size_ = {screenW_ / scale_, screenH_ / scale_};
    root_->sizeDelta = size_;
}

void Canvas::layout() {
    // Screen size may have changed the match blend: recompute in case matchWidthOrHeight was edited.
    setScreenSize(screenW_, screenH_);
    root_->layoutTree(Rect{0, 0, 0, 0}, glm::mat3(1.0f));
}

void Canvas::update(float dt, float unscaledDt) {
    // Done before the tick, so widgets destroyed since the last update are flushed first.
    flushDestroyedWidgets();
    root_->tickTree(dt, unscaledDt);
}

void Canvas::update() { update(Time::deltaTime(), Time::unscaledDeltaTime()); }

const UiDrawList& Canvas::buildDrawList() {
    layout();
    drawList_.clear();
    DrawContext ctx(drawList_, scale_, static_cast<float>(screenH_));
    root_->drawTree(ctx);
    return drawList_;
}

Widget* Canvas::hitTest(Vec2 windowPosition) {
    layout();
    return root_->hitTest(windowToCanvas(windowPosition), noClip);
}

bool Canvas::tap(Widget& w, int pointerId) {
    layout();
    if (!w.activeInHierarchy()) return false;
    Vec2 at = canvasToWindow(w.canvasBounds().center());
    pointerDown(pointerId, at);
    // Has to be read between the press and the release, because pointerUp() erases the pointer's
    // state. If another widget covers the centre, the press goes there and the tap reports false.
    Widget* took = pressedBy(pointerId);
    bool reached = took && w.isAncestorOf(took);
    pointerUp(pointerId, at);
    return reached;
}

bool Canvas::tap(std::string_view nameOrPath, int pointerId) {
    Widget* w = find(nameOrPath);
    return w && tap(*w, pointerId);
}

Widget* Canvas::handlerFor(Widget* hit, bool forDrag) {
    // Climbs from the widget hit, so a press on a label inside a button reaches the button. Drags
    // are looked up separately and may end at a different ancestor.
    for (Widget* w = hit; w; w = w->parent())
        if (forDrag ? w->handlesDrag() : w->handlesPointer()) return w;
    return nullptr;
}

Widget* Canvas::pressedBy(int id) const {
    auto it = pointers_.find(id);
    return it == pointers_.end() ? nullptr : it->second.press.get();
}

PointerEvent Canvas::makeEvent(int id, const PointerState& s, Vec2 position, Vec2 delta) const {
    PointerEvent e;
    e.pointerId = id;
    e.position = position;
    e.delta = delta;
    e.pressPosition = s.pressPosition;
    e.canvasPosition = windowToCanvas(position);
    e.canvasDelta = delta / scale_;
    e.pressed = s.press.get();
    e.dragging = s.dragging;
    return e;
}

void Canvas::pointerDown(int id, Vec2 position) {
    if (pointers_.count(id)) pointerCancel(id);  // its release was lost
    PointerState s;
    Widget* hit = hitTest(position);
    s.hit = Ref<Widget>(hit);
    s.press = Ref<Widget>(handlerFor(hit, false));
    s.pressPosition = s.lastPosition = position;
    // Stored before the widget is told, so its handler can already find this pointer through
    // pressedBy().
    pointers_[id] = s;
    if (Widget* p = s.press.get()) p->pointerDown(makeEvent(id, s, position, {0, 0}));
}

void Canvas::pointerMove(int id, Vec2 position) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    PointerState& s = it->second;
    layout();
    Vec2 delta = position - s.lastPosition;
    if (!s.dragging) {
        // Until the threshold is reached lastPosition stays at the press. With a threshold of 10,
        // moves to 6 and then 12 give nothing and then a drag of 12; a further move to 15 adds 3,
        // for 15 in total.
        if (glm::length(position - s.pressPosition) < dragThreshold) return;  // still a press
        // Searched from the widget hit rather than the one pressed, so a drag can start where
        // nothing took the press.
        Widget* target = handlerFor(s.hit.get(), true);
        if (!target) {
            s.lastPosition = position;
            return;
        }
        s.drag = Ref<Widget>(target);
        s.dragging = true;
        // A scroll list taking the drag from a button under the finger: that press no longer clicks.
        if (target != s.press.get()) s.eligibleForClick = false;
        // The first drag event carries the whole way from the press, so the deltas add up to the drag.
        delta = position - s.pressPosition;
        target->beginDrag(makeEvent(id, s, position, delta));
    }
    s.lastPosition = position;
    // The move that starts a drag reaches the target twice, first in beginDrag() and then here,
    // with the same delta.
    if (Widget* d = s.drag.get()) d->drag(makeEvent(id, s, position, delta));
}

void Canvas::pointerUp(int id, Vec2 position) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Copied and erased before any handler runs, so a handler that presses or cancels the same id
    // cannot invalidate the state used below.
    PointerState s = it->second;
    pointers_.erase(it);
    PointerEvent e = makeEvent(id, s, position, position - s.lastPosition);
    if (s.dragging)
        if (Widget* d = s.drag.get()) d->endDrag(e);
    Widget* press = s.press.get();
    if (!press) return;
    press->pointerUp(e);
    // The Ref is read again because pointerUp() may have destroyed the widget.
    if (!s.press.get() || !s.eligibleForClick) return;
    // A click needs the release over the widget that took the press, and that widget still able to act.
    Widget* over = handlerFor(hitTest(position), false);
    if (over == press && press->activeInHierarchy()) press->click(e);
}

// Ends the drag and the press as a release would, at the last recorded position, but never clicks.
void Canvas::pointerCancel(int id) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    PointerState s = it->second;
    pointers_.erase(it);
    PointerEvent e = makeEvent(id, s, s.lastPosition, {0, 0});
    if (s.dragging)
        if (Widget* d = s.drag.get()) d->endDrag(e);
    if (Widget* p = s.press.get()) p->pointerUp(e);
}

void Canvas::pointerScroll(Vec2 position, Vec2 notches) {
    Widget* w = hitTest(position);
    while (w && !w->handlesScroll()) w = w->parent();
    if (!w) return;
    // The wheel has no press behind it, so the event is built from an empty state with pointer id
    // 0.
    PointerEvent e = makeEvent(0, PointerState{}, position, {0, 0});
    e.scrollDelta = notches;
    w->scroll(e);
}

void Canvas::handleTouch(const Touch& t) {
    switch (t.phase) {
        case TouchPhase::Began:
            pointerDown(t.fingerId, t.position);
            break;
        case TouchPhase::Moved:
            pointerMove(t.fingerId, t.position);
            break;
        case TouchPhase::Stationary:
            break;
        case TouchPhase::Ended:
            pointerUp(t.fingerId, t.position);
            break;
        case TouchPhase::Canceled:
            pointerCancel(t.fingerId);
            break;
    }
}

void Canvas::connectInput() {
    // The app keeps the canvas at the renderer's size each frame; touches arrive in those same pixels.
    inputSubscription_ = Input::touchChanged.subscribe([this](const Touch& t) { handleTouch(t); });
    wheelSubscription_ =
        Input::wheelScrolled.subscribe([this](Vec2 at, Vec2 notches) { pointerScroll(at, notches); });
}

Vec3 Canvas::worldToCanvasPoint(const Camera& camera, Vec3 world) const {
    const Rect& vp = camera.viewport;
    // The aspect of the camera's own part of the screen, not of the whole; the lower bound keeps a
    // viewport of zero height from dividing by zero.
    float aspect = (screenW_ * vp.width) / std::max(1e-6f, screenH_ * vp.height);
    Vec3 v = camera.worldToViewportPoint(world, aspect);
    // Maps viewport fractions to the whole canvas: with vp.x = 0.5 and vp.width = 0.5, v.x = 0.5
    // lands at 0.75 of the canvas width. z is passed on unchanged.
    return {(vp.x + v.x * vp.width) * size_.x, (vp.y + v.y * vp.height) * size_.y, v.z};
}

}  // namespace ks
