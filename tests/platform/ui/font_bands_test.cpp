// Texts are drawn from the glyph atlas baked nearest their size on screen: big countdown digits from a
// big bake, captions from a small one, each glyph where the bake-size layout puts it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/font.h"

namespace ks {
namespace {

TEST(FontBands, EachSizeDrawsFromTheBandBakedNearestIt) {
    struct Case {
        float pixelHeight;
        float bandHeight;
    };
    const Case cases[] = {{12, 24}, {27, 24},  {28, 48},   {55, 48},
                          {56, 96}, {110, 96}, {170, 192}, {900, 192}};
    for (const Case& c : cases)
        EXPECT_EQ(Font::sizeBands[Font::bandFor(c.pixelHeight)], c.bandHeight) << c.pixelHeight << " px";
}

TEST(FontBands, ABandGlyphCoversItsOwnPixelsAndKeepsTheBakeSizeLayout) {
    Font* font = Font::get(FontStyle::Bold);
    if (!font) GTEST_SKIP() << "no DejaVu font on this machine";
    const int big = Font::bandFor(170);
    for (uint32_t cp : {uint32_t('3'), uint32_t('G'), uint32_t(0xDC) /* Ü */}) {
        SCOPED_TRACE(cp);
        const Font::Glyph& base = font->glyph(cp);
        const Font::Glyph* g = font->bandGlyph(cp, big);
        ASSERT_NE(g, nullptr);
        // The same box in bake-size units, to within a pixel of rounding at either size.
        EXPECT_NEAR(g->x0, base.x0, 1.0f);
        EXPECT_NEAR(g->x1, base.x1, 1.0f);
        EXPECT_NEAR(g->y0, base.y0, 1.0f);
        EXPECT_NEAR(g->y1, base.y1, 1.0f);
        EXPECT_FLOAT_EQ(g->advance, base.advance);
        // Four times the pixels of the bake: the picture is drawn, not stretched.
        const auto& atlas = font->bandAtlas(big);
        const int w = static_cast<int>(std::lround((g->u1 - g->u0) * atlas->width()));
        const int h = static_cast<int>(std::lround((g->v1 - g->v0) * atlas->height()));
        EXPECT_GT(h, (base.y1 - base.y0) * 3.5f);
        int covered = 0;
        const int x0 = static_cast<int>(g->u0 * atlas->width()),
                  y0 = static_cast<int>(g->v0 * atlas->height());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                covered +=
                    atlas->pixels[(static_cast<size_t>(y0 + y) * atlas->width() + x0 + x) * 4 + 3] > 128;
        EXPECT_GT(covered, w * h / 5) << "the band's atlas holds no picture of the glyph";
        EXPECT_EQ(font->bandGlyph(cp, big), g) << "a glyph is baked once per band";
    }
    EXPECT_EQ(font->bandGlyph(' ', big), nullptr) << "a space has no picture";
}

}  // namespace
}  // namespace ks
