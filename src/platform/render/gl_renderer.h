#pragma once
// The OpenGL 3.3 backend's extras beyond Renderer: the window it draws into (when it has one), so the game
// window can pump that window's events.
#include "platform/render/renderer.h"

struct SDL_Window;

namespace ks {

class GlRenderer : public Renderer {
  public:
    /// Null when rendering off-screen.
    virtual SDL_Window* sdlWindow() const = 0;
    /// "window", "egl-surfaceless" or "sdl-offscreen".
    virtual std::string surfaceKind() const = 0;
    /// The GL_RENDERER string ("llvmpipe ..." in CI).
    virtual std::string deviceName() const = 0;
};

}  // namespace ks
