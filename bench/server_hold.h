#pragma once
// Figures of the server's HTTP side under clients that hold on: 64 slow clients trickling a byte a
// second, 1000 idle keep-alive connections, 100 keep-alive clients at once, and header floods. Run
// against any server on a loopback port (its process id gives its memory), so one build can measure
// another's server program too.

#include <sys/types.h>

namespace kestrune::bench {

/// Prints the figures and their goals; returns 0 when every goal is met, 1 otherwise.
int runHoldFigures(int port, pid_t serverPid);

}  // namespace kestrune::bench
