#pragma once
// The retained widget tree of the interface.
//
// Layout works on the canvas's reference space (1280×720 design units, see canvas.h) with y up and the
// origin at the bottom-left, like viewport coordinates: anchors (0, 0) are a parent's bottom-left corner and
// (1, 1) its top-right. A widget's rectangle is
//   size     = (anchorMax − anchorMin) × parent size + sizeDelta
//   pivot at = lerp(anchor min point, anchor max point, pivot) + anchoredPosition
// and rotation (degrees, counter-clockwise) and scale turn it about its pivot. Children draw over their
// parent in child order, and the topmost widget under a pointer takes it.
#include <glm/mat3x3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/ui/ui_material.h"

namespace ks {

class Animator;
class Canvas;
class DrawContext;
class Widget;

/// One pointer (touch or mouse) event as a widget receives it.
struct PointerEvent {
    int pointerId = 0;          // 0 is the mouse; touches count from 1
    Vec2 position{0, 0};        // window pixels, origin bottom-left
    Vec2 delta{0, 0};           // window pixels moved since the previous drag event of this pointer
    Vec2 pressPosition{0, 0};   // where it went down
    Vec2 canvasPosition{0, 0};  // the same in canvas units
    Vec2 canvasDelta{0, 0};
    Vec2 scrollDelta{0, 0};     // wheel notches (scroll events only), y up
    Widget* pressed = nullptr;  // the widget that took the press
    bool dragging = false;
};

class Widget : public Object {
  public:
    explicit Widget(std::string name = "Widget");
    ~Widget() override;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    std::string name;

    // Layout, in canvas units (y up).
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    float rotation = 0;  // degrees about the pivot, counter-clockwise
    Vec2 scale{1, 1};

    // Look.
    Color color{1, 1, 1, 1};
    float alpha = 1;      // multiplies this widget and everything under it (fades)
    bool visible = true;  // false: this widget's own graphic is neither drawn nor hit (children still are)
    bool interactable = true;    // false: pointers pass through this widget and everything under it
    bool raycastTarget = false;  // whether its own rectangle catches pointers (graphics default to true)
    UiMaterialPtr material;      // optional shared "alpha" and "tint" applied to the drawn colour

    // Convenience setters for the common layouts.
    void setAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    void setAnchor(Vec2 a) { anchorMin = anchorMax = a; }
    /// Fills the parent, inset by `margin` canvas units on every side.
    void stretch(float margin = 0);
    void setRect(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivotAt = {0.5f, 0.5f});

    void setActive(bool active);
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;

    // Tree.
    template <class T, class... A>
    T& add(A&&... args) {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *p;
        addChild(std::move(p));
        return ref;
    }
    Widget& addChild(std::unique_ptr<Widget> child);
    /// Takes the child out of the tree and hands it back.
    std::unique_ptr<Widget> removeChild(Widget& child);
    /// Removes this widget (and its subtree) from the tree; it is freed at the canvas's next update, so a
    /// click handler may destroy the screen its button sits on.
    void destroy();
    void destroyChildren();
    Widget* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Widget& child(size_t i) const { return *children_[i]; }
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();  // drawn over its siblings
    /// Depth-first search of the subtree (this widget included) by name, or a path "panel/okButton".
    Widget* find(std::string_view nameOrPath);
    template <class T>
    T* findAs(std::string_view nameOrPath) {
        return dynamic_cast<T*>(find(nameOrPath));
    }
    Canvas* canvas() const;
    bool isAncestorOf(const Widget* w) const;

    // Geometry, valid after the canvas's layout (every pointer dispatch and draw lays out first).
    /// Rectangle in the widget's own space, relative to its pivot.
    Rect rect() const { return rect_; }
    Vec2 size() const { return {rect_.width, rect_.height}; }
    const glm::mat3& localToCanvas() const { return toCanvas_; }
    Vec2 canvasPoint(Vec2 local) const;
    Vec2 localPoint(Vec2 canvasPoint) const;
    bool containsCanvasPoint(Vec2 p) const;
    /// Axis-aligned bounds on the canvas.
    Rect canvasBounds() const;

    // Pointer events; each takes a const PointerEvent&.
    Event<const PointerEvent&> onPointerDown, onPointerUp, onClick, onBeginDrag, onDrag, onEndDrag, onScroll;

    /// Handlers that live exactly as long as this widget (a screen built in code keeps its tokens here).
    Subscriptions& subscriptions() { return subscriptions_; }

    /// The named animation states of this widget (created on first use).
    Animator& animator();
    Animator* animatorIfAny() const { return animator_.get(); }

    // Engine side: used by the canvas.
    void layoutTree(const Rect& parentRect, const glm::mat3& parentToCanvas);
    void drawTree(DrawContext& ctx);
    void tickTree(float dt, float unscaledDt);
    /// Topmost widget of this subtree that catches `canvasPoint`, or null.
    Widget* hitTest(Vec2 canvasPoint, const Rect& clip);
    virtual bool handlesPointer() const;
    virtual bool handlesDrag() const;
    virtual bool handlesScroll() const { return onScroll.subscriberCount() > 0; }
    virtual void pointerDown(const PointerEvent& e) { onPointerDown.raise(e); }
    virtual void pointerUp(const PointerEvent& e) { onPointerUp.raise(e); }
    virtual void click(const PointerEvent& e) { onClick.raise(e); }
    virtual void beginDrag(const PointerEvent& e) { onBeginDrag.raise(e); }
    virtual void drag(const PointerEvent& e) { onDrag.raise(e); }
    virtual void endDrag(const PointerEvent& e) { onEndDrag.raise(e); }
    virtual void scroll(const PointerEvent& e) { onScroll.raise(e); }
    /// Whether descendants are clipped to this widget's rectangle (masks, scroll lists).
    virtual bool clipsChildren() const { return false; }

    /// The drawn colour: colour × material tint, alpha × material alpha × `groupAlpha`.
    Color finalColor(Color base, float groupAlpha) const;

  protected:
    virtual void draw(DrawContext& /*ctx*/) {}
    virtual void tick(float /*dt*/, float /*unscaledDt*/) {}
    /// Children laid out after this widget's own rectangle is known (scroll lists arrange their content).
    virtual void beforeChildrenLayout() {}

  private:
    friend class Canvas;
    Widget* parent_ = nullptr;
    Canvas* canvas_ = nullptr;  // set on the root only
    std::vector<std::unique_ptr<Widget>> children_;
    bool active_ = true;
    Rect rect_{-50, -50, 100, 100};
    glm::mat3 toCanvas_{1.0f};
    std::unique_ptr<Animator> animator_;
    Subscriptions subscriptions_;
};

/// Frees widgets removed with destroy(); the canvas calls it once per update.
void flushDestroyedWidgets();

}  // namespace ks
