#pragma once
// What a render texture keeps between frames: the CPU copy of its last colour result (read back after every
// frame that drew into it, so tests and car pictures can read it) and the backend's GL objects.
#include <cstdint>

#include "platform/render/texture.h"

namespace ks {

struct RenderTexture::BackendData {
    TexturePtr colour;  // the read-back pixels; materials sample it as an ordinary texture
    uint32_t framebuffer = 0, colourTexture = 0, depthBuffer = 0;
    void* owner = nullptr;  // the GL renderer that made the objects above
};

}  // namespace ks
