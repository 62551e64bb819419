/*
 * Draws the HUD's sprites from formulas and assembles panels, labels and buttons with them. A
 * sprite is a white texture whose alpha comes from a function of the pixel position, which leaves
 * the colour to the widget showing it. Finished sprites stay in function-local statics and are
 * shared, so changing one changes it for all its users. The builders stack: button() calls
 * termLabel(), which installs the translator and then calls label().
 */
#include "race/hud_widgets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/l10n/localization.h"
#include "race/race_events.h"

namespace ks {

namespace {

// Coverage of a pixel by a shape given its signed distance (negative inside), one pixel of soft edge.
float coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.0f, 1.0f); }

// White with the shape's coverage as alpha, worked out the first time the texture is drawn: the HUD builds
// dozens of these and a headless race draws none.
TexturePtr makeTexture(int w, int h, std::function<float(float x, float y)> alphaAt) {
    // The fill callback runs after this function has returned, so it holds the size and the shape
    // function by value.
    return std::make_shared<Texture>(w, h, [w, h, alphaAt = std::move(alphaAt)](std::vector<uint8_t>& px) {
        // Every byte starts at 255, opaque white; the loop then rewrites only the fourth byte of
        // each pixel, sampling the shape at the pixel's centre.
        px.assign(static_cast<size_t>(w) * h * 4, 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[(static_cast<size_t>(y) * w + x) * 4 + 3] = static_cast<uint8_t>(
                    std::lround(255 * std::clamp(alphaAt(x + 0.5f, y + 0.5f), 0.0f, 1.0f)));
    });
}

// Projects p onto the line and clamps t to the segment, so points beyond an end measure to that
// end. The 1e-6 floor avoids dividing by zero when a equals b.
float distanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / std::max(1e-6f, glm::dot(ab, ab)), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

}  // namespace

void HudWidgets::ensureTranslator() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Text::setTranslator([](const std::string& term) { return tr(term); });
    // Static, so the subscription outlasts this call.
    static Subscription languageSub =
        Localization::instance().languageChanged.subscribe([] { Text::languageChanged(); });
}

TexturePtr HudWidgets::disc() {
    static TexturePtr t = makeTexture(128, 128, [](float x, float y) {
        return coverage(glm::length(Vec2{x - 64, y - 64}) - 62);
    });
    return t;
}

TexturePtr HudWidgets::ring() {
    static TexturePtr t = makeTexture(128, 128, [](float x, float y) {
        float d = glm::length(Vec2{x - 64, y - 64});
        // The smaller coverage keeps only what lies inside radius 62 and outside radius 50: at d =
        // 56 both are 1, at d = 40 the second is 0.
        return std::min(coverage(d - 62), coverage(50 - d));
    });
    return t;
}

TexturePtr HudWidgets::roundedRect(int width, int height, int radius) {
    static std::map<std::tuple<int, int, int>, TexturePtr> cache;
    auto key = std::make_tuple(width, height, radius);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const float r = static_cast<float>(radius);
    const float hw = width / 2.0f, hh = height / 2.0f;
    TexturePtr t = makeTexture(std::max(1, width), std::max(1, height), [=](float x, float y) {
        // q is how far the point lies beyond the rectangle shrunk by the radius. For 300x96 with
        // radius 18, the middle of the top edge gives q = (-132, 18), signed distance 0 and half
        // coverage; the corner gives (18, 18), about 7.5 outside, so it is clear.
        Vec2 q{std::abs(x - hw) - (hw - r), std::abs(y - hh) - (hh - r)};
        float outside = glm::length(glm::max(q, Vec2{0, 0}));
        float inside = std::min(std::max(q.x, q.y), 0.0f);
        return coverage(outside + inside - r);
    });
    cache[key] = t;
    return t;
}

TexturePtr HudWidgets::stripes() {
    // Diagonal bands that tile every 128 units, so scrolling by 128 loops seamlessly.
    static TexturePtr t = [] {
        TexturePtr s = makeTexture(128, 128, [](float x, float y) {
            float band = std::fmod(x + y, 32.0f);
            return band < 14 ? 0.55f : 0.12f;
        });
        // Needed because the time panel's uvRect spans more than one tile, about 1.66 across.
        s->repeat = true;
        return s;
    }();
    return t;
}

TexturePtr HudWidgets::vignette() {
    static TexturePtr t = makeTexture(128, 72, [](float x, float y) {
        const float dx = (x - 64) / 64, dy = (y - 36) / 36;
        // Both axes are scaled to 1 at the edges, so the clear area is an ellipse. Alpha is 0 up
        // to distance 0.55, 0.6 at the middle of an edge and 1 from 1.3 on, which includes the
        // corners.
        return std::clamp((std::sqrt(dx * dx + dy * dy) - 0.55f) / 0.75f, 0.0f, 1.0f);
    });
    return t;
}

