#pragma once
// Counts every heap allocation the benchmark program makes (operator new replaced for the whole program),
// so a case can tell how many allocations one frame costs.
#include <cstdint>

namespace ks::bench {

/// Heap allocations made by the program so far, on every thread.
uint64_t allocationsSoFar();

}  // namespace ks::bench
