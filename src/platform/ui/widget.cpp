/*
 * Keeps a tree in which a widget owns its children, and walks it for layout, drawing, ticking and
 * pointer hits. layoutTree() stores a local rectangle and a matrix to the canvas; point
 * conversion, clipping and hit tests read these, so they reflect the last layout and not later
 * changes. Later siblings are drawn on top, so hitTest() goes through the children backwards.
 * destroy() unlinks a widget at once but parks it in a shared graveyard until
 * flushDestroyedWidgets(), so that code still running in it can finish.
 */
#include "platform/ui/widget.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/animator.h"
#include "platform/ui/draw_context.h"

namespace ks {

namespace {
std::vector<std::unique_ptr<Widget>>& graveyard() {
    static std::vector<std::unique_ptr<Widget>> g;
    return g;
}

void markSubtreeDestroyed(Widget& w) {
    w.markDestroyed();
    for (auto& c : w.children()) markSubtreeDestroyed(*c);
}

// Scales first, then rotates counter-clockwise, then moves. glm indexes by column, so m[0] and
// m[1] are the images of the x and y axes: 90 degrees at scale 1 sends x to (0, 1).
glm::mat3 localMatrix(Vec2 position, float degrees, Vec2 scale) {
    float r = glm::radians(degrees);
    float c = std::cos(r), s = std::sin(r);
    glm::mat3 m(1.0f);
    m[0][0] = c * scale.x;
    m[0][1] = s * scale.x;
    m[1][0] = -s * scale.y;
    m[1][1] = c * scale.y;
    m[2][0] = position.x;
    m[2][1] = position.y;
    return m;
}

// Depth first: the whole subtree of a child is searched before its next sibling, and inactive
// widgets are found too.
Widget* findIn(Widget& w, std::string_view name, bool includeSelf) {
    if (includeSelf && w.name == name) return &w;
    for (auto& c : w.children())
        if (Widget* f = findIn(*c, name, true)) return f;
    return nullptr;
}
}  // namespace

void flushDestroyedWidgets() {
    // Destructors may destroy more widgets; keep going until nothing is left.
    while (!graveyard().empty()) {
        // The batch is moved out first, so a destructor that destroys another widget adds to a
        // separate list and not to the one being cleared.
        auto batch = std::move(graveyard());
        graveyard().clear();
        batch.clear();
    }
}

Widget::Widget(std::string n) : name(std::move(n)) {}
Widget::~Widget() = default;

void Widget::stretch(float margin) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    anchoredPosition = {0, 0};
    // The anchors already span the parent, so sizeDelta is what is added to its size: a margin of
    // 20 in a parent 400 wide leaves 360.
    sizeDelta = {-2 * margin, -2 * margin};
}

void Widget::setRect(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivotAt) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = position;
    sizeDelta = size;
    pivot = pivotAt;
}

void Widget::setActive(bool a) { active_ = a; }

bool Widget::activeInHierarchy() const {
    for (const Widget* w = this; w; w = w->parent_)
        if (!w->active_) return false;
    return true;
}

Widget& Widget::addChild(std::unique_ptr<Widget> child) {
    if (child->parent_) child = child->parent_->removeChild(*child);
    child->parent_ = this;
    children_.push_back(std::move(child));
    return *children_.back();
}

// Hands ownership to the caller, so dropping the result deletes the widget at once. Returns null
// when `child` is not a direct child.
std::unique_ptr<Widget> Widget::removeChild(Widget& child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == &child) {
            std::unique_ptr<Widget> out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            return out;
        }
    }
    return nullptr;
}

void Widget::destroy() {
    // A root has no parent to unlink from and stays; a second call does nothing.
    if (!parent_ || !isAlive()) return;
    auto self = parent_->removeChild(*this);
    markSubtreeDestroyed(*self);
    graveyard().push_back(std::move(self));
}

void Widget::destroyChildren() {
    while (!children_.empty()) children_.back()->destroy();
}

int Widget::siblingIndex() const {
    if (!parent_) return 0;
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return static_cast<int>(i);
    return 0;
}

// `index` is the place in the finished order, since the widget is taken out before it is put back:
// moving A to 2 in A B C D gives B C A D.
void Widget::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    auto from = static_cast<size_t>(siblingIndex());
    auto to = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(sib.size()) - 1));
    auto self = std::move(sib[from]);
    sib.erase(sib.begin() + static_cast<std::ptrdiff_t>(from));
    sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(to), std::move(self));
}

void Widget::setAsLastSibling() {
    if (parent_) setSiblingIndex(static_cast<int>(parent_->children_.size()) - 1);
}

// Each part of the path may match at any depth below the previous match, and only the first part
// may match this widget itself. The first match is final: if the rest is not under it, the result
// is null even when a later widget of the same name would fit.
Widget* Widget::find(std::string_view path) {
    Widget* at = this;
    bool includeSelf = true;
    while (at) {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        at = findIn(*at, head, includeSelf);
        if (slash == std::string_view::npos) return at;
        path = path.substr(slash + 1);
        includeSelf = false;
    }
    return nullptr;
}

Canvas* Widget::canvas() const {
    const Widget* w = this;
    while (w->parent_) w = w->parent_;
    return w->canvas_;
}

// A widget counts as its own ancestor; null gives false.
bool Widget::isAncestorOf(const Widget* w) const {
    for (; w; w = w->parent_)
        if (w == this) return true;
    return false;
}

Vec2 Widget::canvasPoint(Vec2 local) const {
    glm::vec3 p = toCanvas_ * glm::vec3(local, 1.0f);
    return {p.x, p.y};
}

