#pragma once
// A drop-down list of the settings screen: a box that shows the current option and, when clicked, opens
// the list of options over everything else (with a catcher behind it that closes it on a click outside).
// Options are values; with a localisation prefix their texts are the terms prefix + "_" + value. Choosing
// the option already shown only closes the list.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace ks {

class SelectBox;

/// One option of the open list.
struct SelectBoxOption {
    SelectBox* parentSelectBox = nullptr;
    std::string value;
    Button* widget = nullptr;
};

class SelectBox {
  public:
    static constexpr float optionHeight = 48;

    /// Builds the box under `parent`; the open list is laid over `overlay` (the top of its window), so it
    /// lies above every other control of the window.
    SelectBox(Widget& parent, Widget& overlay, const std::string& name, Vec2 anchor, Vec2 position,
              Vec2 size);
    SelectBox(const SelectBox&) = delete;
    SelectBox& operator=(const SelectBox&) = delete;

    std::vector<std::string> options;
    std::string localizationPrefix;
    std::string value;
    float maxHeight = 5 * optionHeight;
    std::function<void(const std::string&)> eventListener;

    Text* label = nullptr;
    Widget* bg = nullptr;    // the full-window catcher behind the open list
    Widget* list = nullptr;  // the open list
    Widget* listContents = nullptr;
    std::vector<SelectBoxOption> selectBoxOptions;
    SelectBoxOption* currentOption = nullptr;

    bool isOpen() const { return open_; }
    /// Makes the option objects from `options` (again, when they changed).
    void Init();
    /// Selects the first option with this value; an unknown value changes nothing.
    void setValue(const std::string& v);
    void optionSelected(SelectBoxOption& option);
    void click();
    void close();
    void resizeContents();
    /// The text an option shows: the value, or the translation of its term.
    std::string optionText(const std::string& v) const;

    Button& widget() { return *box_; }

  private:
    Button* box_ = nullptr;
    bool open_ = false;
    bool initialised_ = false;
};

}  // namespace ks
