/*
 * Edits one line of text from typed input and tracks how the editing ended. Input feeds it through
 * typed() during a poll and then calls afterPoll(), so text from the same poll is added before
 * Return or Escape closes it.
 */
#include "platform/input/screen_keyboard.h"

#include "platform/input/input.h"

namespace ks {

namespace {
// Drops the last whole UTF-8 character, never half of one.
void eraseLastCharacter(std::string& s) {
    if (s.empty()) return;
    // Steps back over continuation bytes to the lead byte: for the two bytes C3 A9 it stops at C3
    // and erases both.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}
}  // namespace

ScreenKeyboard& ScreenKeyboard::open(std::string text) {
    if (current_) current_->close();
    current_ = std::make_unique<ScreenKeyboard>();
    current_->text = std::move(text);
    return *current_;
}

// A closed keyboard stays allocated, so its text and result remain readable until the next open()
// destroys it.
ScreenKeyboard* ScreenKeyboard::current() { return current_ && current_->active_ ? current_.get() : nullptr; }

void ScreenKeyboard::closeAll() {
    if (current_) current_->close();
}

void ScreenKeyboard::close() {
    if (!active_) return;
    active_ = false;
    if (!done_) canceled_ = true;
}

void ScreenKeyboard::typed(const std::string& utf8) {
    ScreenKeyboard* k = current();
    if (!k) return;
    for (char c : utf8) {
        if (c == '\b') eraseLastCharacter(k->text);
        // Other control characters never belong in a line of text.
        else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            k->text.push_back(c);
    }
}

void ScreenKeyboard::afterPoll() {
    ScreenKeyboard* k = current();
    if (!k) return;
    if (Input::getKeyDown(Key::Return)) {
        // Set before close(), which would otherwise mark the keyboard as canceled.
        k->done_ = true;
        k->close();
    } else if (Input::getKeyDown(Key::Escape)) {
        k->close();
    }
}

}  // namespace ks
