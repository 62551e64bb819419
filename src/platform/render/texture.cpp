/*
 * Keeps texture pixels on the CPU, either filled at construction or made by a source function when
 * ensurePixels() asks. With a source, the pixels can be released and made again until
 * dropPixelSource() fixes them. A render texture wraps one such texture as its colour result and
 * reads its pixels through the same route.
 */
#include "platform/render/texture.h"

#include <algorithm>
#include <atomic>

#include "platform/render/render_texture_data.h"

namespace ks {

namespace {
// Textures and render textures draw from this one counter, so an id is never shared between the
// two kinds.
std::atomic<uint64_t> g_nextTextureId{1};
int atLeastOne(int v) { return std::max(1, v); }
}  // namespace

Texture::Texture(int width, int height)
    : width_(atLeastOne(width)), height_(atLeastOne(height)), id_(g_nextTextureId++) {
    pixels.assign(static_cast<size_t>(width_) * height_ * 4, 255);
}

Texture::Texture(int width, int height, std::function<void(std::vector<uint8_t>&)> fill)
    : width_(atLeastOne(width)),
      height_(atLeastOne(height)),
      id_(g_nextTextureId++),
      source_(std::move(fill)) {}

void Texture::setPixelSource(std::function<void(std::vector<uint8_t>&)> fill) {
    source_ = std::move(fill);
    made_ = false;
    pixels.clear();
    pixels.shrink_to_fit();
    markChanged();
}

// The pixels are the texture's content, made late or made again: to its users it is never without them.
void Texture::ensurePixels() const {
    if (!source_ || made_) return;
    // Set before the source runs, so a source that calls ensurePixels() on this texture returns at
    // once instead of recursing.
    made_ = true;
    auto& px = const_cast<Texture*>(this)->pixels;
    px.clear();
    source_(px);
}

void Texture::releasePixels() const {
    if (!source_ || !made_) return;
    made_ = false;
    auto& px = const_cast<Texture*>(this)->pixels;
    px.clear();
    px.shrink_to_fit();
}

void Texture::dropPixelSource() const {
    // Must come before the source is cleared, since pending pixels could not be made afterwards.
    ensurePixels();
    source_ = nullptr;
    made_ = false;
}

RenderTexture::RenderTexture(int width, int height)
    : backend(std::make_shared<BackendData>()),
      width_(atLeastOne(width)),
      height_(atLeastOne(height)),
      id_(g_nextTextureId++) {
    backend->colour = std::make_shared<Texture>(width_, height_);
    // Replaces the constructor's opaque white, so an undrawn target reads as transparent black.
    std::fill(backend->colour->pixels.begin(), backend->colour->pixels.end(), 0);
}

std::vector<uint8_t> RenderTexture::readPixels() const {
    backend->colour->ensurePixels();
    return backend->colour->pixels;
}

TexturePtr RenderTexture::asTexture() const { return backend->colour; }

}  // namespace ks