TexturePtr HudWidgets::crackedGlass(bool left) {
    // A web of cracks spreading from the point of impact, on the side the traffic car came from.
    static TexturePtr sides[2];
    // A reference to the cache slot, so the assignment at the end also stores the texture for the
    // next call.
    TexturePtr& t = sides[left ? 0 : 1];
    if (t) return t;
    const int w = 320, h = 180;
    const Vec2 impact{left ? 70.0f : 250.0f, 80.0f};
    std::vector<std::pair<Vec2, Vec2>> cracks;
    const int spokes = 11;
    for (int i = 0; i < spokes; ++i) {
        // The i % 3 term spaces the spokes unevenly. All the variation is plain arithmetic on the
        // indices, so the cracks come out the same on every run.
        float a = (i + 0.37f * static_cast<float>(i % 3)) * 6.2831853f / spokes;
        Vec2 prev = impact;
        float len = 0;
        for (int seg = 0; seg < 5; ++seg) {
            len += 22 + 9 * static_cast<float>((i * 7 + seg * 3) % 5);
            float wobble = 0.22f * static_cast<float>(((i + seg) % 3) - 1);
            // Each joint is placed from the impact point, not from the previous joint, so the
            // wobble bends a spoke without turning it away for good.
            Vec2 next = impact + Vec2{std::cos(a + wobble), std::sin(a + wobble)} * len;
            cracks.push_back({prev, next});
            prev = next;
        }
    }
    for (int ringIndex = 1; ringIndex <= 3; ++ringIndex) {
        float rr = 26.0f * ringIndex + 6;
        for (int i = 0; i < spokes; ++i) {
            // Leaves out about every third chord, shifted by one spoke from ring to ring so the
            // gaps don't line up.
            if ((i + ringIndex) % 3 == 0) continue;
            float a0 = i * 6.2831853f / spokes, a1 = (i + 1) * 6.2831853f / spokes;
            cracks.push_back({impact + Vec2{std::cos(a0), std::sin(a0)} * rr,
                              impact + Vec2{std::cos(a1), std::sin(a1)} * (rr + 5)});
        }
    }
    t = makeTexture(w, h, [cracks = std::move(cracks), impact](float x, float y) {
        Vec2 p{x, y};
        float best = 1e9f;
        // Each of the 57,600 pixels is tested against 77 segments, so this fill is far heavier
        // than the other sprites'.
        for (auto& [a, b] : cracks) best = std::min(best, distanceToSegment(p, a, b));
        // A crack is solid to 0.4 pixels from its centre line and gone at 1.4.
        float crack = coverage(best - 0.9f);
        float frost = std::max(0.0f, 1 - glm::length(p - impact) / 60) * 0.35f;
        return std::max(crack * 0.95f, frost);
    });
    return t;
}

Panel& HudWidgets::panel(Widget& parent, const std::string& name, Color color, Vec2 anchor, Vec2 position,
                         Vec2 size, Vec2 pivot, int radius) {
    auto& p = parent.add<Panel>(name, color);
    p.setRect(anchor, position, size, pivot);
    // Panels let presses through to what lies beneath; one that should block them must turn this
    // back on.
    p.raycastTarget = false;
    if (radius > 0) p.sprite = roundedRect(static_cast<int>(size.x), static_cast<int>(size.y), radius);
    return p;
}

Text& HudWidgets::label(Widget& parent, const std::string& name, const std::string& text, float fontSize,
                        Color color, bool bold, Text::HAlign align) {
    auto& t = parent.add<Text>(name, text);
    t.fontSize = fontSize;
    t.color = color;
    t.fontStyle = bold ? FontStyle::Bold : FontStyle::Regular;
    t.alignment = align;
    t.shadow = true;
    t.shadowOffset = {2, -2};
    t.shadowColor = {0, 0, 0, 0.55f};
    // Fills the parent by default; callers inset or move the label afterwards through sizeDelta
    // and anchoredPosition.
    t.stretch();
    return t;
}

Text& HudWidgets::termLabel(Widget& parent, const std::string& name, const std::string& term, float fontSize,
                            Color color, bool bold, Text::HAlign align) {
    ensureTranslator();
    Text& t = label(parent, name, "", fontSize, color, bold, align);
    t.setTerm(term);
    return t;
}

Button& HudWidgets::button(Widget& parent, const std::string& name, const std::string& term, Color face,
                           Color lip, Vec2 anchor, Vec2 position, Vec2 size, std::function<void()> onClick,
                           Color caption) {
    auto& b = parent.add<Button>(name);
    b.setRect(anchor, position, size);
    b.color = face;
    b.sprite = roundedRect(static_cast<int>(size.x), static_cast<int>(size.y), 14);
    // A darker lip along the bottom edge gives the flat button some depth.
    auto& l = b.add<Panel>("lip", lip);
    l.setAnchors({0, 0}, {1, 0});
    l.pivot = {0.5f, 0};
    // Relative to the stretched anchors: 8 units short of the button at each side, and 6 units
    // high.
    l.sizeDelta = {-16, 6};
    l.anchoredPosition = {0, 2};
    l.raycastTarget = false;
    Text& text = termLabel(b, "label", term, size.y * 0.42f, caption, true);
    text.shadow = false;
    // Kept in the button's own subscriptions, so the handler is tied to the button and callers
    // have nothing to store. An empty onClick is allowed and leaves just the click event.
    b.subscriptions() += b.onClicked.subscribe([fn = std::move(onClick)] {
        // Every button answers with the interface click first.
        RaceEvents::buttonClicked.raise();
        if (fn) fn();
    });
    return b;
}

}  // namespace ks
