#pragma once
// Starts a program as a child process with its standard output and error going into one pipe, so the
// caller can read what it says (kestrune-server in the process tests and the server benchmark).
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ks::testing_support {

/// Caps set in the child before it starts, as `ulimit -f` (bytes) and `ulimit -n` would.
struct ChildLimits {
    rlim_t fileSize = RLIM_INFINITY;
    rlim_t openFiles = RLIM_INFINITY;
};

struct ChildProgram {
    pid_t pid = -1;   // -1 when fork failed
    int output = -1;  // read end of the pipe
};

/// Runs `program` with `args` (program name excluded) and this process's environment. Throws when no
/// pipe can be made.
inline ChildProgram startChildProgram(const char* program, std::vector<std::string> args,
                                      ChildLimits limits = {}) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildProgram child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        rlimit size{limits.fileSize, limits.fileSize};
        if (limits.fileSize != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &size);
        rlimit files{limits.openFiles, limits.openFiles};
        if (limits.openFiles != RLIM_INFINITY) setrlimit(RLIMIT_NOFILE, &files);
        execve(program, argv.data(), environ);
        _exit(127);
    }
    close(out[1]);
    child.output = out[0];
    return child;
}

}  // namespace ks::testing_support
