#pragma once
// Runs a piece of the game in a forked child that is killed (SIGKILL, no clean shutdown) the moment the
// piece returns: what the next start finds on disk is exactly what the piece had written by then.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace ks::testing_support {

/// The child's exit status: 0 when `body` returned true and the kill came; 1 when `body` returned false;
/// 2 when it threw.
inline int runKilledAfter(const std::function<bool()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            _exit(2);
        }
        if (!ok) _exit(1);
        ::kill(::getpid(), SIGKILL);
        _exit(3);  // never reached
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace ks::testing_support
