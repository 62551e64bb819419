#pragma once
// kestrune-server started as its own program, with its output captured, for tests that need real
// processes (signals, exit codes, several servers on one database).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

#include "server_fixture.h"
#include "support/child_program.h"

namespace kestrune::server::testing {

class ServerProcess {
  public:
    /// `fileSizeLimit` (bytes) caps how large the program may grow any file, as `ulimit -f` would;
    /// `openFileLimit` how many files it may hold open, soft and hard, as `ulimit -n` would.
    explicit ServerProcess(std::vector<std::string> args, rlim_t fileSizeLimit = RLIM_INFINITY,
                           rlim_t openFileLimit = RLIM_INFINITY) {
        auto child = ks::testing_support::startChildProgram(KESTRUNE_SERVER_PROGRAM, std::move(args),
                                                            {fileSizeLimit, openFileLimit});
        pid_ = child.pid;
        output_ = child.output;
        if (pid_ < 0) throw std::runtime_error("cannot start " KESTRUNE_SERVER_PROGRAM);
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }

    /// Reads the program's output until `done(output)` holds or `seconds` pass.
    template <class Done>
    bool readUntil(Done done, int seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done(text_)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[1024];
            ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) return false;
            text_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    bool waitFor(const std::string& text, int seconds) {
        return readUntil([&](const std::string& out) { return out.find(text) != std::string::npos; },
                         seconds);
    }

    /// The port of the "listening on http://127.0.0.1:PORT" line, or 0.
    int listeningPort(int seconds) {
        const std::string prefix = "listening on http://127.0.0.1:";
        bool found = readUntil(
            [&](const std::string& out) {
                std::size_t at = out.find(prefix);
                return at != std::string::npos && out.find('\n', at) != std::string::npos;
            },
            seconds);
        return found ? std::atoi(text_.c_str() + text_.find(prefix) + prefix.size()) : 0;
    }

    /// Exit status after the signal, or -1 if it did not exit within `seconds`.
    int stop(int signal, int seconds) {
        kill(pid_, signal);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

    const std::string& output() const { return text_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string text_;
};

}  // namespace kestrune::server::testing
