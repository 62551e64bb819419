#pragma once
// Named textures made in code ("Decals/checker/decal"): content registers a maker per name, and the first
// request makes the texture and keeps it, so a decal tried on in the garage is drawn once per run.
#include <functional>
#include <string>

#include "platform/render/texture.h"

namespace ks {

class TextureLibrary {
  public:
    using Maker = std::function<TexturePtr()>;
    static void registerTexture(const std::string& path, Maker maker);
    static bool has(const std::string& path);
    /// The texture at `path`, made on first use; null for a name nobody registered.
    static TexturePtr get(const std::string& path);
    /// Forgets every made texture (the makers stay): tests that count what is made.
    static void clearCache();
};

}  // namespace ks
