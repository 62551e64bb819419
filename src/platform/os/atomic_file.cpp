/*
 * Replaces a file in one step by filling a temporary neighbour and renaming it over the target,
 * and makes random hex ids.
 */
#include "platform/os/atomic_file.h"

#include <unistd.h>

#include <fstream>
#include <random>

namespace ks {

namespace fs = std::filesystem;

std::string writeFileAtomically(const fs::path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The process id keeps two games starting at once from writing into one temporary file.
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
        // Flushing brings out buffered write errors, and a failed open, before the old file is
        // replaced.
        if (!out.flush()) {
            fs::remove(tmp, ec);
            return "cannot write " + tmp.string();
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return ec.message();
    }
    return {};
}

std::string randomHexDigits(int digits) {
    std::random_device rd;  // /dev/urandom on Linux
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digits > 0 ? static_cast<size_t>(digits) : 0);
    // Each digit uses the low four bits of a fresh draw; a count of zero or less gives an empty
    // text.
    for (int i = 0; i < digits; ++i) out += hex[rd() & 15];
    return out;
}

}  // namespace ks
