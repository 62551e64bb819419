/*
 * Saves pictures under names nobody else holds and puts text on the clipboard. savePicture()
 * proposes names and writeNew() tries to create each one, reporting a taken name separately so
 * that only this case leads to another try.
 */
#include "platform/os/share.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/engine/log.h"
#include "platform/os/folders.h"

namespace ks {
namespace fs = std::filesystem;

namespace {

bool writeNew(const fs::path& path, const std::vector<uint8_t>& bytes, bool& existed) {
    // O_EXCL: never overwrite a picture the player already has.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    existed = fd < 0 && errno == EEXIST;
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal may interrupt the write before any byte is written; the same range is simply
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // close and unlink may change errno, and savePicture() prints it, so the write's own
            // error is put back after the partial file is removed.
            int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            errno = err;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

}  // namespace

std::optional<fs::path> Share::savePicture(const std::vector<uint8_t>& png) {
    fs::path folder = Folders::pictures();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // The stamp is only exact to the second, so further pictures within that second get "-1", "-2"
    // and so on up to "-99".
    for (int i = 0; i < 100; ++i) {
        std::string name = std::string("kestrune-") + stamp + (i ? "-" + std::to_string(i) : "") + ".png";
        fs::path path = folder / name;
        bool existed = false;
        if (writeNew(path, png, existed)) {
            Log::info("picture saved to " + path.string());
            return path;
        }
        // Any other failure, such as a full disk, would hit the next name as well.
        if (!existed) {
            Log::error("cannot save picture " + path.string() + ": " + std::strerror(errno));
            return std::nullopt;
        }
    }
    Log::error("cannot save picture in " + folder.string() + ": no free name");
    return std::nullopt;
}

bool Share::copyText(const std::string& text) {
    // Without a video subsystem, or when SDL refuses the text, it goes to the log instead.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0) return true;
    Log::info("share text (no clipboard): " + text);
    return false;
}

}  // namespace ks
