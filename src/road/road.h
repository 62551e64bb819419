#pragma once
// Marks the road surface objects of a tile.
#include "platform/engine/object.h"

namespace ks {

class Road : public BehaviourOf<Road> {};

}  // namespace ks
