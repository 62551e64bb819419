/*
 * Turns a string, or the translation of a term, into textured quads. relayout() decodes the
 * string, breaks it into lines and places the glyphs; it returns early while its inputs are
 * unchanged, so preferredSize(), glyphQuads() and draw() can each call it first. A generation
 * counter shared by the texts stands for the current language: when it moves, a text with a term
 * translates again at its next tick or layout. draw() may swap in glyph pictures of a better size
 * without moving the pens.
 */
#include "platform/ui/text.h"

#include <algorithm>
#include <cstdint>

#include "platform/ui/draw_context.h"

namespace ks {

Text::Text(std::string n, std::string t) : Widget(std::move(n)), text(std::move(t)) {
    raycastTarget = false;  // labels never take a press from the button they sit on
    sizeDelta = {300, 50};
}

void Text::setTranslator(Translator t) {
    translator_ = std::move(t);
    // Terms translated before this translator was installed are now out of date too.
    ++generation_;
}

void Text::languageChanged() { ++generation_; }

void Text::setTerm(std::string term) {
    term_ = std::move(term);
    // The shared counter starts at 1 and only grows, so 0 forces a translation.
    translatedGeneration_ = 0;
    refreshTerm();
}

// Without a translator the term itself is shown. A string written straight to `text` of a bound
// widget lasts until the counter next moves, and an empty term leaves `text` as it is.
void Text::refreshTerm() {
    if (term_.empty() || translatedGeneration_ == generation_) return;
    translatedGeneration_ = generation_;
    text = translator_ ? translator_(term_) : term_;
}

Vec2 Text::preferredSize() {
    relayout();
    return extent_;
}

const std::vector<Text::GlyphQuad>& Text::glyphQuads() {
    relayout();
    return quads_;
}

void Text::relayout() {
    refreshTerm();
    Rect r = rect();
    // Compared field by field so an unchanged text costs no copy each frame.
    const Key& k = laidOut_;
    if (hasLayout_ && k.text == text && k.fontSize == fontSize && k.width == r.width &&
        k.height == r.height && k.lineSpacing == lineSpacing && k.style == fontStyle && k.h == alignment &&
        k.v == verticalAlignment && k.wrap == wrap)
        return;
    laidOut_ =
        Key{text, fontSize, r.width, r.height, lineSpacing, fontStyle, alignment, verticalAlignment, wrap};
    hasLayout_ = true;
    quads_.clear();
    quadSources_.clear();
    extent_ = {0, 0};
    Font* font = Font::get(fontStyle);
    if (!font || text.empty()) return;

    // fontSize spans ascent plus descent: a size of 32 in a font 64 units high would give a scale
    // of 0.5.
    float s = fontSize / (font->ascent() + font->descent());
    layoutScale_ = s;
    float lineHeight = (font->ascent() + font->descent() + font->lineGap()) * s * lineSpacing;
    decodeUtf8(text, codepoints_);
    const std::vector<uint32_t>& cps = codepoints_;

    // Break into lines: at newlines, and at the last space that still fits when wrapping.
    std::vector<Line>& lines = lines_;
    lines.clear();
    // Kerning toward the next codepoint is part of the advance. Line breaking and glyph placement
    // both use this, so measured and drawn widths agree.
    auto advanceOf = [&](size_t i) {
        float a = font->glyph(cps[i]).advance;
        if (i + 1 < cps.size()) a += font->kerning(cps[i], cps[i + 1]);
        return a * s;
    };
    size_t begin = 0;
    float width = 0;
    size_t lastSpace = SIZE_MAX;
    float widthAtSpace = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == '\n') {
            lines.push_back({begin, i, width});
            begin = i + 1;
            width = 0;
            lastSpace = SIZE_MAX;
            continue;
        }
        float a = advanceOf(i);
        // `i > begin` keeps at least one codepoint on a line, so a box narrower than a glyph still
        // makes progress. With 20-unit glyphs in a 100-unit box, "aaa bbb" overflows at the second
        // b (120): the first line ends before the space with width 60, and the next starts at the
        // first b.
        if (wrap && r.width > 0 && width + a > r.width && i > begin) {
            if (lastSpace != SIZE_MAX && lastSpace > begin) {
                lines.push_back({begin, lastSpace, widthAtSpace});
                begin = lastSpace + 1;
                while (begin < i && cps[begin] == ' ') ++begin;  // a wrapped line never starts with a gap
                width = 0;
                // These codepoints were measured as part of the old line, so the new line has to
                // count them again.
                for (size_t k = begin; k < i; ++k) width += advanceOf(k);
            } else if (cps[i] != ' ') {
                // With no space to break at, the word is split before this codepoint. An
                // overflowing space does not split the line; it is recorded below as the next
                // place to break.
                lines.push_back({begin, i, width});
                begin = i;
                width = 0;
            }
            lastSpace = SIZE_MAX;
        }
        if (cps[i] == ' ') {
            lastSpace = i;
            widthAtSpace = width;
        }
        width += a;
    }
    lines.push_back({begin, cps.size(), width});

    // The push above guarantees one line, so the subtraction cannot wrap. Three lines at fontSize
    // 32 and lineHeight 40 give 2 * 40 + 32 = 112.
    float blockHeight = lineHeight * static_cast<float>(lines.size() - 1) + fontSize;
    float top = verticalAlignment == VAlign::Top      ? r.yMax()
                : verticalAlignment == VAlign::Bottom ? r.yMin() + blockHeight
                                                      : r.yMin() + (r.height + blockHeight) / 2;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& ln = lines[li];
        float x = alignment == HAlign::Left    ? r.xMin()
                  : alignment == HAlign::Right ? r.xMax() - ln.width
                                               : r.xMin() + (r.width - ln.width) / 2;
        float baseline = top - static_cast<float>(li) * lineHeight - font->ascent() * s;
        for (size_t i = ln.begin; i < ln.end; ++i) {
            const Font::Glyph& g = font->glyph(cps[i]);
            // A glyph without area, such as a space, gets no quad, but the pen still moves past
            // it. quads_ and quadSources_ grow together, because draw() pairs them by index.
            if (g.x1 > g.x0 && g.y1 > g.y0) {
                GlyphQuad q;
                // Glyph y grows downward from the baseline and local y upward, so y1 gives the
                // lower edge.
                q.min = {x + g.x0 * s, baseline - g.y1 * s};
                q.max = {x + g.x1 * s, baseline - g.y0 * s};
                q.uv = {g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0};
                quads_.push_back(q);
                quadSources_.push_back({cps[i], {x, baseline}});
            }
            x += advanceOf(i);
        }
        extent_.x = std::max(extent_.x, ln.width);
    }
    extent_.y = blockHeight;
}

