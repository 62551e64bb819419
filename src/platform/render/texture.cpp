#include "platform/render/texture.h"

#include <algorithm>
#include <atomic>

#include "platform/render/render_texture_data.h"

namespace ks {

namespace {
std::atomic<uint64_t> g_nextTextureId{1};
int atLeastOne(int v) { return std::max(1, v); }
}  // namespace

Texture::Texture(int width, int height)
    : width_(atLeastOne(width)), height_(atLeastOne(height)), id_(g_nextTextureId++) {
    pixels.assign(static_cast<size_t>(width_) * height_ * 4, 255);
}

RenderTexture::RenderTexture(int width, int height)
    : backend(std::make_shared<BackendData>()),
      width_(atLeastOne(width)),
      height_(atLeastOne(height)),
      id_(g_nextTextureId++) {
    backend->colour = std::make_shared<Texture>(width_, height_);
    std::fill(backend->colour->pixels.begin(), backend->colour->pixels.end(), 0);
}

std::vector<uint8_t> RenderTexture::readPixels() const { return backend->colour->pixels; }

TexturePtr RenderTexture::asTexture() const { return backend->colour; }

}  // namespace ks
