/*
 * Checks a link and hands it to an external program in a separate process. open() applies
 * isOpenable() first, then copies the program name under the mutex that setOpenerProgram() also
 * takes, so the name can be changed from another thread.
 */
#include "platform/os/url_opener.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>

#include "platform/engine/log.h"

namespace ks {

namespace {
std::mutex programMutex;
std::string openerProgram = "xdg-open";
}  // namespace

bool UrlOpener::isOpenable(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i)
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    // The whole address is scanned, not just the scheme. Bytes from 0x80 up pass, so unescaped
    // UTF-8 is accepted.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    if (scheme == "kestrune") return url.size() > colon + 1;
    if (scheme != "http" && scheme != "https") return false;
    // A web address needs a host: "https:" or "https:///x" would make the opener guess.
    return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3 && url[colon + 3] != '/';
}

void UrlOpener::setOpenerProgram(const std::string& program) {
    std::lock_guard lock(programMutex);
    openerProgram = program;
}

bool UrlOpener::open(const std::string& url) {
    if (!isOpenable(url)) {
        Log::warning("refused to open URL (only http, https and kestrune: links): " + url);
        return false;
    }
    std::string program;
    {
        // The lock covers only the copy and is released before the fork and the wait.
        std::lock_guard lock(programMutex);
        program = openerProgram;
    }
    // Double fork: the opener is adopted by init, so the game never leaves a zombie or waits on a browser.
    pid_t child = fork();
    if (child < 0) {
        Log::error("cannot open URL: fork failed");
        return false;
    }
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
            execvp(argv[0], argv);
            // _exit skips the exit handlers and stdio buffers inherited from the game, which must
            // not run or be flushed twice.
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // The first child exits right after its own fork, so this wait is short; its status says
    // whether that second fork worked.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Log::error("cannot open URL: could not start " + program);
        return false;
    }
    Log::info("opening " + url);
    return true;
}

}  // namespace ks
