#pragma once
// The text keyboard a phone slides up for a line of text (the licence plate). On the desktop the physical
// keyboard types into it: letters arrive as typed text, Backspace deletes, Return finishes and Escape
// cancels. One keyboard is open at a time; the game polls its text every frame until it is no longer active.
#include <memory>
#include <string>

namespace ks {

class ScreenKeyboard {
  public:
    /// Opens the keyboard on `text` (closing any open one) and returns it.
    static ScreenKeyboard& open(std::string text);
    /// The open keyboard, or null.
    static ScreenKeyboard* current();
    /// Closes the open keyboard as cancelled (test fixtures, scene changes).
    static void closeAll();

    std::string text;
    bool active() const { return active_; }
    bool done() const { return done_; }             // finished with Return
    bool wasCanceled() const { return canceled_; }  // closed with Escape or close()
    void close();

    // Input's side: what the player typed, in order; '\b' erases (every Backspace press and repeat).
    static void typed(const std::string& utf8);
    static void afterPoll();

  private:
    bool active_ = true, done_ = false, canceled_ = false;
    static inline std::unique_ptr<ScreenKeyboard> current_;
};

}  // namespace ks
