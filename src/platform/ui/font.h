#pragma once
// DejaVu Sans (regular and bold) baked once into a glyph atlas with stb_truetype. Glyphs are baked at
// bakePixelHeight and scaled to each text's size; the atlas keeps coverage in its alpha channel.
//
// A text drawn much smaller or larger than the bake size would come out grainy or blurred, so each size
// band has an atlas of its own (sizeBands): a glyph is baked into a band's atlas the first time a text of
// that band draws it. Layout always works from the bake-size metrics; a band only changes the picture.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/texture.h"

namespace ks {

enum class FontStyle { Regular, Bold };

class Font {
  public:
    static constexpr float bakePixelHeight = 48;

    /// The shared font of a style; loaded on first use. Null (logged once) when the font file cannot be read.
    static Font* get(FontStyle style);
    /// Loads a TrueType file; null when it cannot be read or parsed.
    static std::unique_ptr<Font> load(const std::string& path);
    ~Font();

    struct Glyph {
        float x0, y0, x1, y1;  // quad at bake size relative to the pen on the baseline, y down
        float u0, v0, u1, v1;  // atlas coordinates
        float advance;         // at bake size
    };
    /// The glyph of a code point, or of '?' when the atlas lacks it.
    const Glyph& glyph(uint32_t codepoint) const;
    bool hasGlyph(uint32_t codepoint) const;
    float kerning(uint32_t a, uint32_t b) const;  // at bake size
    float ascent() const { return ascent_; }      // at bake size, above the baseline
    float descent() const { return descent_; }    // at bake size, below the baseline (positive)
    float lineGap() const { return lineGap_; }
    const TexturePtr& atlas() const { return atlas_; }
    /// Coverage (0-255) of the bake-size atlas at texel (x, y), clamped to its edges: what its alpha holds,
    /// read without making the atlas's pixels again.
    uint8_t bakeCoverage(int x, int y) const;

    /// Pixel heights of the size bands; band 1 is the bake size (the prebaked atlas above).
    static constexpr float sizeBands[] = {24, bakePixelHeight, 96, 192};
    static constexpr int bakeBand = 1;
    /// The band for a text drawn `pixelHeight` pixels tall: the smallest that is not much smaller.
    static int bandFor(float pixelHeight);
    /// The glyph as baked for `band`, its quad in bake-size units like glyph(); null when the code point
    /// has no picture or the band's atlas is full (the caller draws the bake-size glyph instead).
    const Glyph* bandGlyph(uint32_t codepoint, int band);
    /// The atlas of a band (the bake-size atlas for bakeBand).
    const TexturePtr& bandAtlas(int band);

  private:
    Font() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    TexturePtr atlas_;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;
};

/// Decodes UTF-8; malformed bytes read as U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& s);
/// The same into `out` (cleared first), reusing its storage: texts that change every frame (a score).
void decodeUtf8(const std::string& s, std::vector<uint32_t>& out);

}  // namespace ks
