/*
 * Fans log lines out to a stream (a file, else stderr), a size-limited kept file and an in-memory
 * capture. The state is one process-wide LogState; the public functions work under its mutex,
 * while the helpers that take a LogState expect it held already, since the mutex is not recursive.
 * Info lines from the holding thread collect in two buffers, and a line that would overtake them,
 * or a change of their destination, writes them out first.
 */
#include "platform/engine/log.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace ks {

namespace {
struct LogState {
    std::mutex mutex;
    bool capturing = false;
    bool echo = true;
    std::vector<std::string> lines;
    std::FILE* file = nullptr;
    // The kept log file and its rotation.
    std::FILE* kept = nullptr;
    std::filesystem::path keptPath;
    std::uintmax_t keptBytes = 0, keptMax = 0;
    int keptFiles = 0;
    // Info lines written during a frame wait here and go out together (see Log::holdInfoLines).
    bool holding = false;
    std::thread::id holder;
    std::string pendingOut, pendingKept;
    std::chrono::steady_clock::time_point lastFlush = std::chrono::steady_clock::now();
    ~LogState();
};
// Built on first use, so a line logged during static initialisation already finds its state.
LogState& state() {
    static LogState s;
    return s;
}
const char* prefix(Log::Level level) {
    switch (level) {
        case Log::Level::Info:
            return "";  // the game's own lines go out exactly as written
        case Log::Level::Warning:
            return "warning: ";
        case Log::Level::Error:
            return "error: ";
    }
    return "";
}
std::filesystem::path numbered(const std::filesystem::path& path, int n) {
    return path.string() + "." + std::to_string(n);
}

// Moves the full log aside (dropping the oldest) and starts a fresh one. Called with the mutex held.
void rotate(LogState& s) {
    std::fclose(s.kept);
    s.kept = nullptr;
    std::error_code ec;
    // Shifts from the oldest down, so no rename lands on a file still needed: with keptFiles 3,
    // ".3" is deleted, ".2" becomes ".3", ".1" becomes ".2", and then the log itself becomes ".1".
    // Errors go into ec, so a failed step does not throw out of a log call.
    std::filesystem::remove(numbered(s.keptPath, s.keptFiles), ec);
    for (int n = s.keptFiles - 1; n >= 1; --n)
        if (std::filesystem::exists(numbered(s.keptPath, n), ec))
            std::filesystem::rename(numbered(s.keptPath, n), numbered(s.keptPath, n + 1), ec);
    if (s.keptFiles >= 1)
        std::filesystem::rename(s.keptPath, numbered(s.keptPath, 1), ec);
    else
        std::filesystem::remove(s.keptPath, ec);
    s.kept = std::fopen(s.keptPath.c_str(), "w");
    s.keptBytes = 0;
}

// A file wins over the echo setting: setEcho(false) silences stderr only.
std::FILE* outStream(const LogState& s) { return s.file ? s.file : (s.echo ? stderr : nullptr); }

// Writes out the lines held back, the stream's and the kept file's. Called with the mutex held.
void flushPending(LogState& s) {
    if (!s.pendingOut.empty()) {
        if (std::FILE* out = outStream(s)) {
            std::fwrite(s.pendingOut.data(), 1, s.pendingOut.size(), out);
            std::fflush(out);
        }
        // Cleared even without a stream: the held lines are then dropped, not saved for a later
        // one.
        s.pendingOut.clear();
    }
    if (!s.pendingKept.empty()) {
        if (s.kept) {
            std::fwrite(s.pendingKept.data(), 1, s.pendingKept.size(), s.kept);
            std::fflush(s.kept);
        }
        s.pendingKept.clear();
    }
    s.lastFlush = std::chrono::steady_clock::now();
}

void writeKept(LogState& s, const char* prefix, const std::string& line, bool hold) {
    if (!s.kept) return;
    const std::uintmax_t bytes = std::strlen(prefix) + line.size() + 1;
    // An empty file takes a line of any length, so an oversized one does not rotate a fresh file.
    // With keptMax 100 and keptBytes 90, an info line of 9 characters just fits with its newline,
    // while one of 10 rotates.
    if (s.keptBytes > 0 && s.keptBytes + bytes > s.keptMax) {
        flushPending(s);  // the held lines belong to the file being moved aside
        rotate(s);
    }
    // rotate may have failed to open the fresh file.
    if (!s.kept) return;
    if (hold) {
        s.pendingKept.append(prefix).append(line).push_back('\n');
    } else {
        std::fprintf(s.kept, "%s%s\n", prefix, line.c_str());
        std::fflush(s.kept);
    }
    // Held lines count at once, before they are written, so the size check above also covers what
    // is still buffered.
    s.keptBytes += bytes;
}

LogState::~LogState() { flushPending(*this); }  // the lines of a last frame reach the files at exit

}  // namespace

