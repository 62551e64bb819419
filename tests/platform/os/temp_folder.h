#pragma once
// A fresh folder per test process (CTest runs cases in parallel processes), removed afterwards. With
// setHome it also becomes KESTRUNE_HOME, so every data file of the game lands inside it.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace ks::testing_support {

class TempFolder {
public:
    explicit TempFolder(bool setHome = true) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        if (setHome) setenv("KESTRUNE_HOME", path_.c_str(), 1);
    }
    ~TempFolder() {
        std::error_code ec;
        // Tests make folders read-only; open them up again so they can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(path_.c_str(), 0700);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace ks::testing_support
