/*
 * Loads TrueType fonts through stb_truetype and hands out glyph quads, metrics and atlas textures,
 * and decodes the UTF-8 that names the glyphs. load() bakes fixed code point ranges at one size up
 * front, while bandGlyph() rasterises single glyphs for the other sizes on demand and remembers
 * both successes and failures. Both paths express quads and advances in bake-size units, so a
 * caller can swap one picture for the other without moving the text.
 */
#include "platform/ui/font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/engine/log.h"

namespace ks {

namespace {
constexpr int atlasSize = 1024;
// A first code point and a count, not a last one: {32, 95} covers 32 to 126.
struct Range {
    int first, count;
};
// Latin with its supplement and extended-A and -B, Greek, Cyrillic, and the punctuation and currency signs
// the interface uses: the languages the game ships in all draw from these.
constexpr Range ranges[] = {{32, 95},      {160, 224},     {0x180, 0xD0}, {0x370, 0x90},
                            {0x400, 0x60}, {0x2010, 0x18}, {0x20AC, 1},   {0x2122, 1}};
const char* const fontPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
}  // namespace

// One lazily filled atlas of a size band, packed shelf by shelf.
struct BandAtlas {
    TexturePtr texture;
    std::map<uint32_t, Font::Glyph> glyphs;  // quads in bake-size units
    std::map<uint32_t, bool> missing;        // code points that have no picture or did not fit
    // Where the next glyph goes, and the tallest glyph on the current shelf; starting at 1 leaves
    // a clear texel along the atlas edge.
    int shelfX = 1, shelfY = 1, shelfHeight = 0;
};

struct Font::Impl {
    // stbtt_fontinfo points into these bytes instead of copying them, so they must stay alive and
    // unchanged as long as info is used.
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float scale = 1;
    std::map<uint32_t, Glyph> glyphs;
    Glyph fallback{};
    // The bake-size atlas's coverage, a quarter of its RGBA pixels: the atlas makes its pixels from it
    // again when they are read, so its CPU copy can go once the GPU holds it.
    std::shared_ptr<const std::vector<unsigned char>> coverage;
    BandAtlas bands[std::size(Font::sizeBands)];
};

// With the 1.15 allowance, band 24 serves text up to 27.6 pixels and band 48 up to 55.2; anything
// beyond the last limit gets the largest band.
int Font::bandFor(float pixelHeight) {
    // A band a little smaller than the text still reads sharp; one much smaller would be stretched.
    for (int b = 0; b < static_cast<int>(std::size(sizeBands)); ++b)
        if (pixelHeight <= sizeBands[b] * 1.15f) return b;
    return static_cast<int>(std::size(sizeBands)) - 1;
}

const TexturePtr& Font::bandAtlas(int band) {
    if (band == bakeBand || band < 0 || band >= static_cast<int>(std::size(sizeBands))) return atlas_;
    BandAtlas& a = impl_->bands[band];
    if (!a.texture) {
        a.texture = std::make_shared<Texture>(atlasSize, atlasSize);
        // White everywhere with zero alpha: glyphs later write only alpha, so linear filtering at
        // their edges blends coverage and never darkens the colour.
        a.texture->pixels.assign(static_cast<size_t>(atlasSize) * atlasSize * 4, 255);
        for (size_t i = 3; i < a.texture->pixels.size(); i += 4) a.texture->pixels[i] = 0;
        a.texture->filterLinear = true;
        a.texture->markChanged();
    }
    return a.texture;
}

// The returned pointer stays good while more glyphs are added, because std::map does not move its
// entries.
const Font::Glyph* Font::bandGlyph(uint32_t cp, int band) {
    if (band == bakeBand || band < 0 || band >= static_cast<int>(std::size(sizeBands))) {
        auto it = impl_->glyphs.find(cp);
        return it == impl_->glyphs.end() ? nullptr : &it->second;
    }
    BandAtlas& a = impl_->bands[band];
    if (auto it = a.glyphs.find(cp); it != a.glyphs.end()) return &it->second;
    if (a.missing.count(cp)) return nullptr;
    const TexturePtr& tex = bandAtlas(band);
    const float scale = stbtt_ScaleForPixelHeight(&impl_->info, sizeBands[band]);
    // Converts band pixels to bake-size units: for band 96 it is 0.5, so a box 40 pixels wide
    // counts as 20.
    const float toBake = bakePixelHeight / sizeBands[band];
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int index = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
    stbtt_GetGlyphBitmapBox(&impl_->info, index, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // Index 0 means the font has no such glyph, and an empty box is a blank such as a space. Both
    // are noted as missing, so later calls return at once without asking stb again.
    if (index == 0 || w <= 0 || h <= 0 || w + 2 > atlasSize || h + 2 > atlasSize) {
        a.missing[cp] = true;
        return nullptr;
    }
    // Next shelf when the row is full; one pixel of clear border keeps neighbours out of the filtering.
    if (a.shelfX + w + 1 > atlasSize) {
        a.shelfX = 1;
        // The new shelf starts below the tallest glyph of the old one, plus the clear texel.
        a.shelfY += a.shelfHeight + 1;
        a.shelfHeight = 0;
    }
    // Only this code point is given up; a lower glyph may still fit in the space that is left.
    if (a.shelfY + h + 1 > atlasSize) {
        a.missing[cp] = true;  // full: this glyph keeps the bake-size picture
        return nullptr;
    }
    std::vector<unsigned char> coverage(static_cast<size_t>(w) * h);
    stbtt_MakeGlyphBitmap(&impl_->info, coverage.data(), w, h, w, scale, scale, index);
    auto& px = tex->pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[(static_cast<size_t>(a.shelfY + y) * atlasSize + a.shelfX + x) * 4 + 3] =
                coverage[static_cast<size_t>(y) * w + x];
    tex->markChanged();
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, index, &advance, &bearing);
    // The quad comes from the band's bitmap box, but the advance uses the bake-size scale
    // directly, so spacing does not depend on the band.
    Glyph g{x0 * toBake,
            y0 * toBake,
            x1 * toBake,
            y1 * toBake,
            a.shelfX / float(atlasSize),
            a.shelfY / float(atlasSize),
            (a.shelfX + w) / float(atlasSize),
            (a.shelfY + h) / float(atlasSize),
            advance * impl_->scale};
    a.shelfX += w + 1;
    a.shelfHeight = std::max(a.shelfHeight, h);
    return &(a.glyphs[cp] = g);
}

Font::~Font() = default;

std::unique_ptr<Font> Font::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    auto font = std::unique_ptr<Font>(new Font());
    font->impl_ = std::make_unique<Impl>();
    Impl& im = *font->impl_;
    im.ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (im.ttf.empty() ||
        !stbtt_InitFont(&im.info, im.ttf.data(), stbtt_GetFontOffsetForIndex(im.ttf.data(), 0)))
        return nullptr;
    im.scale = stbtt_ScaleForPixelHeight(&im.info, bakePixelHeight);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&im.info, &asc, &desc, &gap);
    font->ascent_ = asc * im.scale;
    // stb gives the descent as negative below the baseline; the sign is turned to make it a
    // positive distance.
    font->descent_ = -desc * im.scale;
    font->lineGap_ = gap * im.scale;

    std::vector<unsigned char> coverage(static_cast<size_t>(atlasSize) * atlasSize);
    stbtt_pack_context pc;
    // Stride 0 means tightly packed rows, and 2 is the padding in texels between glyphs.
    if (!stbtt_PackBegin(&pc, coverage.data(), atlasSize, atlasSize, 0, 2, nullptr)) return nullptr;
    for (const Range& r : ranges) {
        std::vector<stbtt_packedchar> packed(static_cast<size_t>(r.count));
        // A range that does not fit completely is no reason to stop: the glyphs that were packed
        // are still recorded below.
        if (!stbtt_PackFontRange(&pc, im.ttf.data(), 0, bakePixelHeight, r.first, r.count, packed.data()))
            Log::warning("ui: the glyph atlas of " + path + " is full; some letters will show as '?'");
        for (int i = 0; i < r.count; ++i) {
            const auto& p = packed[static_cast<size_t>(i)];
            // Both tests are needed: a space has an empty box too, but its advance must be kept
            // for layout.
            if (p.x1 <= p.x0 && p.xadvance == 0) continue;  // not in the font or did not fit
            Glyph g{p.xoff,
                    p.yoff,
                    p.xoff2,
                    p.yoff2,
                    p.x0 / float(atlasSize),
                    p.y0 / float(atlasSize),
                    p.x1 / float(atlasSize),
                    p.y1 / float(atlasSize),
                    p.xadvance};
            im.glyphs[static_cast<uint32_t>(r.first + i)] = g;
        }
    }
    stbtt_PackEnd(&pc);
    // Without a '?' in the font the fallback stays all zero, a glyph with no size and no advance.
    if (auto it = im.glyphs.find('?'); it != im.glyphs.end()) im.fallback = it->second;

    im.coverage = std::make_shared<const std::vector<unsigned char>>(std::move(coverage));
    font->atlas_ = std::make_shared<Texture>(atlasSize, atlasSize);
    // The callback holds its own share of the coverage rather than a pointer to the font, so the
    // texture can rebuild its pixels even after the font is gone.
    font->atlas_->setPixelSource([cov = im.coverage](std::vector<uint8_t>& px) {
        px.resize(cov->size() * 4);
        for (size_t i = 0; i < cov->size(); ++i) {
            px[i * 4 + 0] = px[i * 4 + 1] = px[i * 4 + 2] = 255;
            px[i * 4 + 3] = (*cov)[i];
        }
    });
    font->atlas_->filterLinear = true;
    font->atlas_->markChanged();
    return font;
}

