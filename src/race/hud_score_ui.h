#pragma once
// One score panel of the HUD: its background, the score and the near-pass multiplier ring whose fill drains
// with the multiplier's window.
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace ks {

struct ScoreUI {
    Image* BG = nullptr;
    ks::Text* Text = nullptr;
    Image* MultiplierBG = nullptr;
    Image* MultiplierFG = nullptr;
    ks::Text* MultiplierText = nullptr;

    void setVisible(bool v) const {
        for (Widget* w :
             {static_cast<Widget*>(BG), static_cast<Widget*>(Text), static_cast<Widget*>(MultiplierBG),
              static_cast<Widget*>(MultiplierFG), static_cast<Widget*>(MultiplierText)})
            if (w) w->setActive(v);
    }
    void setMultiplierVisible(bool v) const {
        for (Widget* w : {static_cast<Widget*>(MultiplierBG), static_cast<Widget*>(MultiplierFG),
                          static_cast<Widget*>(MultiplierText)})
            if (w) w->setActive(v);
    }
};

}  // namespace ks
