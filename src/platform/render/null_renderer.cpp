// The renderer of headless runs: no GL, but the same camera passes and counts as the GL backend.
#include <algorithm>

#include "platform/render/frame_stats.h"
#include "platform/render/render_texture_data.h"

namespace ks {

namespace {

class NullRenderer final : public Renderer {
  public:
    NullRenderer(int w, int h) : width_(std::max(1, w)), height_(std::max(1, h)) {}
    std::string backendName() const override { return "null"; }
    void renderFrame(const UiDrawList* ui) override {
        stats_ = {};
        for (const CameraPass& pass : collector_.collect(width_, height_)) countPass(stats_, pass);
        countUi(stats_, ui);
    }
    void present() override {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void resize(int w, int h) override {
        width_ = std::max(1, w);
        height_ = std::max(1, h);
    }
    void setFullscreen(bool) override {}
    std::vector<uint8_t> readPixels() override {
        // Nothing was drawn: an opaque black frame of the right size, so screenshots still come out.
        std::vector<uint8_t> px(static_cast<size_t>(width_) * height_ * 4, 0);
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
        return px;
    }
    const RenderStats& stats() const override { return stats_; }

  private:
    int width_, height_;
    RenderCollector collector_;
    RenderStats stats_;
};

}  // namespace

std::unique_ptr<Renderer> createNullRenderer(int width, int height) {
    return std::make_unique<NullRenderer>(width, height);
}

}  // namespace ks
