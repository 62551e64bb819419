#pragma once
// Draw order of a particle effect's material, so snow and smoke sort over the transparent scenery.
#include "platform/engine/object.h"

namespace ks {

class ParticleSortingLayer : public BehaviourOf<ParticleSortingLayer> {
  public:
    int renderQueue = 3000;
    void start() override;
};

}  // namespace ks
