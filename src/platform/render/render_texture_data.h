#pragma once
// What a render texture keeps between frames: its colour result as a texture and the backend's GL objects.
// The GL backend samples the picture on the GPU and gives the texture a pixel source that reads it back, so
// the CPU copy is made only when something reads it, once per frame that drew into the target.
#include <cstdint>

#include "platform/render/texture.h"

namespace ks {

struct RenderTexture::BackendData {
    TexturePtr colour;  // materials sample it as an ordinary texture; its pixels are read back on demand
    uint32_t framebuffer = 0, colourTexture = 0, depthBuffer = 0;
    void* owner = nullptr;  // the GL renderer that made the objects above
};

}  // namespace ks