void Log::info(const std::string& line) { write(Level::Info, line); }
void Log::warning(const std::string& line) { write(Level::Warning, line); }
void Log::error(const std::string& line) { write(Level::Error, line); }

void Log::write(Level level, const std::string& line) {
    auto& s = state();
    std::lock_guard lock(s.mutex);  // worker threads (HTTP, the embedded server) log too
    if (s.capturing) s.lines.push_back(line);
    // Only the thread that began the hold may defer its lines; those of other threads go straight
    // out, after the flush below.
    const bool hold = s.holding && level == Level::Info && std::this_thread::get_id() == s.holder;
    if (!hold) flushPending(s);  // lines keep their order
    std::FILE* out = outStream(s);
    if (out && hold) {
        s.pendingOut.append(line).push_back('\n');
    } else if (out) {
        std::fprintf(out, "%s%s\n", prefix(level), line.c_str());
        std::fflush(out);
    }
    writeKept(s, prefix(level), line, hold);
}

void Log::holdInfoLines(bool hold) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (hold) {
        s.holding = true;
        s.holder = std::this_thread::get_id();
        return;
    }
    s.holding = false;
    // A fast run (headless, the manual clock) goes through many frames between two writes.
    constexpr auto most = std::chrono::milliseconds(100);
    constexpr size_t roomBytes = 64 * 1024;
    // Checked only on release: below these limits the lines stay buffered into the next frames,
    // until a later release, a line that is not held or a flush writes them.
    if (std::chrono::steady_clock::now() - s.lastFlush >= most || s.pendingOut.size() > roomBytes ||
        s.pendingKept.size() > roomBytes)
        flushPending(s);
}

void Log::flush() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    flushPending(s);
}

void Log::startCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.capturing = true;
    s.lines.clear();
}

void Log::stopCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The lines stay readable through captured() and contains() until the next startCapture.
    s.capturing = false;
}

std::vector<std::string> Log::captured() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.lines;
}

bool Log::contains(const std::string& fragment) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& l : s.lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

void Log::setEcho(bool echo) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Held lines go to the stream that was in force when they were logged.
    flushPending(s);
    s.echo = echo;
}

bool Log::setFile(const std::string& path) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    flushPending(s);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    // On failure the file stays null, so lines fall back to stderr if the echo is on.
    return s.file != nullptr;
}

}  // namespace ks

namespace ks {

bool Log::setKeptFile(const std::string& path, std::uintmax_t maxBytes, int kept) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    flushPending(s);
    if (s.kept) std::fclose(s.kept);
    s.kept = nullptr;
    if (path.empty()) return true;
    s.keptPath = path;
    s.keptMax = maxBytes;
    s.keptFiles = kept;
    std::error_code ec;
    if (s.keptPath.has_parent_path()) std::filesystem::create_directories(s.keptPath.parent_path(), ec);
    s.kept = std::fopen(s.keptPath.c_str(), "a");
    if (!s.kept) return false;
    // Appending continues an existing file, so its size counts towards the limit: 900 bytes
    // already there and a maxBytes of 1000 leave room for 100 more.
    s.keptBytes = std::filesystem::file_size(s.keptPath, ec);
    if (ec) s.keptBytes = 0;
    return true;
}

}  // namespace ks
