#pragma once
// Off-screen pictures of the race screens for the look tests: a frame rendered through GL at a chosen
// window size, with ways to measure what a player would see in parts of it. With KESTRUNE_SCREENSHOT_DIR
// set every frame taken is also written there as a PNG to look at.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/renderer.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {

struct Frame {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // Mean brightness (0-255) of a rectangle given in shares of the frame, y from the top.
    float brightness(float x0, float y0, float x1, float y1) const {
        return average(x0, y0, x1, y1, [](const uint8_t* p) { return (p[0] + p[1] + p[2]) / 3.0; });
    }
    // Share (0-1) of the rectangle's pixels in the game's orange accent (titles, highlights, buttons).
    float accentShare(float x0, float y0, float x1, float y1) const {
        return average(x0, y0, x1, y1, [](const uint8_t* p) {
            return p[0] > 200 && p[1] > 110 && p[1] < 200 && p[2] < 90 ? 1.0 : 0.0;
        });
    }
    template <class F>
    float average(float x0, float y0, float x1, float y1, F value) const {
        double sum = 0;
        int n = 0;
        for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
            for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
                size_t i = (static_cast<size_t>(y) * w + x) * 4;
                sum += value(&rgba[i]);
                ++n;
            }
        return n ? static_cast<float>(sum / n) : 0;
    }
};

class ScreenShots {
  public:
    explicit ScreenShots(ScreensFixture& f, int width = 1280, int height = 720) : f_(f) {
        renderer_ = createGlRenderer(WindowOptions{width, height, false, true, "screens"});
    }
    bool ok() const { return renderer_ != nullptr; }
    Frame take(const std::string& name) {
        Canvas& c = f_.canvas();
        c.setScreenSize(renderer_->width(), renderer_->height());
        c.update(1, 1);  // the test steps the game without the canvas: let the screens' animations settle
        renderer_->renderFrame(&c.buildDrawList());
        Frame fr{renderer_->readPixels(), renderer_->width(), renderer_->height()};
        if (const char* dir = std::getenv("KESTRUNE_SCREENSHOT_DIR"))
            renderer_->saveScreenshot(std::string(dir) + "/" + name + ".png");
        return fr;
    }

  private:
    ScreensFixture& f_;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace ks::testing
