/*
 * Checks how Folders picks its paths from environment variables and, for pictures, from
 * user-dirs.dirs. The tests point the variables into a TempFolder and repeat the lookups after
 * each change in the same process, so the answers must follow the current environment. EnvGuard
 * puts the variables it changed back when a test ends.
 */
#include "platform/os/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Sets variables for one test and puts the old values back.
class EnvGuard {
  public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied because the pointer from getenv may stop being valid once setenv
        // or unsetenv runs; nullopt records that the variable was not set.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        // Newest first matters for a name set more than once: XDG_DATA_HOME, changed three times
        // below, ends with the value saved first, the one from before the test. Oldest first would
        // leave it at the xd path.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(FoldersTest, KestruneHomeHoldsEveryFolder) {
    TempFolder temp;
    EXPECT_EQ(Folders::data(), temp.path() / "data");
    EXPECT_EQ(Folders::config(), temp.path() / "config");
    EXPECT_EQ(Folders::pictures(), temp.path() / "pictures");
    EXPECT_TRUE(fs::is_directory(temp.path() / "data")) << "the data folder is created on first use";
}

TEST(FoldersTest, XdgVariablesAndTheirDefaults) {
    TempFolder temp(false);
    EnvGuard env;
    env.set("KESTRUNE_HOME", nullptr);
    env.set("HOME", temp.path().c_str());
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_PICTURES_DIR", nullptr);
    EXPECT_EQ(Folders::data(), temp.path() / ".local/share/kestrune");
    EXPECT_EQ(Folders::config(), temp.path() / ".config/kestrune");
    EXPECT_EQ(Folders::pictures(), temp.path() / "Pictures");

    fs::create_directories(temp.path() / ".config");
    // XDG_PICTURES_DIR is still unset here, so the file decides, and $HOME in it expands to the
    // temporary folder.
    std::ofstream(temp.path() / ".config/user-dirs.dirs")
        << "# generated\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(Folders::pictures(), temp.path() / "Bilder");

    env.set("XDG_DATA_HOME", (temp.path() / "xd").c_str());
    env.set("XDG_CONFIG_HOME", (temp.path() / "xc").c_str());
    env.set("XDG_PICTURES_DIR", (temp.path() / "xp").c_str());
    EXPECT_EQ(Folders::data(), temp.path() / "xd/kestrune");
    EXPECT_EQ(Folders::config(), temp.path() / "xc/kestrune");
    EXPECT_EQ(Folders::pictures(), temp.path() / "xp");

    env.set("XDG_DATA_HOME", "relative/path");  // not absolute: ignored as the XDG rules say
    EXPECT_EQ(Folders::data(), temp.path() / ".local/share/kestrune");
}

TEST(FoldersTest, AssetsFolderHoldsTheLanguageTables) {
    EnvGuard env;
    env.set("KESTRUNE_ASSETS", nullptr);
    EXPECT_TRUE(fs::exists(Folders::assets() / "lang" / "en.json")) << Folders::assets();
    TempFolder temp(false);
    env.set("KESTRUNE_ASSETS", temp.path().c_str());
    EXPECT_EQ(Folders::assets(), temp.path());
    // An override naming a folder that does not exist is passed over; the test does not fix which
    // folder is used instead.
    env.set("KESTRUNE_ASSETS", (temp.path() / "missing").c_str());
    EXPECT_NE(Folders::assets(), temp.path() / "missing");
}

}  // namespace
}  // namespace ks
