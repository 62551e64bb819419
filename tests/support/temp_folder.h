#pragma once
// Fresh folders for tests. CTest runs cases as parallel processes, so every folder gets mkdtemp's random part
// and no two processes ever share one.
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace ks::testing_support {

/// A new empty folder in the system's temporary folder, named `prefix` and six random characters.
inline std::filesystem::path makeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}

/// Removes a test folder with everything in it, even where a test made folders read-only.
inline void removeTempFolder(const std::filesystem::path& path) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path.c_str(), 0700);
    std::filesystem::remove_all(path, ec);
}

/// A folder that lives as long as the test. With setHome it also becomes KESTRUNE_HOME, so every data file
/// of the game lands inside it.
class TempFolder {
  public:
    explicit TempFolder(bool setHome = true, const std::string& prefix = "kestrune-test-")
        : path_(makeTempFolder(prefix)) {
        if (setHome) ::setenv("KESTRUNE_HOME", path_.c_str(), 1);
    }
    ~TempFolder() { removeTempFolder(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace ks::testing_support
