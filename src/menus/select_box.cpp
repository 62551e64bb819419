/*
 * Implements a drop-down list out of a box button, a full-size catcher and a list panel, the last
 * two hidden in a shared overlay until the box is clicked. The owner fills options after
 * construction; Init() turns them into buttons, at the latest on the first click() or setValue().
 * A press on an option and setValue() both end in optionSelected(), which stores the value,
 * updates the box's text and calls eventListener. The handlers capture this and pointers into
 * selectBoxOptions, so the object must outlive its widgets and that vector must change only
 * through Init().
 */
#include "menus/select_box.h"

#include <algorithm>

#include "menus/menu_events.h"
#include "platform/l10n/localization.h"
#include "race/hud_widgets.h"

namespace ks {

namespace {
using H = HudWidgets;
const Color boxFace{0.16f, 0.19f, 0.27f, 1};
const Color optionFace{0.12f, 0.14f, 0.21f, 1};
}  // namespace

SelectBox::SelectBox(Widget& parent, Widget& overlay, const std::string& name, Vec2 anchor, Vec2 position,
                     Vec2 size) {
    Button& box = parent.add<Button>(name);
    box.setRect(anchor, position, size);
    box.color = boxFace;
    box.sprite = H::roundedRect(static_cast<int>(size.x), static_cast<int>(size.y), 12);
    box.subscriptions() += box.onClicked.subscribe([this] {
        MenuEvents::click();
        click();
    });
    label = &H::label(box, "label", "", 24, H::textLight, true, Text::HAlign::Left);
    // Narrower than the box and shifted left, so the text leaves room for the arrow at the right
    // end.
    label->sizeDelta = {-56, 0};
    label->anchoredPosition = {-10, 0};
    H::label(box, "arrow", "v", 22, H::accent, true, Text::HAlign::Right).sizeDelta = {-24, 0};
    box_ = &box;

    // The catcher and the list lie over the whole window; a press on the catcher closes the list.
    Button& catcher = overlay.add<Button>(name + "_bg");
    catcher.stretch();
    catcher.color = {0, 0, 0, 0.25f};
    catcher.subscriptions() += catcher.onClicked.subscribe([this] { close(); });
    catcher.setActive(false);
    bg = &catcher;
    Panel& l = overlay.add<Panel>(name + "_list", Color{0.06f, 0.07f, 0.11f, 0.98f});
    // The panel takes presses itself; one that lands between two options must not reach the
    // catcher and close the list.
    l.raycastTarget = true;
    l.setActive(false);
    list = &l;
    Widget& contents = l.add<Widget>("contents");
    contents.stretch();
    listContents = &contents;
}

std::string SelectBox::optionText(const std::string& v) const {
    if (localizationPrefix.empty()) return v;
    // For example, prefix "control_opt" and value "gyro" give the term "control_opt_gyro".
    return Localization::instance().translate(localizationPrefix + "_" + v);
}

// Rebuilds the list from options without calling eventListener. value is kept; if no option
// matches it, currentOption stays null and the box keeps its old text. The list ends up closed.
void SelectBox::Init() {
    listContents->destroyChildren();
    selectBoxOptions.clear();
    selectBoxOptions.reserve(options.size());
    currentOption = nullptr;
    for (size_t i = 0; i < options.size(); ++i) {
        SelectBoxOption option;
        option.parentSelectBox = this;
        option.value = options[i];
        Button& b = listContents->add<Button>("item_" + options[i]);
        b.setAnchors({0, 1}, {1, 1});
        b.pivot = {0.5f, 1};
        b.sizeDelta = {-12, optionHeight - 4};
        // Each option takes a 48 unit slot and fills 44 of it, so the third one starts at -6 - 2 *
        // 48 = -102.
        b.anchoredPosition = {0, -6 - static_cast<float>(i) * optionHeight};
        b.color = optionFace;
        Text& t = H::label(b, "label", optionText(options[i]), 22, H::textLight, true);
        t.shadow = false;
        if (!localizationPrefix.empty()) t.setTerm(localizationPrefix + "_" + options[i]);
        option.widget = &b;
        selectBoxOptions.push_back(option);
    }
    // Pointers into the vector are taken once it no longer grows.
    for (SelectBoxOption& option : selectBoxOptions) {
        SelectBoxOption* o = &option;
        o->widget->subscriptions() += o->widget->onClicked.subscribe([this, o] {
            MenuEvents::click();
            optionSelected(*o);
        });
        if (o->value == value) currentOption = o;
    }
    if (currentOption) {
        if (localizationPrefix.empty())
            label->text = value;
        else
            label->setTerm(localizationPrefix + "_" + value);
    }
    initialised_ = true;
    resizeContents();
    close();
}

void SelectBox::resizeContents() {
    // The 12 is the 6 unit margin above and below. Four options need 204; five need 252 and are
    // cut to the default maxHeight of 240.
    const float height = static_cast<float>(selectBoxOptions.size()) * optionHeight + 12;
    const float shown = std::min(height, maxHeight);
    // The list opens under the box, as wide as it.
    list->setAnchor({0.5f, 0.5f});
    // With the pivot on the top edge, the position that click() sets is where the list begins, and
    // it grows downwards.
    list->pivot = {0.5f, 1};
    list->sizeDelta = {box_->sizeDelta.x, shown};
}

void SelectBox::click() {
    if (open_) {
        close();
        return;
    }
    if (!initialised_) Init();
    // Under the box, in the overlay's space.
    Widget* overlay = list->parent();
    // Box and list have different parents, so the point goes through canvas space. It is worked
    // out at each opening and so follows a box that has moved.
    const Vec2 boxBottom = box_->canvasPoint({0, box_->rect().y});
    const Vec2 at = overlay->localPoint(boxBottom);
    list->anchoredPosition = at - Vec2{0, 4};
    bg->setActive(true);
    list->setActive(true);
    // The catcher is raised first and the list after it. The other way round the catcher would
    // cover the options and take their presses. Boxes sharing one overlay are also overtaken this
    // way.
    bg->setAsLastSibling();
    list->setAsLastSibling();
    open_ = true;
}

void SelectBox::close() {
    open_ = false;
    list->setActive(false);
    bg->setActive(false);
}

void SelectBox::optionSelected(SelectBoxOption& option) {
    if (open_) close();
    // Choosing the current value again stays silent, so a preset to the value already shown does
    // not reach the listener.
    if (currentOption && currentOption->value == option.value) return;
    value = option.value;
    if (localizationPrefix.empty())
        label->text = value;
    else
        label->setTerm(localizationPrefix + "_" + value);
    // The address is kept, so option must be an element of selectBoxOptions and not a copy.
    currentOption = &option;
    // Called last, when value, text and currentOption already agree.
    if (eventListener) eventListener(value);
}

void SelectBox::setValue(const std::string& v) {
    if (!initialised_) Init();
    for (SelectBoxOption& o : selectBoxOptions)
        if (o.value == v) {
            // This is the same path as a press: a value that differs from the current one is
            // reported to eventListener.
            optionSelected(o);
            return;
        }
}

}  // namespace ks
