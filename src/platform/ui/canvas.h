#pragma once
// The one interface canvas of the app. Screens build their widgets under root() and remove them when they
// close; each frame the app calls update() (animations, on game or real time), routes pointers in (from
// Input's touches, see connectInput) and asks for buildDrawList(), which the renderer draws over the scene.
// Everything works headless: layout, pointers and the draw list need no GL.
//
// Scaling: the design space is a 1280×720 reference canvas. By default the canvas matches the window's
// height (scale = window height ÷ 720), so the HUD keeps its vertical layout on every aspect ratio and wider
// windows gain canvas width; matchWidthOrHeight = 0 matches the width instead, values between blend the two.
#include <map>
#include <memory>
#include <string_view>

#include "platform/engine/event.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/widget.h"

namespace ks {

class Camera;
struct Touch;

class Canvas {
  public:
    static constexpr float referenceWidth = 1280, referenceHeight = 720;
    /// Window pixels a pointer must travel before a press becomes a drag.
    float dragThreshold = 10;
    float matchWidthOrHeight = 1;

    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    /// The app's canvas (the most recently created one still alive).
    static Canvas* main();

    Widget& root() { return *root_; }
    void setScreenSize(int widthPixels, int heightPixels);
    int screenWidth() const { return screenW_; }
    int screenHeight() const { return screenH_; }
    /// Window pixels per canvas unit.
    float scaleFactor() const { return scale_; }
    /// The canvas in canvas units (720 high when matching height).
    Vec2 size() const { return size_; }

    /// A button shows the keyboard's focus frame, so Return presses that button: a screen's own Return
    /// shortcut stands back while this is set. The menus' focus keeps it up to date.
    bool keyFocusShown = false;
    /// The main canvas shows a key focus.
    static bool mainKeyFocusShown() {
        Canvas* c = main();
        return c && c->keyFocusShown;
    }

    Widget* find(std::string_view nameOrPath) { return root_->find(nameOrPath); }
    template <class T>
    T* findAs(std::string_view nameOrPath) {
        return root_->findAs<T>(nameOrPath);
    }

    /// Advances animations and widgets by the frame's game and real seconds; frees destroyed widgets.
    void update(float dt, float unscaledDt);
    void update();  // with the engine clocks
    void layout();
    const UiDrawList& buildDrawList();
    const UiDrawList& drawList() const { return drawList_; }

    // Pointers, in window pixels with the origin bottom-left (Input's convention).
    void pointerDown(int pointerId, Vec2 position);
    void pointerMove(int pointerId, Vec2 position);
    void pointerUp(int pointerId, Vec2 position);
    void pointerCancel(int pointerId);
    /// A mouse wheel turn over `position`: the nearest widget that scrolls under it takes it.
    void pointerScroll(Vec2 position, Vec2 notches);
    void handleTouch(const Touch& t);
    /// Routes Input's touches (mouse as touch 0) into this canvas from now on.
    void connectInput();
    void disconnectInput() {
        inputSubscription_.reset();
        wheelSubscription_.reset();
    }
    bool isPointerDown(int pointerId) const { return pointers_.count(pointerId) != 0; }
    /// The widget that holds a pointer's press, if any.
    Widget* pressedBy(int pointerId) const;

    /// Tests and bots press a widget the way a finger would: down and up at its centre. Whatever lies on top
    /// there takes the tap; true when it was this widget (or something inside it).
    bool tap(Widget& w, int pointerId = 0);
    bool tap(std::string_view nameOrPath, int pointerId = 0);

    /// Topmost widget catching a window point (after layout), or null.
    Widget* hitTest(Vec2 windowPosition);
    Vec2 windowToCanvas(Vec2 windowPosition) const { return windowPosition / scale_; }
    Vec2 canvasToWindow(Vec2 canvasPosition) const { return canvasPosition * scale_; }
    /// A world point as seen by `camera`, in canvas units (x, y) with z the distance in front of the camera
    /// (negative behind it).
    Vec3 worldToCanvasPoint(const Camera& camera, Vec3 world) const;

  private:
    struct PointerState {
        Ref<Widget> hit, press, drag;
        Vec2 pressPosition{0, 0}, lastPosition{0, 0};
        bool dragging = false, eligibleForClick = true;
    };
    PointerEvent makeEvent(int id, const PointerState& s, Vec2 position, Vec2 delta) const;
    static Widget* handlerFor(Widget* hit, bool forDrag);

    std::unique_ptr<Widget> root_;
    int screenW_ = 1280, screenH_ = 720;
    float scale_ = 1;
    Vec2 size_{referenceWidth, referenceHeight};
    UiDrawList drawList_;
    std::map<int, PointerState> pointers_;
    Subscription inputSubscription_, wheelSubscription_;
};

}  // namespace ks
