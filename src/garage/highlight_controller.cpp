/*
 * Darkens the screen around one button and passes on a tap close to its centre. show() records the
 * target in static fields and starts animateAndShow(), which shrinks holeRadius frame by frame
 * while layoutHole() fits a picture and four bands of shade to it, then reveals the text box. The
 * hole, shade and box have raycasts off, so taps go to the root widget and on to click(). Until
 * awake() has built the widgets, show() and hide() return without effect.
 */
#include "garage/highlight_controller.h"

#include <algorithm>
#include <cmath>

#include "menus/menu_events.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/l10n/localization.h"
#include "race/hud_widgets.h"

namespace ks {

namespace {

using H = HudWidgets;
constexpr float pi = 3.14159265358979f;
constexpr Color shadeColour{0.0f, 0.0f, 0.02f, 0.72f};
// The hole's picture: clear inside a circle of a quarter of its width, the shade outside it.
constexpr float holeShare = 0.25f;

// Built on the first call and shared from then on through the static pointer.
TexturePtr holeTexture() {
    static TexturePtr t = [] {
        constexpr int n = 256;
        auto tex = std::make_shared<Texture>(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
                const float d = std::sqrt(dx * dx + dy * dy) / holeShare;  // 1 on the rim
                // The edge fades in over a twelfth of the radius: d = 1 gives 0, d = 1.04 gives
                // 0.48 of the shade, and from about 1.083 outward the alpha stays at 0.72, the
                // same as the bands that adjoin the picture.
                const float a = std::clamp((d - 1) * 12, 0.0f, 1.0f) * shadeColour.a;
                uint8_t* p = &tex->pixels[(static_cast<size_t>(y) * n + x) * 4];
                p[0] = p[1] = p[2] = 0;
                p[3] = static_cast<uint8_t>(a * 255);
            }
        return tex;
    }();
    return t;
}

}  // namespace

HighlightController* HighlightController::instance() {
    return cachedInstance<HighlightController>(instance_);
}

// Moves fast at first and slows toward the end: from 1000 to 100, value 0.5 gives 1000 - 900 *
// 0.707, about 364. Past 1 the sine falls again, so value 1.2 gives about 144, not 100; the caller
// has to set the end value itself.
float HighlightController::sinLerp(float start, float end, float value) {
    return start + (end - start) * std::clamp(std::sin(value * pi / 2), 0.0f, 1.0f);
}

void HighlightController::awake() {
    instance_ = Ref<HighlightController>(this);
    Widget& root = screen_.build("highlightOverlay");
    container = &root;
    root.raycastTarget = true;  // every tap lands here while the overlay shows
    root.subscriptions() +=
        root.onClick.subscribe([this](const PointerEvent& e) { click(e.canvasPosition); });
    root.subscriptions() += MenuEvents::screenSwitching.subscribe([] { hide(); });
    auto& hole = root.add<Image>("hole");
    hole.sprite = holeTexture();
    hole.raycastTarget = false;
    hole_ = &hole;
    for (Panel*& s : shade_) {
        s = &root.add<Panel>("shade", shadeColour);
        s->raycastTarget = false;
        // Anchor and pivot in the lower left corner let layoutHole() place each band directly in
        // canvas coordinates.
        s->setAnchors({0, 0}, {0, 0});
        s->pivot = {0, 0};
    }
    Panel& panel = H::panel(root, "highlightBox", Color{0.06f, 0.07f, 0.11f, 0.95f}, {0, 0}, {0, 0},
                            {420, 120}, {0, 0}, 16);
    panel.raycastTarget = false;
    box = &panel;
    title = &H::label(panel, "highlightTitle", "", 26, H::accent, true);
    title->setRect({0.5f, 1}, {0, -26}, {400, 34});
    description = &H::label(panel, "highlightDescription", "", 18, H::textLight, false);
    description->setRect({0.5f, 0}, {0, 40}, {400, 60});
    // Each arrow is a square turned by 45 degrees and centred on a corner of the box, so half of
    // it sticks out as a point. animateAndShow() leaves one of the four active.
    auto arrow = [&](const char* name, Vec2 corner) {
        Panel& a = H::panel(panel, name, H::accent, corner, {0, 0}, {22, 22});
        a.rotation = 45;
        a.raycastTarget = false;
        return static_cast<Widget*>(&a);
    };
    arrowTL = arrow("arrowTL", {0, 1});
    arrowTR = arrow("arrowTR", {1, 1});
    arrowBL = arrow("arrowBL", {0, 0});
    arrowBR = arrow("arrowBR", {1, 0});
    box->setActive(false);
    root.setActive(false);
}

void HighlightController::update() {
    // The pointer belongs to its button's screen: however that screen was left (Back, Next, the back key),
    // the shade must not stay over the next one and swallow its presses.
    if (!container || !container->activeSelf()) return;
    Button* t = target.get();
    if (!t || !t->activeInHierarchy()) hide();
}

// With container null, show(), hide(), isOpen() and update() do nothing more, even if they are
// still called.
void HighlightController::onDestroy() {
    screen_.release();
    container = nullptr;
}

void HighlightController::show(Button& t, float radius, const std::string& titleTerm,
                               const std::string& descriptionTerm) {
    HighlightController* h = instance();
    if (!h || !h->container) return;
    target = Ref<Button>(&t);
    const Rect r = t.canvasBounds();
    targetPosition = {r.x + r.width / 2, r.y + r.height / 2};
    targetRadius = radius;
    // An animation still running for an earlier target would go on writing holeRadius and the
    // texts, so it is stopped before the new one starts.
    h->stopRoutine(h->routine_);
    h->routine_ = h->startRoutine(h->animateAndShow(radius, titleTerm, descriptionTerm));
}

void HighlightController::hide() {
    HighlightController* h = instance();
    if (!h || !h->container) return;
    // Stopped here too, or a highlight closed while opening would still switch its box on at the
    // end.
    h->stopRoutine(h->routine_);
    h->box->setActive(false);
    h->container->setActive(false);
}

bool HighlightController::isOpen() {
    HighlightController* h = instance();
    return h && h->container && h->container->activeSelf();
}

void HighlightController::layoutHole() {
    const Vec2 size = container->size();
    // The clear radius is a quarter of the picture's width, so a radius of 80 needs a side of 320,
    // reaching 160 to each side of the target.
    const float side = holeRadius / holeShare;  // the picture's width for this hole
    const Vec2 lo = targetPosition - Vec2(side / 2), hi = targetPosition + Vec2(side / 2);
    hole_->setRect({0, 0}, lo, {side, side}, {0, 0});
    // Four bands of shade around the picture cover the rest of the screen.
    const float big = 1e5f;
    // The upper and lower bands run the full width, while the side bands are just as tall as the
    // picture. They meet without overlapping, which would show as darker strips.
    shade_[0]->setRect({0, 0}, {-big, hi.y}, {2 * big, big}, {0, 0});               // above
    shade_[1]->setRect({0, 0}, {-big, lo.y - big}, {2 * big, big}, {0, 0});         // below
    shade_[2]->setRect({0, 0}, {-big, lo.y}, {big + lo.x, side}, {0, 0});           // left
    shade_[3]->setRect({0, 0}, {hi.x, lo.y}, {big + size.x - hi.x, side}, {0, 0});  // right
}

// The terms are taken by value because the coroutine outlives the call to show(), whose string
// references may be gone by the next frame.
Routine HighlightController::animateAndShow(float radius, std::string titleTerm,
                                            std::string descriptionTerm) {
    container->setActive(true);
    container->setAsLastSibling();
    box->setActive(false);
    const Vec2 size = container->size();
    const Vec2 p = targetPosition;
    const bool right = p.x > size.x / 2, upper = p.y > size.y / 2;
    arrowTR->setActive(right && upper);
    arrowBR->setActive(right && !upper);
    arrowTL->setActive(!right && upper);
    arrowBL->setActive(!right && !upper);
    // The box beside the circle, away from the screen's edge the button is near.
    box->pivot = {right ? 1.0f : 0.0f, upper ? 1.0f : 0.0f};
    // The pivot is the box corner nearest the button. On a 1280 x 720 canvas with the button at
    // (1100, 600) and radius 80, the top right corner lands at (910, 477) and the box extends left
    // and down from there.
    box->anchoredPosition = {p.x + (right ? -110 - radius : radius + 110),
                             p.y + (upper ? -43 - radius : radius + 43)};
    // The shade closes from beyond the screen to the circle, on real time (a frozen game still shows it).
    const float start = glm::length(size) * 1.2f;
    float elapsed = 0;
    holeRadius = start;
    layoutHole();
    while (elapsed < openSeconds) {
        co_await NextFrame{};
        elapsed += Time::unscaledDeltaTime();
        holeRadius = sinLerp(start, radius, elapsed / openSeconds);
        layoutHole();
    }
    // The last step usually overshoots openSeconds, where sinLerp() has turned back toward the
    // start. No frame passes between the loop and this line, so the exact radius is what gets
    // shown.
    holeRadius = radius;
    layoutHole();
    title->text = tr(titleTerm);
    description->text = tr(descriptionTerm);
    box->setActive(true);
}

void HighlightController::click(Vec2 canvasPoint) {
    // Tested against the final radius, not the shrinking holeRadius, so a tap during the opening
    // already counts. A tap exactly on the rim counts as outside.
    if (glm::length(canvasPoint - targetPosition) >= targetRadius) return;  // outside the circle: stays
    Button* t = target.get();
    // Closed before the press: if the button's own handler calls show() again, a later hide()
    // would close that new highlight.
    hide();
    if (t) t->simulateClick();
}

}  // namespace ks
