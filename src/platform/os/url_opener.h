#pragma once
// Opens store and social pages in the desktop's browser.
#include <string>

namespace ks {

class UrlOpener {
  public:
    /// Only web pages and the game's own links may leave the game: http, https and kestrune: (any case),
    /// with no spaces or control characters anywhere.
    static bool isOpenable(const std::string& url);
    /// Starts the opener (xdg-open) with the URL as its only argument, never through a shell. False
    /// (logged) when the URL is refused or the opener could not be started.
    static bool open(const std::string& url);
    /// The program started by open(); xdg-open unless changed (tests use a recorder script).
    static void setOpenerProgram(const std::string& program);
};

}  // namespace ks
