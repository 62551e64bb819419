#pragma once
// The counts both backends report for a frame, taken from the same camera passes so a headless test sees
// the numbers a window would.
#include "platform/render/render_queue.h"
#include "platform/render/renderer.h"
#include "platform/ui/draw_list.h"

namespace ks {

inline void countPass(RenderStats& s, const CameraPass& pass) {
    ++s.cameras;
    for (const RenderBatch& b : pass.batches) {
        ++s.drawCalls;
        if (b.instances.size() > 1) ++s.instancedBatches;
        s.meshesDrawn += static_cast<int>(b.instances.size());
        s.triangles += static_cast<int>(b.mesh->indices.size() / 3 * b.instances.size());
    }
}

inline void countUi(RenderStats& s, const UiDrawList* ui) {
    if (!ui) return;
    for (const UiDrawCommand& c : ui->commands) {
        if (c.indexCount == 0) continue;
        ++s.drawCalls;
        s.uiQuads += static_cast<int>(c.indexCount / 6);
    }
}

}  // namespace ks
