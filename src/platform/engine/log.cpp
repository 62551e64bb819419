#include "platform/engine/log.h"

#include <cstdio>
#include <mutex>

namespace ks {

namespace {
struct LogState {
    std::mutex mutex;
    bool capturing = false;
    bool echo = true;
    std::vector<std::string> lines;
    std::FILE* file = nullptr;
};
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
}  // namespace

void Log::info(const std::string& line) { write(Level::Info, line); }
void Log::warning(const std::string& line) { write(Level::Warning, line); }
void Log::error(const std::string& line) { write(Level::Error, line); }

void Log::write(Level level, const std::string& line) {
    auto& s = state();
    std::lock_guard lock(s.mutex);  // worker threads (HTTP, the embedded server) log too
    if (s.capturing) s.lines.push_back(line);
    std::FILE* out = s.file ? s.file : (s.echo ? stderr : nullptr);
    if (out) {
        std::fprintf(out, "%s%s\n", prefix(level), line.c_str());
        std::fflush(out);
    }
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
    s.echo = echo;
}

bool Log::setFile(const std::string& path) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

}  // namespace ks
