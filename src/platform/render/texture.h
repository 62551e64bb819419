#pragma once
// CPU-side RGBA8 textures; the backend uploads them on first use and again after markChanged().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class Texture {
  public:
    Texture(int width, int height);
    /// A texture whose pixels come from `fill` when first needed (see setPixelSource), never filled before.
    Texture(int width, int height, std::function<void(std::vector<uint8_t>&)> fill);
    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<uint8_t> pixels;  // width * height * 4, row 0 at the top
    bool filterLinear = true;
    bool repeat = false;
    void markChanged() { ++version_; }
    uint64_t version() const { return version_; }
    uint64_t id() const { return id_; }

    /// Pixels worked out by code when they are first needed rather than now: `fill` receives the (empty)
    /// pixel array and leaves width * height * 4 bytes in it. A run that never draws the texture (headless)
    /// never pays for it.
    void setPixelSource(std::function<void(std::vector<uint8_t>&)> fill);
    /// Makes the pixels of a pending source now; anything that reads `pixels` of such a texture calls it.
    void ensurePixels() const;
    bool pixelsPending() const { return source_ && !made_; }
    /// Lets the CPU copy of a texture made from a source go (the renderer calls it once the GPU holds the
    /// pixels); ensurePixels() makes them again. A texture without a source keeps its pixels.
    void releasePixels() const;
    /// Makes pending pixels now and lets the source go, so the pixels stay as they are from then on (a
    /// render texture's picture once the renderer that read it back is gone).
    void dropPixelSource() const;

  private:
    int width_, height_;
    uint64_t version_ = 1;
    uint64_t id_;
    mutable std::function<void(std::vector<uint8_t>&)> source_;
    mutable bool made_ = false;
};

using TexturePtr = std::shared_ptr<Texture>;

/// A target cameras can draw into (car pictures, tests). Materials and sprites sample its picture on the GPU;
/// its pixels are read back to the CPU only when something reads them.
class RenderTexture {
  public:
    RenderTexture(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    uint64_t id() const { return id_; }
    /// RGBA8, row 0 at the top: what the last frame that drew into this target left in it.
    std::vector<uint8_t> readPixels() const;
    /// The colour result as a texture materials can sample.
    TexturePtr asTexture() const;

    struct BackendData;
    std::shared_ptr<BackendData> backend;

  private:
    int width_, height_;
    uint64_t id_;
};

using RenderTexturePtr = std::shared_ptr<RenderTexture>;

}  // namespace ks
