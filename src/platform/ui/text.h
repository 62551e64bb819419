#pragma once
// A line or block of text in DejaVu Sans. A text bound to a term shows the term's translation and follows
// language changes: the localisation service installs the translator and raises languageChanged().
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/widget.h"

namespace ks {

class Text : public Widget {
  public:
    enum class HAlign { Left, Center, Right };
    enum class VAlign { Top, Middle, Bottom };
    using Translator = std::function<std::string(const std::string& term)>;

    explicit Text(std::string name = "Text", std::string text = {});

    std::string text;     // what is shown (set directly, or from the term)
    float fontSize = 32;  // canvas units from line top to line bottom
    FontStyle fontStyle = FontStyle::Regular;
    HAlign alignment = HAlign::Center;
    VAlign verticalAlignment = VAlign::Middle;
    bool wrap = false;  // break lines at spaces to fit the width
    float lineSpacing = 1;
    bool shadow = false;
    Vec2 shadowOffset{2, -2};
    Color shadowColor{0, 0, 0, 0.5f};
    float outlineWidth = 0;  // 0: no outline
    Color outlineColor{0, 0, 0, 1};

    /// Binds to a localisation term: the text becomes its translation, now and after every language change.
    void setTerm(std::string term);
    const std::string& term() const { return term_; }

    static void setTranslator(Translator t);
    /// Every text bound to a term re-translates before it is next laid out or drawn.
    static void languageChanged();

    /// Width and height the current text needs, in canvas units (unwrapped unless `wrap`).
    Vec2 preferredSize();

    struct GlyphQuad {
        Vec2 min, max;  // local space (y up)
        Rect uv;
    };
    /// The laid-out glyphs of the current text in local space (tests and measuring).
    const std::vector<GlyphQuad>& glyphQuads();

  protected:
    void draw(DrawContext& ctx) override;
    /// A language change reaches the text on the next frame even when nothing draws it (headless runs).
    void tick(float /*dt*/, float /*unscaledDt*/) override { refreshTerm(); }

  private:
    void refreshTerm();
    void relayout();

    std::string term_;
    uint64_t translatedGeneration_ = 0;
    static inline Translator translator_;
    static inline uint64_t generation_ = 1;

    struct Key {
        std::string text;
        float fontSize = 0, width = 0, height = 0, lineSpacing = 0;
        FontStyle style = FontStyle::Regular;
        HAlign h = HAlign::Center;
        VAlign v = VAlign::Middle;
        bool wrap = false;
    };
    Key laidOut_;
    bool hasLayout_ = false;
    std::vector<GlyphQuad> quads_;
    // What each quad shows and where its pen stood, so a drawing of another size band can place the glyphs
    // of that band's atlas.
    struct QuadSource {
        uint32_t codepoint;
        Vec2 pen;  // x on the baseline, local space
    };
    std::vector<QuadSource> quadSources_;
    std::vector<GlyphQuad> bandQuads_;  // scratch of the last band drawing
    float layoutScale_ = 1;             // canvas units per bake-size unit
    struct Line {
        size_t begin, end;
        float width;
    };
    std::vector<uint32_t> codepoints_;  // scratch kept between layouts
    std::vector<Line> lines_;
    Vec2 extent_{0, 0};
};

}  // namespace ks
