#pragma once
// The plain line log. Lines go to stderr (or a file) and to an optional capture that tests read. Info lines
// are written exactly as given; warnings and errors carry a "warning: " / "error: " prefix on the stream
// (the capture always holds the lines as given).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ks {

class Log {
  public:
    enum class Level { Info, Warning, Error };
    static void info(const std::string& line);
    static void warning(const std::string& line);
    static void error(const std::string& line);
    static void write(Level level, const std::string& line);

    /// Tests: keep every line written from now on (until stopCapture).
    static void startCapture();
    static void stopCapture();
    static std::vector<std::string> captured();
    static bool contains(const std::string& fragment);
    /// Silence the stderr echo (tests and benchmarks); captures still record.
    static void setEcho(bool echo);
    /// Sends lines to a file (appended) instead of stderr; an empty path goes back to stderr.
    static bool setFile(const std::string& path);
    /// Also keeps every line in a log file beside the stream (the player's own record of a session):
    /// appended to; once a line would take it past maxBytes, "<path>" becomes "<path>.1", ".1" becomes ".2"
    /// and so on, the oldest beyond `kept` old files is deleted, and a fresh file starts. Creates the
    /// file's folder. An empty path stops it. False (and lines go on to the stream) when it cannot open.
    static bool setKeptFile(const std::string& path, std::uintmax_t maxBytes, int kept);

    /// The engine holds info lines back while a frame runs (true) and lets them go when it ends (false):
    /// what the calling thread logs meanwhile is written out together, at the latest a tenth of a second
    /// after the last write, so a race that logs every few frames is not a write per line. Warnings,
    /// errors, other threads' lines, a switch of file and the end of the process write everything held
    /// first, so the order of lines never changes.
    static void holdInfoLines(bool hold);
    /// Writes out any held lines now.
    static void flush();
};

}  // namespace ks
