#include "platform/render/renderer.h"

#include <stb/stb_image_write.h>

#include "platform/engine/log.h"

namespace ks {

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        return false;
    }
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool Renderer::saveScreenshot(const std::string& pngPath) {
    std::vector<uint8_t> pixels = readPixels();
    bool ok = writePng(pngPath, width(), height(), pixels);
    if (!ok) Log::error("render: could not write the screenshot '" + pngPath + "'");
    return ok;
}

}  // namespace ks
