/*
 * Encodes frames as PNG, into a file or into memory. Both screenshot paths start from the
 * backend's readPixels() and compare the buffer with the frame size before encoding. The file
 * keeps all four channels, while the in-memory picture is reduced to three.
 */
#include "platform/render/renderer.h"

#include <stb/stb_image_write.h>

#include "platform/engine/log.h"

namespace ks {

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // stb takes a bare pointer and cannot tell how long the buffer is, so a short one must be
    // refused here: 2 x 2 pixels need at least 16 bytes.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        return false;
    }
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

std::vector<uint8_t> Renderer::screenshotPng() {
    std::vector<uint8_t> pixels = readPixels();
    std::vector<uint8_t> png;
    if (width() <= 0 || height() <= 0 || pixels.size() < static_cast<size_t>(width()) * height() * 4)
        return png;
    // The lambda captures nothing, so it converts to the plain function pointer stb expects; the
    // output vector travels through context instead.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* bytes = static_cast<const uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    // An RGB picture: the read-back alpha is not the picture's (it differs between a window and off-screen).
    std::vector<uint8_t> rgb(static_cast<size_t>(width()) * height() * 3);
    for (size_t i = 0, n = static_cast<size_t>(width()) * height(); i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = pixels[i * 4 + c];
    if (!stbi_write_png_to_func(append, &png, width(), height(), 3, rgb.data(), width() * 3)) png.clear();
    return png;
}

bool Renderer::saveScreenshot(const std::string& pngPath) {
    std::vector<uint8_t> pixels = readPixels();
    bool ok = writePng(pngPath, width(), height(), pixels);
    if (!ok) Log::error("render: could not write the screenshot '" + pngPath + "'");
    return ok;
}

}  // namespace ks