void Text::draw(DrawContext& ctx) {
    relayout();
    Font* font = Font::get(fontStyle);
    if (!font || quads_.empty()) return;
    // The glyphs come from the atlas baked nearest the size the text takes on screen (scale animations
    // included), so big countdown digits and small captions are both drawn from pictures of their size.
    const glm::mat3& m = localToCanvas();
    // The matrix's second column is the local up axis on the canvas, and its length is the
    // vertical scale whatever the rotation. A fontSize of 32 with ctx.scale() 1.5 and a widget
    // scale of 2 gives 96.
    const float pixelHeight = fontSize * ctx.scale() * glm::length(glm::vec2(m[1][0], m[1][1]));
    const int band = Font::bandFor(pixelHeight);
    const std::vector<GlyphQuad>* quads = &quads_;
    if (band != Font::bakeBand) {
        bandQuads_.resize(quads_.size());
        for (size_t i = 0; i < quads_.size(); ++i) {
            const Font::Glyph* g = font->bandGlyph(quadSources_[i].codepoint, band);
            if (!g) {
                quads = &quads_;  // the band's atlas is full: the whole text keeps one atlas
                break;
            }
            const Vec2 pen = quadSources_[i].pen;
            const float s = layoutScale_;
            bandQuads_[i] = {{pen.x + g->x0 * s, pen.y - g->y1 * s},
                             {pen.x + g->x1 * s, pen.y - g->y0 * s},
                             {g->u0, g->v0, g->u1 - g->u0, g->v1 - g->v0}};
            quads = &bandQuads_;
        }
    }
    // The uv rectangles fit only the atlas their quads were built from, so the atlas follows the
    // choice of quads.
    const TexturePtr& atlas = quads == &quads_ ? font->atlas() : font->bandAtlas(band);
    auto emit = [&](Vec2 offset, Color c) {
        for (auto& q : *quads) ctx.quad(*this, q.min + offset, q.max + offset, q.uv, c, atlas, true);
    };
    float a = ctx.groupAlpha;
    if (shadow) emit(shadowOffset, finalColor(shadowColor, a));
    if (outlineWidth > 0) {
        Color oc = finalColor(outlineColor, a);
        // k keeps the diagonal copies as far out as the straight ones: a width of 2 gives about
        // 1.414 on both axes, a length of 2.
        const float d = outlineWidth, k = outlineWidth * 0.7071f;
        const Vec2 offsets[8] = {{d, 0}, {-d, 0}, {0, d}, {0, -d}, {k, k}, {-k, k}, {k, -k}, {-k, -k}};
        for (auto& o : offsets) emit(o, oc);
    }
    emit({0, 0}, finalColor(color, a));
}

}  // namespace ks
