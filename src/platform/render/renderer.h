#pragma once
// The renderer behind the engine's render step. Backends: "gl" (SDL2 window or EGL off-screen) and "null"
// (no GL; counts what would be drawn).
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace ks {

struct UiDrawList;  // ui/draw_list.h: what the widget tree wants drawn this frame

struct RenderStats {
    int drawCalls = 0, instancedBatches = 0, meshesDrawn = 0, triangles = 0, uiQuads = 0, cameras = 0;
};

struct WindowOptions {
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool offscreen = false;  // EGL surfaceless / SDL offscreen: no window, frames still rendered
    std::string title = "Kestrune";
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual std::string backendName() const = 0;
    /// Draws every camera of the loaded scenes, then `ui` over the screen.
    virtual void renderFrame(const UiDrawList* ui) = 0;
    virtual void present() = 0;  // swap (window) or nothing (off-screen)
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void resize(int w, int h) = 0;
    virtual void setFullscreen(bool on) = 0;
    /// RGBA8 of the last rendered frame, row 0 at the top.
    virtual std::vector<uint8_t> readPixels() = 0;
    /// The same into `out`, whose room is reused: a caller reading every frame allocates nothing.
    virtual void readPixels(std::vector<uint8_t>& out) { out = readPixels(); }
    virtual bool saveScreenshot(const std::string& pngPath);
    /// The last frame as an encoded PNG (empty when it cannot be read).
    std::vector<uint8_t> screenshotPng();
    virtual const RenderStats& stats() const = 0;
};

/// Creates the GL renderer: a window when a display is available and !offscreen, else off-screen.
/// Returns null (with a log line) when no GL context can be made at all.
std::unique_ptr<Renderer> createGlRenderer(const WindowOptions& options);
std::unique_ptr<Renderer> createNullRenderer(int width = 1280, int height = 720);

/// PNG encoding (stb_image_write).
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace ks