Vec2 Widget::localPoint(Vec2 canvasPt) const {
    glm::vec3 p = glm::inverse(toCanvas_) * glm::vec3(canvasPt, 1.0f);
    return {p.x, p.y};
}

bool Widget::containsCanvasPoint(Vec2 p) const {
    // Checked before localPoint(), which inverts the matrix and has no inverse to work with at
    // zero scale.
    if (std::fabs(glm::determinant(toCanvas_)) < 1e-12f) return false;  // scaled to nothing
    Vec2 l = localPoint(p);
    return l.x >= rect_.xMin() && l.x <= rect_.xMax() && l.y >= rect_.yMin() && l.y <= rect_.yMax();
}

// The upright box around the four transformed corners, so it grows with rotation: a 100-unit
// square turned by 45 degrees measures about 141 each way.
Rect Widget::canvasBounds() const {
    Vec2 c[4] = {canvasPoint({rect_.xMin(), rect_.yMin()}), canvasPoint({rect_.xMax(), rect_.yMin()}),
                 canvasPoint({rect_.xMax(), rect_.yMax()}), canvasPoint({rect_.xMin(), rect_.yMax()})};
    Vec2 mn = c[0], mx = c[0];
    for (auto& p : c) {
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
}

Animator& Widget::animator() {
    if (!animator_) animator_ = std::make_unique<Animator>(*this);
    return *animator_;
}

bool Widget::handlesPointer() const {
    return onPointerDown.subscriberCount() + onPointerUp.subscriberCount() + onClick.subscriberCount() > 0 ||
           handlesDrag();
}

bool Widget::handlesDrag() const {
    return onBeginDrag.subscriberCount() + onDrag.subscriberCount() + onEndDrag.subscriberCount() > 0;
}

Color Widget::finalColor(Color base, float groupAlpha) const {
    Color c = base;
    if (material) {
        c.r *= material->tint.r;
        c.g *= material->tint.g;
        c.b *= material->tint.b;
        c.a *= material->tint.a * material->alpha;
    }
    c.a *= groupAlpha;
    return c;
}

// Local space has its origin at the pivot. In a parent rectangle of (-200, -100, 400, 200),
// anchors (0, 1) to (1, 1), pivot (0.5, 1) and sizeDelta (0, 50) give a size of 400 by 50, placed
// at (0, 100) plus anchoredPosition, with rect_ (-200, -50, 400, 50).
void Widget::layoutTree(const Rect& parentRect, const glm::mat3& parentToCanvas) {
    Vec2 pmin{parentRect.x, parentRect.y}, psize{parentRect.width, parentRect.height};
    Vec2 aMin = pmin + anchorMin * psize, aMax = pmin + anchorMax * psize;
    Vec2 size = (anchorMax - anchorMin) * psize + sizeDelta;
    Vec2 at = aMin + (aMax - aMin) * pivot + anchoredPosition;
    rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    toCanvas_ = parentToCanvas * localMatrix(at, rotation, scale);
    // Needs rect_ to be set and must come before the children's layout: ScrollList reads its
    // viewport here and positions its content.
    beforeChildrenLayout();
    for (auto& c : children_) c->layoutTree(rect_, toCanvas_);
}

void Widget::drawTree(DrawContext& ctx) {
    if (!active_) return;
    float saved = ctx.groupAlpha;
    ctx.groupAlpha *= alpha;
    if (ctx.groupAlpha > 0) {
        // `visible` hides only the widget's own picture, so the children of an invisible mask are
        // still drawn; an alpha of 0 skips the whole subtree.
        if (visible) draw(ctx);
        if (clipsChildren()) ctx.pushClip(canvasBounds());
        for (auto& c : children_) c->drawTree(ctx);
        if (clipsChildren()) ctx.popClip();
    }
    ctx.groupAlpha = saved;
}

void Widget::tickTree(float dt, float unscaledDt) {
    if (!active_) return;
    if (animator_) {
        Ref<Widget> self(this);  // an animation event may destroy the widget
        animator_->update(dt, unscaledDt);
        if (!self) return;
    }
    tick(dt, unscaledDt);
    // Handlers may add or destroy widgets while we walk: index the list afresh each step.
    for (size_t i = 0; i < children_.size(); ++i) {
        // The plain pointer outlives a destroy() during the tick because the widget is only
        // parked, so flushDestroyedWidgets() must not run inside this walk.
        Widget* c = children_[i].get();
        c->tickTree(dt, unscaledDt);
    }
}

Widget* Widget::hitTest(Vec2 p, const Rect& clip) {
    // Being inactive or not interactable takes the children out of the test as well.
    if (!active_ || !interactable) return nullptr;
    Rect childClip = clip;
    if (clipsChildren()) {
        Rect b = canvasBounds();
        float x0 = std::max(clip.xMin(), b.xMin()), y0 = std::max(clip.yMin(), b.yMin());
        float x1 = std::min(clip.xMax(), b.xMax()), y1 = std::min(clip.yMax(), b.yMax());
        // Nested clips shrink to their overlap; the lower limit of 0 keeps the size from going
        // negative when they do not meet.
        childClip = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    for (size_t i = children_.size(); i-- > 0;)
        if (Widget* h = children_[i]->hitTest(p, childClip)) return h;
    // The widget itself is tested against the clip of its ancestors; its own clip applies only to
    // its children.
    bool inClip = p.x >= clip.xMin() && p.x <= clip.xMax() && p.y >= clip.yMin() && p.y <= clip.yMax();
    if (visible && raycastTarget && inClip && containsCanvasPoint(p)) return this;
    return nullptr;
}

}  // namespace ks
