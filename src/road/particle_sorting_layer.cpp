/*
 * Once at start, writes the queue number into the particle system's material or, failing that,
 * into the mesh renderer's.
 */
#include "road/particle_sorting_layer.h"

#include "platform/render/components.h"

namespace ks {

void ParticleSortingLayer::start() {
    if (auto* ps = gameObject().getComponent<ParticleSystem>(); ps && ps->material)
        ps->material->renderQueue = renderQueue;
    else if (auto* mr = gameObject().getComponent<MeshRenderer>(); mr && mr->material)
        mr->material->renderQueue = renderQueue;
}

}  // namespace ks
