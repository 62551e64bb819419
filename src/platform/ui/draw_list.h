#pragma once
// What the widget tree wants drawn this frame, in back-to-front order, in window pixels (origin top-left).
// The renderer draws it after the scene cameras.
#include <vector>

#include "platform/engine/math.h"
#include "platform/render/texture.h"

namespace ks {

struct UiVertex {
    Vec2 position;  // window pixels, y down
    Vec2 uv;
    Color color;  // premultiplied by nothing: straight alpha
};

struct UiDrawCommand {
    TexturePtr texture;           // null: flat colour
    bool alphaTexture = false;    // texture holds coverage in its alpha (font atlas)
    Rect clip{0, 0, 1e9f, 1e9f};  // scissor in window pixels (masks)
    uint32_t firstIndex = 0, indexCount = 0;
};

struct UiDrawList {
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiDrawCommand> commands;
    void clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
};

}  // namespace ks