uint8_t Font::bakeCoverage(int x, int y) const {
    const auto& cov = *impl_->coverage;
    return cov[static_cast<size_t>(std::clamp(y, 0, atlasSize - 1)) * atlasSize +
               static_cast<size_t>(std::clamp(x, 0, atlasSize - 1))];
}

Font* Font::get(FontStyle style) {
    static std::unique_ptr<Font> fonts[2];
    static bool tried[2] = {false, false};
    int i = style == FontStyle::Bold ? 1 : 0;
    // Marked before loading, so a failed attempt is not repeated, and its error not logged again,
    // on each later call.
    if (!tried[i]) {
        tried[i] = true;
        fonts[i] = load(fontPaths[i]);
        if (!fonts[i])
            Log::error(std::string("ui: cannot load the font ") + fontPaths[i] + "; texts stay blank");
    }
    return fonts[i].get();
}

const Font::Glyph& Font::glyph(uint32_t cp) const {
    auto it = impl_->glyphs.find(cp);
    return it == impl_->glyphs.end() ? impl_->fallback : it->second;
}

bool Font::hasGlyph(uint32_t cp) const { return impl_->glyphs.count(cp) != 0; }

float Font::kerning(uint32_t a, uint32_t b) const {
    // stb answers in font units; the scale turns them into pixels at bake size.
    return stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(a), static_cast<int>(b)) *
           impl_->scale;
}

std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    decodeUtf8(s, out);
    return out;
}

void decodeUtf8(const std::string& s, std::vector<uint32_t>& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length: 0xC3 starts two bytes. A continuation byte in
        // this place (0x80 to 0xBF) gives 0, as malformed.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Also catches a sequence cut off by the end of the string, so the loop below cannot read
        // past it.
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits, and each continuation byte adds six more: 0xC3 0xA9
        // gives 3, then 3 * 64 + 0x29 = 0xE9.
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skips only the lead byte, so the byte that broke the sequence is read afresh: 0xC3
            // 0x41 gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
}

}  // namespace ks
