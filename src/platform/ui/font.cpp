#include "platform/ui/font.h"

#include <stb/stb_truetype.h>

#include <fstream>
#include <iterator>
#include <map>

#include "platform/engine/log.h"

namespace ks {

namespace {
constexpr int atlasSize = 1024;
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

struct Font::Impl {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float scale = 1;
    std::map<uint32_t, Glyph> glyphs;
    Glyph fallback{};
};

Font::~Font() = default;

std::unique_ptr<Font> Font::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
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
    font->descent_ = -desc * im.scale;
    font->lineGap_ = gap * im.scale;

    std::vector<unsigned char> coverage(static_cast<size_t>(atlasSize) * atlasSize);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, coverage.data(), atlasSize, atlasSize, 0, 2, nullptr)) return nullptr;
    for (const Range& r : ranges) {
        std::vector<stbtt_packedchar> packed(static_cast<size_t>(r.count));
        if (!stbtt_PackFontRange(&pc, im.ttf.data(), 0, bakePixelHeight, r.first, r.count, packed.data()))
            Log::warning("ui: the glyph atlas of " + path + " is full; some letters will show as '?'");
        for (int i = 0; i < r.count; ++i) {
            const auto& p = packed[static_cast<size_t>(i)];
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
    if (auto it = im.glyphs.find('?'); it != im.glyphs.end()) im.fallback = it->second;

    font->atlas_ = std::make_shared<Texture>(atlasSize, atlasSize);
    auto& px = font->atlas_->pixels;
    px.resize(coverage.size() * 4);
    for (size_t i = 0; i < coverage.size(); ++i) {
        px[i * 4 + 0] = px[i * 4 + 1] = px[i * 4 + 2] = 255;
        px[i * 4 + 3] = coverage[i];
    }
    font->atlas_->filterLinear = true;
    font->atlas_->markChanged();
    return font;
}

Font* Font::get(FontStyle style) {
    static std::unique_ptr<Font> fonts[2];
    static bool tried[2] = {false, false};
    int i = style == FontStyle::Bold ? 1 : 0;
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
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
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
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
}

}  // namespace ks
