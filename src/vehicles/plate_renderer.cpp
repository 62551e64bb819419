/*
 * Paints a licence plate as RGBA pixels: a white ground, a dark rim, an optional blue country band
 * and centred lettering. changeText stores the text, decides on the band, makes the texture and
 * material on its first call and installs a painter that runs later. That painter works from the
 * text, band and country captured at the call, not from the object's fields. It lays the flat
 * rectangles first and the glyphs last, because drawText blends each letter with the pixels
 * already beneath it.
 */
#include "vehicles/plate_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/components.h"
#include "platform/ui/font.h"
#include "race/race_data.h"

namespace ks {

namespace {

constexpr int bandWidth = 34;
const uint8_t plateWhite[4] = {244, 241, 230, 255}, ink[4] = {22, 24, 28, 255},
              bandBlue[4] = {20, 60, 170, 255}, bandInk[4] = {255, 214, 40, 255};

// Fills the half-open area [x0, x1) by [y0, y1), clipped to the texture, so a rectangle partly or
// wholly outside is cut rather than written out of bounds. With a height of 64 the bottom rim
// covers rows 61 to 63.
void fillRect(Texture& t, int x0, int y0, int x1, int y1, const uint8_t c[4]) {
    for (int y = std::max(0, y0); y < std::min(t.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(t.width(), x1); ++x)
            std::copy(c, c + 4, &t.pixels[(static_cast<size_t>(y) * t.width() + static_cast<size_t>(x)) * 4]);
}

// Writes `text` with the glyph atlas, scaled to `pixelHeight` and fitted into [left, right], centred.
void drawText(Texture& t, const std::string& text, float left, float right, float baseline, float pixelHeight,
              const uint8_t colour[4]) {
    Font* font = Font::get(FontStyle::Bold);
    if (!font || !font->atlas()) return;
    const std::vector<uint32_t> cps = decodeUtf8(text);
    float scale = pixelHeight / Font::bakePixelHeight;
    float width = 0;
    for (uint32_t cp : cps) width += font->glyph(cp).advance;
    // One scale serves both axes, so text that is too wide also gets lower. Beside the band there
    // are 246 - 40 = 206 pixels: advances adding up to 412 atlas units give a scale of 0.5.
    if (width * scale > right - left) scale = (right - left) / std::max(width, 1.0f);
    float pen = left + ((right - left) - width * scale) / 2;
    const Texture& atlas = *font->atlas();
    for (uint32_t cp : cps) {
        const Font::Glyph& g = font->glyph(cp);
        const float dx0 = pen + g.x0 * scale, dx1 = pen + g.x1 * scale;
        const float dy0 = baseline + g.y0 * scale, dy1 = baseline + g.y1 * scale;
        for (int y = static_cast<int>(std::floor(dy0)); y < static_cast<int>(std::ceil(dy1)); ++y) {
            if (y < 0 || y >= t.height()) continue;
            for (int x = static_cast<int>(std::floor(dx0)); x < static_cast<int>(std::ceil(dx1)); ++x) {
                if (x < 0 || x >= t.width()) continue;
                // The atlas is sampled at the pixel's centre, hence the half. Rounding the box
                // outwards can put edge pixels slightly outside 0 to 1, so the atlas coordinates
                // are clamped below.
                const float fu = (static_cast<float>(x) + 0.5f - dx0) / std::max(dx1 - dx0, 1e-3f);
                const float fv = (static_cast<float>(y) + 0.5f - dy0) / std::max(dy1 - dy0, 1e-3f);
                const int ax = std::clamp(static_cast<int>((g.u0 + (g.u1 - g.u0) * fu) * atlas.width()), 0,
                                          atlas.width() - 1);
                const int ay = std::clamp(static_cast<int>((g.v0 + (g.v1 - g.v0) * fv) * atlas.height()), 0,
                                          atlas.height() - 1);
                const float a = font->bakeCoverage(ax, ay) / 255.0f;
                if (a <= 0) continue;
                uint8_t* p = &t.pixels[(static_cast<size_t>(y) * t.width() + static_cast<size_t>(x)) * 4];
                // Alpha keeps the value of the ground. A coverage of 51 gives a = 0.2, so ink 22
                // over white 244 becomes 199.6, rounded to 200.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<uint8_t>(std::lround(colour[k] * a + p[k] * (1 - a)));
            }
        }
        pen += g.advance * scale;
    }
}

}  // namespace

bool PlateRenderer::isEUMember() const {
    const std::string code = RaceData::countryCode();
    return std::find(euMembers.begin(), euMembers.end(), code) != euMembers.end();
}

void PlateRenderer::changeText(const std::string& text) {
    text_ = text;
    bandShown_ = isEUMember();
    if (!texture_) {
        texture_ = std::make_shared<Texture>(textureWidth, textureHeight);
        material_ = std::make_shared<Material>("unlit");
        material_->mainTexture = texture_;
    }
    // Painted when the plate is first drawn (or read): a headless race never pays for the lettering or the
    // plate font. The texture owns the painter, so the pointer to it is valid whenever it runs.
    Texture* self = texture_.get();
    // A raw pointer is captured because a shared one, held by a painter the texture owns, would
    // keep the texture alive for ever.
    texture_->setPixelSource(
        [self, text, band = bandShown_, country = RaceData::countryCode()](std::vector<uint8_t>& px) {
            Texture& t = *self;
            // The buffer needs its full 256 * 64 * 4 = 65536 bytes before the fills, which check
            // coordinates against the texture's size and not the buffer's.
            px.assign(static_cast<size_t>(textureWidth) * textureHeight * 4, 0);
            fillRect(t, 0, 0, textureWidth, textureHeight, plateWhite);
            // A thin dark rim, as pressed into a metal plate.
            fillRect(t, 0, 0, textureWidth, 3, ink);
            fillRect(t, 0, textureHeight - 3, textureWidth, textureHeight, ink);
            fillRect(t, 0, 0, 3, textureHeight, ink);
            fillRect(t, textureWidth - 3, 0, textureWidth, textureHeight, ink);
            float left = 10;
            if (band) {
                fillRect(t, 3, 3, bandWidth, textureHeight - 3, bandBlue);
                drawText(t, country, 5, bandWidth - 2, textureHeight - 10, 18, bandInk);
                left = bandWidth + 6;
            }
            drawText(t, text, left, textureWidth - 10, textureHeight * 0.5f + 15, 42, ink);
        });
    ++drawCount_;
    if (target) target->material = material_;
}

}  // namespace ks
